#pragma once

#include <QMainWindow>

#include <functional>

namespace keyglide {

class Settings;

// The one main window, "Keyglide". Its content is made by the factory and made anew whenever the
// language changes, so every text is looked up again. Closing it only hides it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*()>;
    MainWindow(Settings& settings, ContentFactory factory, QWidget* parent = nullptr);

    // Shows the window with fresh content and brings it to the front. Closing hides it and lets
    // its content go.
    void present();
    // Replaces the content with a new one.
    void rebuild();
    QWidget* content() const { return centralWidget(); }

signals:
    // A content was shown: at launch, on every reopening and after a language change.
    void contentShown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Settings& m_settings;
    ContentFactory m_factory;
};

} // namespace keyglide
