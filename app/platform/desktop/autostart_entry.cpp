#include "autostart_entry.h"

#include <glib.h>
#include <memory>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include "xdg/xdg_dirs.h"

namespace keyglide {

namespace {

const char* const fileName = "app.keyglide.Keyglide.desktop";
const char* const group = G_KEY_FILE_DESKTOP_GROUP;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// 0: no entry, 1: enabled, -1: hidden.
int entryState(const std::string& file) {
    KeyFile entry(g_key_file_new());
    if (file.empty() || !g_key_file_load_from_file(entry.get(), file.c_str(), G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_group(entry.get(), group))
        return 0;
    GError* error = nullptr;
    const bool hidden = g_key_file_get_boolean(entry.get(), group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, &error);
    g_clear_error(&error);
    return hidden ? -1 : 1;
}

bool systemEntryExists() {
    for (const std::string& dir : xdg::configDirs())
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
    const std::optional<std::string> config = xdg::configHome();
    return config ? *config + "/autostart" : std::string();
}

std::string AutostartEntry::path() {
    return folder() + "/" + fileName;
}

bool AutostartEntry::enabled() const {
    int own = entryState(path());
    if (own != 0) return own > 0;
    for (const std::string& dir : xdg::configDirs())
        if (int state = entryState(dir + "/autostart/" + fileName); state != 0) return state > 0;
    return false;
}

bool AutostartEntry::write(bool hidden) const {
    const std::optional<std::string> exec = execValue(m_program);
    if (!exec || folder().empty() || !QDir().mkpath(QString::fromStdString(folder()))) return false;
    KeyFile entry(g_key_file_new());
    g_key_file_set_string(entry.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(entry.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Keyglide");
    g_key_file_set_string(entry.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, "app.keyglide.Keyglide");
    // Already in the file's form: quoted for the launcher and escaped as the string type wants.
    g_key_file_set_value(entry.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec->c_str());
    g_key_file_set_boolean(entry.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_boolean(entry.get(), group, "X-GNOME-Autostart-enabled", !hidden);
    g_key_file_set_boolean(entry.get(), group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, hidden);
    gsize length = 0;
    char* text = g_key_file_to_data(entry.get(), &length, nullptr);
    QSaveFile file(QString::fromStdString(path()));
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text, static_cast<qint64>(length)) == static_cast<qint64>(length);
    g_free(text);
    if (!written) {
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
