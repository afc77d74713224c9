#include "input_backend.h"

#include <cstdlib>
#include <string_view>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace keyglide {

namespace {

bool given(const char* value) {
    return value && *value;
}

} // namespace

InputBackend chooseInputBackend(const char* sessionType, const char* display, const char* waylandDisplay) {
    std::string_view type = given(sessionType) ? sessionType : "";
    if (type == "x11") return InputBackend::x11;
    if (type == "wayland") return InputBackend::evdev;
    // A Wayland compositor that runs Xwayland sets DISPLAY too; an X11 session has no Wayland display.
    if (given(waylandDisplay)) return InputBackend::evdev;
    if (given(display)) return InputBackend::x11;
    return InputBackend::none;
}

InputBackend inputBackendFromEnvironment() {
    return chooseInputBackend(std::getenv("XDG_SESSION_TYPE"), std::getenv("DISPLAY"),
                              std::getenv("WAYLAND_DISPLAY"));
}

std::string inputPermissionHelpPage() {
    const QString name = QStringLiteral("help/input-permission.html");
    // Installed beside the program's data, then in the data folders, then (running from a build
    // tree) in the source tree's resources.
    QStringList candidates;
    if (QCoreApplication::instance()) {
        QDir dir(QCoreApplication::applicationDirPath());
        candidates << dir.filePath(QStringLiteral("../share/keyglide/") + name);
        for (int up = 0; up < 6 && dir.cdUp();)
            candidates << dir.filePath(QStringLiteral("resources/") + name), ++up;
    }
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << data + QStringLiteral("/keyglide/") + name;
    for (const QString& path : candidates) {
        QFileInfo info(path);
        if (info.isFile()) return info.canonicalFilePath().toStdString();
    }
    return {};
}

bool openInputPermissionHelp(std::string* error) {
    const std::string page = inputPermissionHelpPage();
    if (page.empty()) {
        if (error) *error = "The help page is not installed.";
        return false;
    }
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(page)})) {
        if (error) *error = "The help page could not be opened: xdg-open is missing.";
        return false;
    }
    return true;
}

} // namespace keyglide
