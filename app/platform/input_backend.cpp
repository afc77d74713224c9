#include "input_backend.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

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

std::string firstOwnedFile(const QStringList& candidates) {
    for (const QString& path : candidates) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty()) continue;
        struct stat info {};
        // The page is opened in a browser: another user's file could be anything.
        if (::stat(QFile::encodeName(canonical).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            (info.st_uid == 0 || info.st_uid == ::geteuid()))
            return canonical.toStdString();
    }
    return {};
}

namespace {

QString (*helpLanguage)() = nullptr;

} // namespace

void setHelpLanguage(QString (*language)()) {
    helpLanguage = language;
}

std::string inputPermissionHelpPage(const QString& language) {
    if (!QCoreApplication::instance()) return {};
    const QString page = QStringLiteral("input-permission.html");
    QStringList names;
    // The code becomes a folder's name: only letters, nothing that could lead elsewhere.
    if (!language.isEmpty() && language != QLatin1String("en") &&
        std::all_of(language.begin(), language.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        names << QStringLiteral("help/") + language + QLatin1Char('/') + page;
    names << QStringLiteral("help/") + page;
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    const QString build = QFileInfo(QStringLiteral(KEYGLIDE_BUILD_DIR)).canonicalFilePath();
    const bool inBuildTree =
        !build.isEmpty() && (program == build || program.startsWith(build + QLatin1Char('/')));
    QStringList candidates;
    for (const QString& name : names) {
        candidates << program + QStringLiteral("/../share/keyglide/") + name;
        if (inBuildTree) candidates << QStringLiteral(KEYGLIDE_RESOURCES_DIR "/") + name;
    }
    return firstOwnedFile(candidates);
}

std::string inputPermissionHelpPage() {
    return inputPermissionHelpPage(helpLanguage ? helpLanguage() : QStringLiteral("en"));
}

InputError openInputPermissionHelp() {
    const std::string page = inputPermissionHelpPage();
    if (page.empty()) return InputError::helpMissing;
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(page)}))
        return InputError::helpUnopenable;
    return InputError::none;
}

std::string installedRootHelper(const std::string& name) {
    std::vector<std::string> candidates;
    if (QCoreApplication::instance())
        candidates.push_back(
            QDir(QCoreApplication::applicationDirPath()).filePath("../libexec/keyglide/").toStdString() +
            name);
    candidates.push_back("/usr/libexec/keyglide/" + name);
    candidates.push_back("/usr/local/libexec/keyglide/" + name);
    auto rootOnly = [](const std::string& path, bool directory) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
        return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    for (const std::string& candidate : candidates) {
        char* resolved = realpath(candidate.c_str(), nullptr);
        if (!resolved) continue;
        std::string path = resolved;
        std::free(resolved);
        // pkexec runs it as root: nobody but root may be able to change it or swap it.
        if (rootOnly(path, false) && ::access(path.c_str(), X_OK) == 0 &&
            rootOnly(path.substr(0, path.rfind('/')), true))
            return path;
    }
    return {};
}

const char* errorName(InputError error) {
    switch (error) {
    case InputError::none:
        return "none";
    case InputError::noDisplay:
        return "noDisplay";
    case InputError::noXInput:
        return "noXInput";
    case InputError::noKeyboardExtension:
        return "noKeyboardExtension";
    case InputError::noCoreKeyboard:
        return "noCoreKeyboard";
    case InputError::keymapUnreadable:
        return "keymapUnreadable";
    case InputError::eventsRefused:
        return "eventsRefused";
    case InputError::connectionLost:
        return "connectionLost";
    case InputError::noDeviceList:
        return "noDeviceList";
    case InputError::noLayoutData:
        return "noLayoutData";
    case InputError::noKeymap:
        return "noKeymap";
    case InputError::noReadableKeyboard:
        return "noReadableKeyboard";
    case InputError::devicesLost:
        return "devicesLost";
    case InputError::helperMissing:
        return "helperMissing";
    case InputError::authenticationRefused:
        return "authenticationRefused";
    case InputError::helperFailed:
        return "helperFailed";
    case InputError::pkexecMissing:
        return "pkexecMissing";
    case InputError::helpMissing:
        return "helpMissing";
    case InputError::helpUnopenable:
        return "helpUnopenable";
    }
    return "unknown";
}

} // namespace keyglide
