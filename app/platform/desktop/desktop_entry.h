#pragma once

// Freedesktop desktop entries: parsing one file, and the index of every installed application.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace keyglide {

struct DesktopEntry {
    std::string id; // desktop-file id without ".desktop" (subfolders joined with '-')
    std::string name;
    std::string icon;
    std::string startupWMClass;
    bool hidden = false;
    bool noDisplay = false;
    bool application = false; // Type=Application
};

// Parses the [Desktop Entry] group of a file's text; none when the text has no such group.
// `locale` picks Name[xx_YY], Name[xx] before Name (a POSIX locale name such as "de_DE.UTF-8").
std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id,
                                              const std::string& locale = {});

// The id of a desktop file below an applications folder ("kde4/kate.desktop" -> "kde4-kate").
std::string desktopFileId(const std::string& relativePath);

// $XDG_DATA_HOME/applications then each of $XDG_DATA_DIRS/applications, in lookup order.
std::vector<std::string> applicationFolders();

// The applications of those folders; an id found in an earlier folder hides later ones.
// Entries that are no applications, hidden or NoDisplay are left out unless `all` is set.
std::vector<DesktopEntry> installedApplications(bool all = false);

// The entry file of one id in the lookup folders, when there is one.
std::optional<DesktopEntry> findApplication(const std::string& id);

// The current messages locale (LC_ALL, LC_MESSAGES, LANG).
std::string messagesLocale();

// Turns a window class into a desktop-file id: the entry whose StartupWMClass equals it, else
// the entry whose id equals it (ignoring case, also the last part of a reverse-DNS id), else
// the class itself. Scans the folders once and again only when asked for an unknown class.
class ApplicationIndex {
public:
    std::string resolve(const std::string& windowClass);

private:
    std::optional<std::string> lookup(const std::string& windowClass) const;
    void rescan();
    std::vector<DesktopEntry> m_entries;
    // Answers so far (asked on every key press), with whether an entry matched.
    std::map<std::string, std::pair<std::string, bool>> m_answers;
    bool m_scanned = false;
    long long m_lastScanMs = 0;
};

} // namespace keyglide
