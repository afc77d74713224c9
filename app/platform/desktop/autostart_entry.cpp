#include "autostart_entry.h"

#include <cstdlib>
#include <sstream>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include "desktop_entry.h"

namespace keyglide {

namespace {

const char* const fileName = "app.keyglide.Keyglide.desktop";

std::string configHome() {
    const char* v = std::getenv("XDG_CONFIG_HOME");
    if (v && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

std::vector<std::string> configDirs() {
    const char* v = std::getenv("XDG_CONFIG_DIRS");
    std::string dirs = v && *v ? v : "/etc/xdg";
    std::vector<std::string> result;
    std::istringstream in(dirs);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir[0] == '/') result.push_back(dir);
    return result;
}

// 0: no entry, 1: enabled, -1: hidden.
int entryState(const std::string& file) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    auto entry = parseDesktopEntry(f.readAll().toStdString(), "app.keyglide.Keyglide");
    if (!entry) return 0;
    return entry->hidden ? -1 : 1;
}

bool systemEntryExists() {
    for (const std::string& dir : configDirs())
        if (entryState(dir + "/autostart/" + fileName) != 0) return true;
    return false;
}

} // namespace

std::optional<std::string> execValue(const std::string& program) {
    // Inside the quotes, ", `, $ and \ take a backslash; then the string type doubles backslashes.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        // Raw, a newline would end the value and let the rest of the path be a key of its own.
        if (c == '\n' || c == '\t' || c == '\r') {
            value += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        if (c == '\\') value += '\\';
        // A field code would be expanded by the launcher.
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

AutostartEntry::AutostartEntry(std::string program) : m_program(std::move(program)) {
    if (m_program.empty() && QCoreApplication::instance())
        m_program = QCoreApplication::applicationFilePath().toStdString();
    if (m_program.empty()) m_program = "keyglide";
}

std::string AutostartEntry::folder() {
    return configHome() + "/autostart";
}

std::string AutostartEntry::path() {
    return folder() + "/" + fileName;
}

bool AutostartEntry::enabled() const {
    int own = entryState(path());
    if (own != 0) return own > 0;
    for (const std::string& dir : configDirs())
        if (int state = entryState(dir + "/autostart/" + fileName); state != 0) return state > 0;
    return false;
}

bool AutostartEntry::write(bool hidden) const {
    const std::optional<std::string> exec = execValue(m_program);
    if (!exec || !QDir().mkpath(QString::fromStdString(folder()))) return false;
    QSaveFile file(QString::fromStdString(path()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Keyglide\n"
                       "Icon=app.keyglide.Keyglide\n"
                       "Exec=" +
                       *exec +
                       "\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=" +
                       (hidden ? "false" : "true") + "\nHidden=" + (hidden ? "true" : "false") + "\n";
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool AutostartEntry::enable() {
    return write(false) && enabled();
}

bool AutostartEntry::disable() {
    if (systemEntryExists()) return write(true) && !enabled();
    QFile file(QString::fromStdString(path()));
    if (file.exists() && !file.remove()) return false;
    return !enabled();
}

void AutostartEntry::openSettings() {
    QDir().mkpath(QString::fromStdString(folder()));
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder())));
}

} // namespace keyglide
