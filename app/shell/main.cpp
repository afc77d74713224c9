// Keyglide: counts key presses (never what was typed) and shows the typing speed in the tray.

#include "monitor/monitor.h"
#include "platform/silent_messages.h"
#include "shell.h"
#include "single_instance.h"
#include "status_command.h"

#include <QApplication>
#include <QIcon>

#include <cstring>

int main(int argc, char** argv) {
    // `keyglide status`: one line for panels (waybar, polybar, i3blocks), from the running program.
    if (argc >= 2 && std::strcmp(argv[1], "status") == 0) return keyglide::statusCommand(argc, argv);

#ifdef NDEBUG
    // Before the application object, whose platform plugin may already have something to say.
    keyglide::silenceQtMessages();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keyglide"));
    QApplication::setApplicationVersion(QStringLiteral(KEYGLIDE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.keyglide.Keyglide"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("app.keyglide.Keyglide"),
                         QIcon(QStringLiteral(":/icons/hicolor/scalable/apps/app.keyglide.Keyglide.svg"))));
    // Closing the window leaves the program counting in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    const bool preview = keyglide::Monitor::previewRequested(app.arguments());
    // A preview is an instance of its own; otherwise a second launch shows the first one's window.
    keyglide::SingleInstance instance;
    if (!preview && instance.claim() == keyglide::SingleInstance::Role::handedOver) return 0;

    keyglide::Shell shell(preview, app.arguments());
    QObject::connect(&instance, &keyglide::SingleInstance::showRequested, &shell, &keyglide::Shell::showMain);
    app.exec();
    return 0;
}
