#pragma once

// The installed applications as GIO's index of desktop entries knows them: the folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS, an id in an earlier folder hiding later ones, Hidden
// entries gone, names in the messages locale. GIO reads the folders once per process and
// follows their changes.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTimer>

namespace keyglide {

struct DesktopEntry {
    std::string id; // desktop-file id without ".desktop" (subfolders joined with '-')
    std::string name;
    std::string icon;
    std::string startupWMClass;
};

// The applications a user picks from: those a menu would show in this desktop (no NoDisplay).
std::vector<DesktopEntry> installedApplications();

// The application of a desktop-file id (with or without ".desktop"), when one is installed.
std::optional<DesktopEntry> findApplication(const std::string& id);

// The id without its ".desktop".
std::string withoutDesktopSuffix(std::string id);

// Turns a window class into a desktop-file id: the entry whose StartupWMClass equals it (exactly,
// else ignoring case), else the entry whose id equals it (ignoring case, also the last part of a reverse-DNS
// id), else the class itself. The entries are read once and again only after GIO saw the applications change,
// never while a key is being counted.
class ApplicationIndex {
public:
    ApplicationIndex();
    ~ApplicationIndex();
    ApplicationIndex(const ApplicationIndex&) = delete;
    ApplicationIndex& operator=(const ApplicationIndex&) = delete;

    std::string resolve(const std::string& windowClass);
    // How many times the entries were read, for tests that wait for a change to be taken in.
    int generation() const { return m_generation; }

private:
    struct Monitor;
    std::optional<std::string> lookup(const std::string& windowClass) const;
    void rebuild();

    std::vector<DesktopEntry> m_entries;
    std::map<std::string, std::string> m_answers; // asked on every key press
    int m_generation = 0;
    QTimer m_refresh; // coalesces the changes of one installation
    std::unique_ptr<Monitor> m_monitor;
};

} // namespace keyglide
