#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QSize>

#include <functional>

namespace keyglide {

class Settings;

// The window's size and its content's smallest size on a screen whose free area (without panels)
// is `available`, leaving room for the frame the window manager puts around it. Both are the
// usual ones (1000 × 700, at least 850 × 590) where they fit, else as much as fits: the content
// scrolls then.
struct WindowFit {
    QSize size;
    QSize minimum;
    QSize room; // the largest the window can be
    bool operator==(const WindowFit&) const = default;
};
WindowFit fitWindow(QSize available, QMargins frame);

// The one main window, "Keyglide". Its content is made by the factory when the window is shown, and
// made anew whenever the language changes, so every text is looked up again. Closing it only hides
// it, and lets its content go.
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
    // The content shown; none before the window was first shown.
    QWidget* content() const { return centralWidget(); }
    // Sizes the window and its content's minimum for the screen it is on (see fitWindow).
    void fitToScreen();

signals:
    // A content was shown: at launch, on every reopening and after a language change.
    void contentShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Settings& m_settings;
    ContentFactory m_factory;
    WindowFit m_fit;
    bool m_sized = false;
    bool m_built = false; // the content is the factory's, not the empty stand-in of a closed window
};

} // namespace keyglide
