#pragma once

// What the setup page and the preferences say beyond the monitor's state: what this session asks
// for keyboard access, and the offer to add Keyglide's extension to GNOME Shell's top bar.

#include <QString>
#include <QWidget>

#include "platform/dbus/gnome_extension.h"
#include "platform/input_backend.h"

class QLabel;
class QPushButton;

namespace keyglide {

struct SetupDesktop {
    InputBackend input = InputBackend::none;
    GnomeTopBar* topBar = nullptr; // null where GNOME Shell does not run; outlives the views
};

// The setup copy under the page's headline: on X11 nothing is asked (the display server hands out
// key events), on Wayland the input service is turned on once with an administrator's password.
QString accessKey(InputBackend input);

// The line of the top-bar offer; empty for none.
QString topBarTextKey(TopBarOffer offer, bool wayland);
// Whether the offer has its button: while the extension is missing or off, and after a failure.
bool topBarButtonShown(TopBarOffer offer);

// The offer: a line, and the button "Add Keyglide to the top bar". Hidden while there is nothing
// to offer; follows the extension's state by itself.
class TopBarBox : public QWidget {
    Q_OBJECT
public:
    // `topBar` may be null (not GNOME): the box stays hidden.
    TopBarBox(GnomeTopBar* topBar, QWidget* parent = nullptr);
    void refresh();

    QLabel* text() const { return m_text; }
    QPushButton* button() const { return m_button; }

private:
    GnomeTopBar* m_topBar;
    QLabel* m_text;
    QPushButton* m_button;
};

} // namespace keyglide
