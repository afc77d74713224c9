#pragma once

#include "tracked_counter.h"

#include "platform/platform.h"
#include "platform/settings.h"

#include <atomic>
#include <glide/counter.h>
#include <glide/stats.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace keyglide {

class DeviceSync;

namespace history {
class History;
}

// The pages of the dashboard. The monitor holds the one chosen, so that the popover can open the
// dashboard on a page and every view agrees on it.
enum class DashboardPage { overview, activity, trainer, settings };

// What the monitor publishes besides the rows: a plain value, which views read whole (state())
// or through the monitor's accessors of the same names.
struct MonitorState {
    glide::Stats sample; // the setup test's counts
    std::optional<int64_t> live;
    QString status = QStringLiteral("setup");
    bool authorized = false;
    bool failed = false;
    bool interrupted = false;
    DashboardPage page = DashboardPage::overview;
    bool demo = false;
    bool testing = false;
    QStringList exclusions;
    bool started = false;
    bool paused = false;
    bool breakdown = false;
    int64_t retention = 90;
    bool login = false;
    bool loginError = false;
    bool syntheticAllowed = false;
};

// The application's model: owns the input source's attachment, the Counter and the History, runs
// the one-second clock, and publishes the state every view reads. Everything runs on the thread
// that created it (the main thread), except the History's own queue.
//
// Its parts live in files of their own: the state and what it derives (monitor.cpp), the history
// and its saves (monitor_persistence.cpp), the clock and the session (monitor_session.cpp), the
// input (monitor_input.cpp) and the user's actions (monitor_actions.cpp).
//
// Every assignment of a published property, whether or not it changed the value, is followed by
// updated() once per turn of the event loop, for views. The one-second clock assigns only what
// changed: a second in which nothing happened reaches no view.
class Monitor : public QObject {
    Q_OBJECT
public:
    // Builds and starts the monitor. With `preview` (the "-previewOnly" launch) nothing is
    // monitored, read or stored, and `settings` may be null.
    Monitor(const Platform& platform, Settings* settings, bool preview, QObject* parent = nullptr);
    // Waits for queued saves.
    ~Monitor() override;

    static bool previewRequested(const QStringList& arguments);
    // The launch argument "-allowSynthetic", for tests and demos that type with xdotool or
    // ydotool: input that the backends mark as synthetic counts. The environment does not decide
    // this (one line in environment.d would make synthetic input count for good); the switch is
    // in the process's command line and in syntheticAllowed(), which the status shows.
    static bool syntheticRequested(const QStringList& arguments);
    // The program's monitor, as the launch `arguments` ask for it: a preview, synthetic input
    // counted. The shell owns it, after the services and settings it is given.
    static std::unique_ptr<Monitor> forLaunch(const Platform& platform, Settings* settings,
                                              const QStringList& arguments);

    // Published properties.
    const MonitorState& state() const { return m_state; }
    const glide::Rows& rows() const { return *m_rows; }
    // The same rows as a snapshot that stays as it is while the monitor goes on.
    std::shared_ptr<const glide::Rows> sharedRows() const { return m_rows; }
    // Grows whenever the content of rows() changes; views can skip recomputing when it did not.
    uint64_t rowsRevision() const { return m_rowsRevision; }
    // The rows the reports and the popover show: rows(), or with "all computers" chosen in the
    // dashboard every combined computer's rows added to them; and a revision of its own for them.
    std::shared_ptr<const glide::Rows> shownRows();
    uint64_t shownRevision();
    // The sum of today's rows of rows() (the day of clock() now in the zone the rows are filed
    // in), summed again only when the rows, the day or the zone changed: for views that ask
    // every second.
    const glide::Stats& today();
    // Combining with the person's other computers; null in a preview.
    DeviceSync* devices() { return m_devices.get(); }
    const glide::Stats& sample() const { return m_state.sample; }
    std::optional<int64_t> live() const { return m_state.live; }
    const QString& status() const { return m_state.status; }
    bool authorized() const { return m_state.authorized; }
    bool failed() const { return m_state.failed; }
    bool interrupted() const { return m_state.interrupted; }
    DashboardPage page() const { return m_state.page; }
    void setPage(DashboardPage page);
    bool demo() const { return m_state.demo; }
    void setDemo(bool demo);
    bool testing() const { return m_state.testing; }
    const QStringList& exclusions() const { return m_state.exclusions; }
    bool started() const { return m_state.started; }
    bool paused() const { return m_state.paused; }
    bool breakdown() const { return m_state.breakdown; }
    int64_t retention() const { return m_state.retention; }
    // Assigns and stores the retention (7, 30 or 90 days). Rows are dropped only by a following
    // applyRetention(), which the view calls once the user confirms a shorter period.
    void setRetention(int64_t days);
    bool login() const { return m_state.login; }
    bool loginError() const { return m_state.loginError; }

