#include "setup_editor.h"

#include <algorithm>
#include <cctype>

#include <QProcess>

#include "desktop_entry.h"

namespace keyglide {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string withoutSuffix(std::string id) {
    const std::string suffix = ".desktop";
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.erase(id.size() - suffix.size());
    return id;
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
    if (defaultEditor && !defaultEditor->empty()) m_default = withoutSuffix(*defaultEditor);
    std::vector<std::string> candidates;
    if (m_default) candidates.push_back(*m_default);
    for (const std::string& id : wellKnownEditors()) candidates.push_back(withoutSuffix(id));
    for (const std::string& id : candidates) {
        if (auto entry = findApplication(id); entry && !entry->hidden && !entry->name.empty()) {
            m_name = entry->name;
            break;
        }
    }
    if (m_name.empty()) m_name = "Text Editor";
}

std::optional<std::string> DesktopSetupEditor::queryDefaultEditor() {
    QProcess process;
    process.start(QStringLiteral("xdg-mime"),
                  {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    std::string id = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
    // xdg-mime may list several, separated by ';'.
    if (auto semicolon = id.find(';'); semicolon != std::string::npos) id.resize(semicolon);
    if (id.empty()) return std::nullopt;
    return withoutSuffix(id);
}

bool DesktopSetupEditor::matches(const std::string& applicationId) const {
    if (applicationId.empty()) return false;
    std::string id = lower(withoutSuffix(applicationId));
    if (m_default && id == lower(*m_default)) return true;
    for (const std::string& known : wellKnownEditors())
        if (id == lower(withoutSuffix(known))) return true;
    for (const std::string& klass : editorClasses())
        if (id == klass) return true;
    return false;
}

std::string DesktopSetupEditor::name() const {
    return m_name;
}

} // namespace keyglide
