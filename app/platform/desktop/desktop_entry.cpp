#include "desktop_entry.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace keyglide {

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The escapes of the desktop-entry string type.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += c;
        }
    }
    return out;
}

// Locale keys in order of preference: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
std::vector<std::string> localeKeys(const std::string& locale) {
    std::string l = locale;
    std::string modifier;
    if (auto at = l.find('@'); at != std::string::npos) {
        modifier = l.substr(at);
        l = l.substr(0, at);
    }
    if (auto dot = l.find('.'); dot != std::string::npos) l = l.substr(0, dot);
    if (l.empty() || l == "C" || l == "POSIX") return {};
    std::string lang = l.substr(0, l.find('_'));
    std::vector<std::string> keys;
    if (!modifier.empty()) keys.push_back(l + modifier);
    keys.push_back(l);
    if (!modifier.empty() && lang != l) keys.push_back(lang + modifier);
    if (lang != l) keys.push_back(lang);
    return keys;
}

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id,
                                              const std::string& locale) {
    std::istringstream in(text);
    std::string line;
    bool inGroup = false, seenGroup = false;
    std::string name;
    std::vector<std::string> wanted = localeKeys(locale);
    size_t bestRank = wanted.size(); // rank of the localized name in use; size() = none yet
    DesktopEntry entry;
    entry.id = id;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            inGroup = t == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(t.substr(0, eq));
        std::string value = unescape(trim(t.substr(eq + 1)));
        if (key == "Name") {
            name = value;
        } else if (key.rfind("Name[", 0) == 0 && key.back() == ']') {
            std::string loc = key.substr(5, key.size() - 6);
            auto it = std::find(wanted.begin(), wanted.end(), loc);
            if (it != wanted.end() && static_cast<size_t>(it - wanted.begin()) < bestRank) {
                bestRank = static_cast<size_t>(it - wanted.begin());
                entry.name = value;
            }
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        } else if (key == "NoDisplay") {
            entry.noDisplay = value == "true";
        } else if (key == "Type") {
            entry.application = value == "Application";
        }
    }
    if (!seenGroup) return std::nullopt;
    if (bestRank == wanted.size()) entry.name = name;
    return entry;
}

std::string desktopFileId(const std::string& relativePath) {
    std::string id = relativePath;
    const std::string suffix = ".desktop";
    if (id.size() >= suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.erase(id.size() - suffix.size());
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    std::string home = env("XDG_DATA_HOME");
    if (home.empty() || home[0] != '/') {
        std::string h = env("HOME");
        if (!h.empty()) home = h + "/.local/share";
    }
    if (!home.empty()) folders.push_back(home + "/applications");
    std::string dirs = env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::istringstream in(dirs);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir[0] == '/') folders.push_back(dir + "/applications");
    return folders;
}

std::string messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = env(name);
        if (!v.empty()) return v;
    }
    return {};
}

std::vector<DesktopEntry> installedApplications(bool all) {
    namespace fs = std::filesystem;
    std::vector<DesktopEntry> result;
    std::set<std::string> seen;
    std::string locale = messagesLocale();
    for (const std::string& folder : applicationFolders()) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
        std::vector<fs::path> files;
        for (; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".desktop" && it->is_regular_file(ec)) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::string id = desktopFileId(fs::relative(file, folder, ec).generic_string());
            // A hidden entry in an earlier folder still hides the same id further down.
            if (!seen.insert(id).second) continue;
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            auto entry = parseDesktopEntry(text.str(), id, locale);
            if (!entry) continue;
            if (!all && (!entry->application || entry->hidden || entry->noDisplay)) continue;
            result.push_back(std::move(*entry));
        }
    }
    return result;
}

std::optional<DesktopEntry> findApplication(const std::string& id) {
    if (id.empty()) return std::nullopt;
    for (DesktopEntry& e : installedApplications(true))
        if (e.id == id) return std::move(e);
    return std::nullopt;
}

std::string ApplicationIndex::resolve(const std::string& windowClass) {
    if (windowClass.empty()) return {};
    if (!m_scanned) rescan();
    if (auto it = m_answers.find(windowClass); it != m_answers.end()) {
        // An unmatched class is looked for again once the folders may have changed.
        if (it->second.second || nowMs() - m_lastScanMs <= 30000) return it->second.first;
        rescan();
    }
    auto id = lookup(windowClass);
    m_answers[windowClass] = {id.value_or(windowClass), id.has_value()};
    return id.value_or(windowClass);
}

std::optional<std::string> ApplicationIndex::lookup(const std::string& windowClass) const {
    for (const DesktopEntry& e : m_entries)
        if (!e.hidden && !e.startupWMClass.empty() && e.startupWMClass == windowClass) return e.id;
    std::string wanted = lower(windowClass);
    for (const DesktopEntry& e : m_entries)
        if (!e.hidden && lower(e.id) == wanted) return e.id;
    for (const DesktopEntry& e : m_entries) {
        if (e.hidden) continue;
        auto dot = e.id.rfind('.');
        if (dot != std::string::npos && lower(e.id.substr(dot + 1)) == wanted) return e.id;
    }
    return std::nullopt;
}

void ApplicationIndex::rescan() {
    m_entries = installedApplications(true);
    m_answers.clear();
    m_scanned = true;
    m_lastScanMs = nowMs();
}

} // namespace keyglide