    bool preview() const { return m_preview; }
    bool syntheticAllowed() const { return m_state.syntheticAllowed; }
    void setSyntheticAllowed(bool allowed);
    bool counting() const;
    bool ready() const;
    // Why observing input does not work, as the input source or else the permission last said;
    // none when neither reported a failure.
    InputError inputError() const;
    // The setup test's editor, for the try-out text.
    QString editorName() const;
    // The clock the rows are filed by, which names the day that today means.
    const Clock& clock() const { return *m_platform.clock; }

    // For tests and benchmarks: the rows as the counter has them now, which the next refresh
    // publishes (during the setup test: the test's), and their sum.
    glide::Rows counterRows() const;
    glide::Stats counterTotal() const;
    history::History* history() { return m_history.get(); }

    // The history and its saves.
    void load();
    void applyRetention();
    void flush();
    void fail();

    // The clock, the session and the lifecycle.
    void refresh();
    void suspend(SessionEvent event);
    void wake(SessionEvent event);
    void quit();
    void retry();
    void settle(bool finish);
    void advance(const std::optional<std::string>& owner);

    // Input.
    void attach();
    void detach();
    void handle(uint32_t type, const KeyEvent& event);
    std::optional<std::string> recipient(const KeyEvent* event);

    // The user's actions.
    void requestAccess();
    void start();
    void cancelTest();
    void setPaused(bool paused);
    void wipe();
    // Erase the rows of one day ("YYYY-MM-DD"), or every row of one application, from the rows
    // and, through the history's queue, from the database. Returns how many rows went.
    size_t removeDay(const std::string& day);
    size_t removeApp(const std::string& app);
    void setBreakdown(bool on);
    void setExclusions(QStringList list);
    void chooseExclusions();
    void setLogin(bool on);
    // Opens the desktop's own settings of the programs that start at login.
    void openLoginSettings();

signals:
    void updated();

private:
    struct Span {
        int64_t start = 0; // wall-clock ms since 1970
        int64_t end = 0;
        bool contains(int64_t ms) const { return start <= ms && ms < end; }
    };

    template <class T> void assign(T& field, T value) {
        field = std::move(value);
        notify();
    }
    // Assigns only a value that differs from the field's.
    template <class T> void change(T& field, T value) {
        if (field == value) return;
        assign(field, std::move(value));
    }
    void notify();
    // Hands the published rows to the combined computers, once the history is read.
    void feedDevices();
    void store(const QString& key, const QVariant& value);
    QString statusWord() const;

    // monitor_persistence.cpp
    // Publishes the counts since the last publish into the rows. `always`: an assignment the views
    // hear of even when the rows stay as they were; otherwise only a change reaches them.
    void publishRows(bool always = true);
    // The history rows, wherever they are kept: during the setup test the counter holds the
    // test's counts and the history waits in the published rows.
    // `stored`: these are the rows the database holds.
    void replaceHistory(glide::Rows rows, bool stored = false);

    // monitor_actions.cpp
    size_t removeRows(const std::function<bool(std::string_view key)>& gone);

    // monitor_session.cpp
    void onSession(SessionEvent event);
    Span hourOf(int64_t wallMs);
    bool sameDay(int64_t aMs, int64_t bMs);

    // monitor_input.cpp
    bool attached() const { return m_platform.input->attached(); }

    Platform m_platform;
    Settings* m_settings;

    // Published properties.
    std::shared_ptr<glide::Rows> m_rows = std::make_shared<glide::Rows>();
    // Snapshots of m_rows that save jobs on the history queue still read.
    std::atomic<int> m_snapshotsOnQueue{0};
    uint64_t m_rowsRevision = 0;
    MonitorState m_state;

    // Stored fields.
    bool m_preview;
    std::unique_ptr<history::History> m_history;
    std::unique_ptr<DeviceSync> m_devices;
    TrackedCounter m_counter;
    bool m_asleep = false;
    bool m_locked = false;
    bool m_inactive = false;
    bool m_loaded = false;
    std::optional<std::string> m_app;
    std::set<int64_t> m_held;
    QTimer m_timer;
    std::chrono::system_clock::time_point m_previous;
    int64_t m_previousTick = 0;
    int64_t m_nextFlush = 0;
    std::string m_zone;
    std::string m_systemZone; // the system's zone as the last refresh read it

    std::vector<std::string> m_excluded; // the exclusions as the focus probe spells ids
    bool m_updatePending = false;
    bool m_wipePending = false; // wiped before the history could be loaded
    std::optional<Span> m_hour; // the last calendar hour looked up
    struct Today {
        uint64_t revision = 0;
        std::string zone;
        Span hour; // the day's sum holds while the clock is in this calendar hour
        glide::Stats sum;
    };
    std::optional<Today> m_today;
};

} // namespace keyglide
