// GIO before Qt: Qt's `signals` keyword would clash with a field of GIO's.
#include <gio/gio.h>

#include "setup_editor.h"

#include <algorithm>
#include <cctype>

#include "desktop_entry.h"

namespace keyglide {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Window classes the same editors carry on X11 when they set no application id.
const std::vector<std::string>& editorClasses() {
    static const std::vector<std::string> classes = {
        "gnome-text-editor", "gedit",   "kate",      "kwrite",
        "mousepad",          "pluma",   "xed",       "leafpad",
        "featherpad",        "l3afpad", "textadept", "org.gnome.texteditor"};
    return classes;
}

} // namespace

const std::vector<std::string>& DesktopSetupEditor::wellKnownEditors() {
    static const std::vector<std::string> editors = {"org.gnome.TextEditor",
                                                     "org.gnome.gedit",
                                                     "org.kde.kate",
                                                     "org.kde.kwrite",
                                                     "org.xfce.mousepad",
                                                     "pluma",
                                                     "xed",
                                                     "org.x.editor",
                                                     "mousepad",
                                                     "kate",
                                                     "kwrite",
                                                     "gedit",
                                                     "leafpad",
                                                     "l3afpad",
                                                     "featherpad",
                                                     "lxqt-featherpad"};
    return editors;
}

DesktopSetupEditor::DesktopSetupEditor() : DesktopSetupEditor(queryDefaultEditor()) {}

DesktopSetupEditor::DesktopSetupEditor(std::optional<std::string> defaultEditor) {
    if (defaultEditor && !defaultEditor->empty()) m_default = withoutDesktopSuffix(*defaultEditor);
    std::vector<std::string> candidates;
    if (m_default) candidates.push_back(*m_default);
    for (const std::string& id : wellKnownEditors()) candidates.push_back(withoutDesktopSuffix(id));
    for (const std::string& id : candidates) {
        if (auto entry = findApplication(id); entry && !entry->name.empty()) {
            m_name = entry->name;
            break;
        }
    }
    // With no name the view says "text editor" in the interface language.
}

std::optional<std::string> DesktopSetupEditor::queryDefaultEditor() {
    // The user's and the system's mimeapps.list, then the entries that name the type; read
    // from GIO's index of desktop entries, without a program to wait for.
    GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!app) return std::nullopt;
    const char* id = g_app_info_get_id(app);
    std::optional<std::string> found;
    if (id && *id) found = withoutDesktopSuffix(id);
    g_object_unref(app);
    return found;
}

bool DesktopSetupEditor::matches(const std::string& applicationId) const {
    if (applicationId.empty()) return false;
    std::string id = lower(withoutDesktopSuffix(applicationId));
    if (m_default && id == lower(*m_default)) return true;
    for (const std::string& known : wellKnownEditors())
        if (id == lower(withoutDesktopSuffix(known))) return true;
    for (const std::string& klass : editorClasses())
        if (id == klass) return true;
    return false;
}

std::string DesktopSetupEditor::name() const {
    return m_name;
}

} // namespace keyglide
