#pragma once

// The main window's content: the welcome flow until setup is finished, then the sidebar beside a
// scrolling column with the update banner and the selected page. The selected page is the
// monitor's, so that the popover can open the window on any page.

#include "history/calendar.h"
#include "setup_desktop.h"
#include "sidebar.h"
#include "ui/view_parts.h"

#include <glide/release.h>

#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace keyglide {

class Clock;
class DayHeader;
class Monitor;
class Settings;
class Updates;
class Welcome;

// The decisions of the dashboard, without widgets.

// The welcome flow stands alone while setup is unfinished and no sample data is shown.
bool welcomeShown(bool started, bool demo);
// The banner of a newer release shows until the user closes it for that build.
bool bannerShown(const std::optional<glide::Release>& latest, int64_t dismissed);

// What a page shows: the trainer, the settings, or (the overview and the activity) the reports
// under the header.
enum class PageKind { report, trainer, settings };
PageKind pageKind(DashboardPage page);
// The sidebar's entries, in order: the pages this program has.
const QList<PageEntry>& pageEntries();
// The page shown for the monitor's `page`: itself when the program has its kind, else the settings.
DashboardPage shownPage(DashboardPage page);

// A newer release: the download link with its version, and a button that hides it for that build.
class UpdateBanner : public RoundedBox {
    Q_OBJECT
public:
    UpdateBanner(Updates& updates, Settings& settings, QWidget* parent = nullptr);
    void refresh();

    QLabel* link() const { return m_link; }
    QToolButton* closeButton() const { return m_close; }

private:
    Updates& m_updates;
    Settings& m_settings;
    QLabel* m_link;
    QToolButton* m_close;
};

class Dashboard : public QWidget {
    Q_OBJECT
public:
    // `clock` names the day that today means and times the trainer; `desktop` goes to the welcome
    // flow and the preferences. All must outlive it.
    Dashboard(Monitor& m, Updates& updates, Settings& settings, const Clock& clock, QWidget* parent = nullptr,
              SetupDesktop desktop = {});
    ~Dashboard() override;

    // Sets every child from the models; switches between the welcome flow and the panes.
    void refresh();

    // The day and the number of days the reports show.
    history::Date date() const { return m_date; }
    int64_t span() const { return m_span; }
    void setRange(history::Date date, int64_t span);
    history::Date now() const;

    // Null while the other one is shown.
    Welcome* welcome() const { return m_welcome; }
    Sidebar* sidebar() const { return m_sidebar; }
    // The banner in use: above the trainer, which scrolls by itself, else atop the scrolling column.
    UpdateBanner* banner() const;
    // The header over the reports; null on the other pages.
    DayHeader* header() const { return m_header; }
    // The shown page's widget.
    QWidget* page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showWelcome(bool welcome);
    void showPage();
    QWidget* makePage(DashboardPage page);
    QString pageKey(DashboardPage page) const;

    Monitor& m_monitor;
    Updates& m_updates;
    Settings& m_settings;
    const Clock& m_clock;
    SetupDesktop m_desktop;
    history::Date m_date;
    int64_t m_span = 1;

    QVBoxLayout* m_layout;
    Welcome* m_welcome = nullptr;
    QWidget* m_panes = nullptr;
    Sidebar* m_sidebar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    UpdateBanner* m_banner = nullptr;
    UpdateBanner* m_topBanner = nullptr;
    QVBoxLayout* m_pane = nullptr;
    QWidget* m_page = nullptr;
    std::optional<DashboardPage> m_shownPage;
    QString m_pageKey;
    DayHeader* m_header = nullptr;
};

} // namespace keyglide
