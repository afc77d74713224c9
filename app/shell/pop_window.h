#pragma once

// The popover's window: a frameless window by the tray icon holding the popover, closed by Escape
// or when another window takes the focus. Its content is made anew when the language changes.

#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>

namespace keyglide {

class Monitor;
class Pop;
class Settings;
class Updates;

class PopWindow : public QWidget {
    Q_OBJECT
public:
    PopWindow(Monitor& monitor, Updates& updates, Settings& settings, QWidget* parent = nullptr);

    // Opens next to `anchor` (the tray icon's rectangle, in global coordinates), or next to the
    // pointer when `anchor` is empty; kept inside the screen.
    void popUp(const QRect& anchor);
    Pop* pop() const { return m_pop; }
    // The download link above the popover while a newer release is known.
    QLabel* link() const { return m_link; }

    // Where a window of `size` goes next to `anchor` on a screen with `available` room: below an
    // icon in a top panel, above one in a bottom panel, beside one in a side panel.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);

signals:
    void openMain();
    void quitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void refreshLink();

    Monitor& m_monitor;
    Updates& m_updates;
    QLabel* m_link = nullptr;
    Pop* m_pop = nullptr;
    bool m_active = false;         // has had the focus since it opened
    QElapsedTimer m_closedByFocus; // since it closed because another window took the focus
};

} // namespace keyglide
