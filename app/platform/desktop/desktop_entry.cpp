// GIO before Qt: Qt's `signals` keyword would clash with a field of GIO's.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "desktop_entry.h"

#include <algorithm>
#include <cctype>

namespace keyglide {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string text(const char* s) {
    return s ? s : "";
}

// GIO's owned strings.
std::string take(char* s) {
    std::string out = text(s);
    g_free(s);
    return out;
}

DesktopEntry entryOf(GDesktopAppInfo* info) {
    DesktopEntry entry;
    entry.id = withoutDesktopSuffix(text(g_app_info_get_id(G_APP_INFO(info))));
    entry.name = text(g_app_info_get_name(G_APP_INFO(info)));
    entry.icon = take(g_desktop_app_info_get_string(info, G_KEY_FILE_DESKTOP_KEY_ICON));
    entry.startupWMClass = text(g_desktop_app_info_get_startup_wm_class(info));
    return entry;
}

// Every application GIO knows, or only those a menu shows.
std::vector<DesktopEntry> applications(bool shownOnly) {
    std::vector<DesktopEntry> entries;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* app = static_cast<GAppInfo*>(item->data);
        if (!G_IS_DESKTOP_APP_INFO(app) || (shownOnly && !g_app_info_should_show(app))) continue;
        entries.push_back(entryOf(G_DESKTOP_APP_INFO(app)));
    }
    g_list_free_full(all, g_object_unref);
    return entries;
}

} // namespace

std::string withoutDesktopSuffix(std::string id) {
    const std::string suffix = ".desktop";
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.erase(id.size() - suffix.size());
    return id;
}

std::vector<DesktopEntry> installedApplications() {
    return applications(true);
}

std::optional<DesktopEntry> findApplication(const std::string& id) {
    if (id.empty()) return std::nullopt;
    GDesktopAppInfo* info = g_desktop_app_info_new((withoutDesktopSuffix(id) + ".desktop").c_str());
    if (!info) return std::nullopt;
    DesktopEntry entry = entryOf(info);
    g_object_unref(info);
    return entry;
}

// GIO's notice that the installed applications may have changed, in the main context Qt runs.
struct ApplicationIndex::Monitor {
    explicit Monitor(QTimer* refresh) : monitor(g_app_info_monitor_get()) {
        handler = g_signal_connect_swapped(
            monitor, "changed", G_CALLBACK(+[](QTimer* timer, GAppInfoMonitor*) { timer->start(); }),
            refresh);
    }
    ~Monitor() {
        g_signal_handler_disconnect(monitor, handler);
        g_object_unref(monitor);
    }
    GAppInfoMonitor* monitor;
    gulong handler = 0;
};

ApplicationIndex::ApplicationIndex() {
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(200);
    QObject::connect(&m_refresh, &QTimer::timeout, [this] { rebuild(); });
    m_monitor = std::make_unique<Monitor>(&m_refresh);
    rebuild();
}

ApplicationIndex::~ApplicationIndex() = default;

std::string ApplicationIndex::resolve(const std::string& windowClass) {
    if (windowClass.empty()) return {};
    if (auto it = m_answers.find(windowClass); it != m_answers.end()) return it->second;
    std::string id = lookup(windowClass).value_or(windowClass);
    m_answers.emplace(windowClass, id);
    return id;
}

std::optional<std::string> ApplicationIndex::lookup(const std::string& windowClass) const {
    for (const DesktopEntry& e : m_entries)
        if (!e.startupWMClass.empty() && e.startupWMClass == windowClass) return e.id;
    // Desktops' task lists take StartupWMClass in any case: "keyglide" names the class "Keyglide".
    const std::string wanted = lower(windowClass);
    for (const DesktopEntry& e : m_entries)
        if (!e.startupWMClass.empty() && lower(e.startupWMClass) == wanted) return e.id;
    for (const DesktopEntry& e : m_entries)
        if (lower(e.id) == wanted) return e.id;
    for (const DesktopEntry& e : m_entries) {
        auto dot = e.id.rfind('.');
        if (dot != std::string::npos && lower(e.id.substr(dot + 1)) == wanted) return e.id;
    }
    return std::nullopt;
}

void ApplicationIndex::rebuild() {
    // Reading the list also re-arms GIO's change notice.
    m_entries = applications(false);
    m_answers.clear();
    ++m_generation;
}

} // namespace keyglide
