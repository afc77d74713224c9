#include "monitor.h"

#include "translation.h"

#include "history/calendar.h"
#include "history/history.h"

#include <glide/training_log.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace keyglide {
namespace {

const QString keyStarted = QStringLiteral("started");
const QString keyPaused = QStringLiteral("paused");
const QString keyApps = QStringLiteral("apps");
const QString keyExclude = QStringLiteral("exclude");
const QString keyRetain = QStringLiteral("retain");

constexpr int64_t flushInterval = 15000;
constexpr int64_t jumpTolerance = 1500;

int64_t wallMs(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::chrono::sys_time<std::chrono::milliseconds> fromMs(int64_t ms) {
    return std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
}

struct Installed {
    Platform platform;
    Settings* settings = nullptr;
    bool preview = false;
    bool synthetic = false;
};
std::optional<Installed> g_installed;
QPointer<Monitor> g_shared;

} // namespace

Monitor::Monitor(const Platform& platform, Settings* settings, bool preview, QObject* parent)
    : QObject(parent), m_platform(platform), m_settings(settings), m_preview(preview) {
    const Platform& p = m_platform;
    if (!p.input || !p.permission || !p.focus || !p.secure || !p.session || !p.zone || !p.clock || !p.login ||
        !p.picker || !p.editor)
        throw std::invalid_argument("Monitor needs every platform service");
    if (m_platform.ownPid <= 0) m_platform.ownPid = QCoreApplication::applicationPid();
    m_zone = p.zone->current();
    m_systemZone = m_zone;
    m_previous = p.clock->now();
    m_login = p.login->enabled();
    if (m_preview) return;
    if (!m_settings) throw std::invalid_argument("Monitor needs the settings store");

    if (std::optional<QStringList> list = m_settings->texts(keyExclude)) {
        m_exclusions = *list;
        for (const QString& id : m_exclusions) m_excluded.push_back(id.toStdString());
    }
    m_retention = m_settings->integer(keyRetain);
    if (m_retention != 7 && m_retention != 30 && m_retention != 90) m_retention = 90;
    m_breakdown = m_settings->boolean(keyApps);
    m_started = m_settings->boolean(keyStarted);
    m_paused = m_started && m_settings->boolean(keyPaused);

    m_history = std::make_unique<history::History>();
    load();

    connect(p.session, &SessionEvents::occurred, this, &Monitor::onSession);
    connect(p.focus, &FocusProbe::activated, this, &Monitor::refresh);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Monitor::quit);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &Monitor::refresh);
    m_timer.start();
    refresh();
}

Monitor::~Monitor() {
    m_timer.stop();
    if (m_tap) m_platform.input->detach();
    // Finish the queued saves while this object can still take their failure reports.
    m_history.reset();
}

bool Monitor::previewRequested(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("-previewOnly"));
}

bool Monitor::syntheticRequested(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("-allowSynthetic"));
}

void Monitor::setSyntheticAllowed(bool allowed) {
    assign(m_allowSynthetic, allowed);
}

void Monitor::install(const Platform& platform, Settings* settings, const QStringList& arguments) {
    if (g_installed) throw std::logic_error("Monitor::install called twice");
    g_installed = Installed{platform, settings, previewRequested(arguments), syntheticRequested(arguments)};
}

Monitor& Monitor::shared() {
    if (!g_shared) {
        if (!g_installed) throw std::logic_error("Monitor::shared before Monitor::install");
        g_shared = new Monitor(g_installed->platform, g_installed->settings, g_installed->preview,
                               QCoreApplication::instance());
        g_shared->setSyntheticAllowed(g_installed->synthetic);
    }
    return *g_shared;
}

// ---------------------------------------------------------------------------------------------
// Properties the views write.

void Monitor::setPage(int64_t page) {
    assign(m_page, page);
}

void Monitor::setDemo(bool demo) {
    assign(m_demo, demo);
}

void Monitor::setRetention(int64_t days) {
    if (days != 7 && days != 30 && days != 90) days = 90;
    assign(m_retention, days);
    store(keyRetain, QVariant(static_cast<qint64>(days)));
}

void Monitor::notify() {
    emit changed();
    if (m_updatePending) return;
    m_updatePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updatePending = false;
            emit updated();
        },
        Qt::QueuedConnection);
}

bool Monitor::counting() const {
    return !m_preview && !m_demo && !m_failed && !m_paused && (m_started || m_testing) && !m_interrupted;
}

bool Monitor::ready() const {
    return m_authorized && m_tap && m_testing && !m_interrupted;
}

InputError Monitor::inputError() const {
    if (m_platform.input && m_platform.input->error() != InputError::none) return m_platform.input->error();
    return m_platform.permission ? m_platform.permission->error() : InputError::none;
}

glide::Rows Monitor::counterRows() const {
    return m_testing ? m_counter.pending() : m_counter.rowsOver(*m_rows);
}

glide::Stats Monitor::counterTotal() const {
    glide::Stats total = m_counter.pendingTotal();
    if (!m_testing)
        for (const auto& row : *m_rows) total += row.second;
    return total;
}

QString Monitor::editorName() const {
    return QString::fromStdString(m_platform.editor->name());
}

void Monitor::store(const QString& key, const QVariant& value) {
    if (m_preview || !m_settings) return;
    m_settings->setValue(key, value);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle.

void Monitor::load() {
    if (!m_history) return;
    try {
        glide::Rows loaded = m_history->load();
        m_loaded = true;
        // The user erased everything while the database could not be read: erase it now.
        bool stored = !m_wipePending;
        if (m_wipePending) loaded.clear();
        m_wipePending = false;
        const auto hasApp = [](const auto& row) { return !history::BucketKey::appOf(row.first).empty(); };
        if (!m_breakdown && std::any_of(loaded.begin(), loaded.end(), hasApp)) {
            loaded = history::withoutApps(loaded);
            stored = false;
        }
        replaceHistory(std::move(loaded), stored);
        applyRetention();
    } catch (...) {
        // Whatever went wrong, the rows stay empty and nothing is saved over the database.
        assign(m_failed, true);
    }
}

void Monitor::replaceHistory(glide::Rows rows, bool stored) {
    // A new map, never the one in place: views and save jobs may hold the old one.
    if (!m_rows || *m_rows != rows) {
        m_rows = std::make_shared<glide::Rows>(std::move(rows));
        ++m_rowsRevision;
    }
    m_counter.replaced(stored);
    // During the setup test the counter holds the test's counts, which are not published.
    if (m_testing)
        notify();
    else
        publishRows();
}

void Monitor::publishRows() {
    // Reads 0 only after every save job let go of its snapshot: what they read happened before.
    const bool saving = m_snapshotsOnQueue.load(std::memory_order_acquire) != 0;
    if (m_counter.publish(m_rows, saving)) ++m_rowsRevision;
    notify();
}

void Monitor::applyRetention() {
    const history::Date now(m_platform.clock->now());
    if (m_testing) {
        replaceHistory(history::retained(*m_rows, m_retention, now));
    } else {
        // Only the oldest rows go, from the published rows at once.
        m_counter.prune(*m_rows, m_retention, now);
        publishRows();
    }
    flush();
}

void Monitor::flush() {
    if (!m_loaded || m_testing || m_preview || m_failed || !m_history) return;
    publishRows();
    m_nextFlush = m_platform.clock->uptimeMs() + flushInterval;
    // Only what changed since the last save goes to the queue; when nothing did, nothing goes.
    TrackedCounter::Unsaved unsaved = m_counter.takeUnsaved();
    if (unsaved.empty()) return;
    // The monitor outlives its queue's jobs.
    auto failed = [this](std::exception_ptr) {
        QMetaObject::invokeMethod(this, &Monitor::fail, Qt::QueuedConnection);
    };
    history::History* store = m_history.get();
    if (unsaved.all) {
        // A new map (merged, erased): the save compares all of it with the database. The queue
        // copies the published snapshot, so that the main thread never copies the whole history.
        m_snapshotsOnQueue.fetch_add(1, std::memory_order_relaxed);
        store->queue().async(
            [this, store, failed, snapshot = std::shared_ptr<const glide::Rows>(m_rows)]() mutable {
                const glide::Rows rows(*snapshot);
                snapshot.reset();
                // The monitor may change it in place again once none is left.
                m_snapshotsOnQueue.fetch_sub(1, std::memory_order_release);
                try {
                    store->save(rows);
                } catch (...) {
                    failed(std::current_exception());
                }
            });
        return;
    }
    history::History::Changes changes;
    const glide::Rows& rows = *m_rows;
    for (std::string& key : unsaved.keys) {
        const auto row = rows.find(key);
        if (row == rows.end())
            changes.gone.push_back(std::move(key));
        else
            changes.written.emplace_hint(changes.written.end(), std::move(key), row->second);
    }
    store->saveChangesAsync(std::move(changes), failed);
}

void Monitor::fail() {
    assign(m_failed, true);
    // What the failed save carried is not stored: the next save compares every row.
    m_counter.unsaveAll();
    detach();
    assign(m_status, QStringLiteral("error"));
}

void Monitor::settle(bool finish) {
    m_counter.stop(m_platform.clock->uptimeMs(), finish);
    m_held.clear();
    m_app.reset();
    assign(m_live, std::optional<int64_t>());
    flush();
}

void Monitor::refresh() {
    if (m_preview) return;
    assign(m_authorized, m_platform.permission->permitted());
    if (m_tap && !m_platform.input->isEnabled() && m_authorized && counting()) {
        assign(m_interrupted, true);
        detach();
    }
    if (counting() && m_authorized && !m_tap) attach();
    if ((!counting() || !m_authorized) && m_tap) detach();
    // The zone is asked here, once a second, and not at the clock step of every key event: on a
    // desktop it is the /etc/localtime link, which the system zone reads only when it changed.
    m_systemZone = m_platform.zone->current();
    advance(recipient(nullptr));
    if (m_testing) {
        assign(m_sample, m_counter.pendingTotal());
    } else {
        publishRows();
        if (m_platform.clock->uptimeMs() >= m_nextFlush && !m_failed) flush();
    }
    assign(m_live, m_counter.live());
    assign(m_status, statusWord());
}

QString Monitor::statusWord() const {
    if (m_failed) return QStringLiteral("error");
    if (m_interrupted) return QStringLiteral("interrupted");
    if (m_paused) return QStringLiteral("paused");
    if (!m_authorized || !m_started) return QStringLiteral("setup");
    // A desktop that cannot tell the focused application (GNOME before its extension runs, a
    // compositor without IPC) says so, rather than look like a password prompt.
    if (!m_app) return m_platform.focus->available() ? QStringLiteral("protected") : QStringLiteral("unseen");
    if (!m_live) return QStringLiteral("idle");
    return QStringLiteral("tracking");
}

Monitor::Span Monitor::hourOf(int64_t ms) {
    if (m_hour && m_hour->contains(ms)) return *m_hour;
    // Not always an hour long: offsets that change by half an hour make shorter and longer ones.
    const history::HourSpan span = history::hourSpan(history::Date(fromMs(ms)));
    m_hour = Span{span.start, span.end};
    return *m_hour;
}

bool Monitor::sameDay(int64_t aMs, int64_t bMs) {
    // Within one calendar hour is within one day; only otherwise ask the calendar.
    if (hourOf(aMs).contains(bMs)) return true;
    return history::dayKey(history::Date(fromMs(aMs))) == history::dayKey(history::Date(fromMs(bMs)));
}

void Monitor::advance(const std::optional<std::string>& owner) {
    const int64_t nowTick = m_platform.clock->uptimeMs();
    const auto now = m_platform.clock->now();
    const int64_t nowMs = wallMs(now);
    const int64_t previousMs = wallMs(m_previous);
    const bool sameOwner = m_app == owner;
    bool jumped = false;

    const int64_t drift = (nowTick - m_previousTick) - (nowMs - previousMs);
    if (drift > jumpTolerance || drift < -jumpTolerance || m_systemZone != m_zone) {
        settle(false);
        m_zone = m_systemZone;
        m_hour.reset(); // hours may start elsewhere in the new zone
        jumped = true;
    } else if (!m_app) {
        if (!m_testing && m_loaded && !sameDay(previousMs, nowMs)) applyRetention();
    } else {
        const Span hour = hourOf(previousMs);
        if (hour.end <= nowMs) {
            // The hour of the run is over: its active time up to the boundary stays in its row.
            const int64_t boundary = nowTick - (nowMs - hour.end);
            const int64_t w = std::max(m_previousTick, boundary);
            m_counter.tick(w);
            if (!sameDay(previousMs, nowMs)) {
                m_counter.stop(w, owner.has_value());
                if (!m_testing) applyRetention();
            }
            m_counter.setBucket(history::bucketKey(history::Date(now), m_breakdown ? *m_app : std::string()));
        }
    }

    if (m_app && (!owner || *owner != *m_app)) {
        // Another counted application finishes the word; losing the recipient drops it.
        settle(owner.has_value());
    }
    if (owner) m_app = owner;

    if (owner) {
        const std::string& bucket = m_counter.bucket();
        // The bucket's application is the owner (breakdown on), or none.
        const std::string_view app = m_breakdown ? std::string_view(*owner) : std::string_view();
        const bool keep = sameOwner && !jumped && history::BucketKey::hasFiveParts(bucket) &&
                          hourOf(previousMs).contains(nowMs) && history::BucketKey::appOf(bucket) == app;
        if (!keep)
            m_counter.setBucket(history::bucketKey(history::Date(now), m_breakdown ? *owner : std::string()));
        m_counter.tick(nowTick);
    }
    m_previous = now;
    m_previousTick = nowTick;
}

void Monitor::onSession(SessionEvent event) {
    switch (event) {
    case SessionEvent::willSleep:
    case SessionEvent::sessionResigned:
    case SessionEvent::screenLocked:
        suspend(event);
        break;
    case SessionEvent::didWake:
    case SessionEvent::sessionActivated:
    case SessionEvent::screenUnlocked:
        wake(event);
        break;
    }
}

void Monitor::suspend(SessionEvent event) {
    if (event == SessionEvent::willSleep)
        m_asleep = true;
    else if (event == SessionEvent::sessionResigned)
        m_inactive = true;
    else
        m_locked = true;
    settle(false);
}

void Monitor::wake(SessionEvent event) {
    if (event == SessionEvent::didWake)
        m_asleep = false;
    else if (event == SessionEvent::sessionActivated)
        m_inactive = false;
    else
        m_locked = false;
    settle(false);
    refresh();
}

void Monitor::quit() {
    settle(true);
    if (m_history) m_history->drain();
}

void Monitor::retry() {
    assign(m_interrupted, false);
    assign(m_failed, false);
    if (m_loaded)
        flush();
    else
        load();
    refresh();
}

// ---------------------------------------------------------------------------------------------
// Input.

void Monitor::attach() {
    const bool ok = m_platform.input->attach([this](const KeyEvent& event) { handle(event.type, event); });
    if (!ok) {
        assign(m_interrupted, true);
        return;
    }
    m_tap = true;
}

void Monitor::detach() {
    if (m_tap) m_platform.input->detach();
    m_tap = false;
    settle(false);
}

std::optional<std::string> Monitor::recipient(const KeyEvent* event) {
    if (!counting() || m_asleep || m_locked || m_inactive) return std::nullopt;
    if (m_platform.secure->active()) return std::nullopt;
    if (!m_platform.permission->permitted()) return std::nullopt;
    std::optional<FrontApplication> front = m_platform.focus->frontmost();
    if (!front || front->id.empty()) return std::nullopt;
    if (isOwnApplication(*front, m_platform.ownPid)) return std::nullopt;
    if (std::find(m_excluded.begin(), m_excluded.end(), front->id) != m_excluded.end()) return std::nullopt;
    if (m_testing && !m_platform.editor->matches(front->id)) return std::nullopt;
    if (event) {
        if (event->sourceState == -1 && !m_allowSynthetic) return std::nullopt;
        if (event->targetPid > 0 && event->targetPid != front->pid) return std::nullopt;
    }
    return std::move(front->id);
}

void Monitor::handle(uint32_t type, const KeyEvent& event) {
    if (type == event_type::disabledByTimeout || type == event_type::disabledByUserInput) {
        // Not re-attached by itself: the user's retry clears this.
        assign(m_interrupted, true);
        detach();
        return;
    }
    const std::optional<std::string> owner = recipient(&event);
    advance(owner);
    if (!owner) return;
    switch (type) {
    case event_type::leftMouseDown:
    case event_type::rightMouseDown:
        m_counter.close();
        return;
    case event_type::keyDown:
        if (event.autorepeat) return;
        m_counter.press(translate(event), m_platform.clock->uptimeMs());
        return;
    case event_type::flagsChanged:
        if (event.keyCode != key_code::capsLock) {
            const std::optional<uint64_t> bit = modifierFlag(event.keyCode);
            if (!bit) return;
            if (!(event.flags & *bit)) {
                m_held.erase(event.keyCode);
                return;
            }
            // A second flags change for a key already down is no new press.
            if (!m_held.insert(event.keyCode).second) return;
        }
        m_counter.press(glide::Press::modifier(), m_platform.clock->uptimeMs());
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The user's actions.

void Monitor::requestAccess() {
    // An interface-only launch asks the system for nothing.
    if (m_preview) return;
    if (!m_platform.permission->permitted()) {
        // Only a refusal shows the help page; while the system asks, nothing else opens.
        if (m_platform.permission->request() == AccessRequest::refused) m_platform.permission->openHelp();
    }
    if (!m_started && !m_testing && m_loaded) {
        flush();
        m_counter.reset();
        assign(m_testing, true);
    }
    refresh();
}

void Monitor::start() {
    if (!ready()) return;
    detach();
    assign(m_testing, false);
    assign(m_sample, glide::Stats());
    // The history comes back; the test's counts go.
    m_counter.reset();
    assign(m_started, true);
    store(keyStarted, true);
    assign(m_paused, false);
    store(keyPaused, false);
    refresh();
}

void Monitor::cancelTest() {
    if (!m_testing) return;
    detach();
    assign(m_testing, false);
    m_counter.reset();
    assign(m_sample, glide::Stats());
}

void Monitor::setPaused(bool paused) {
    assign(m_paused, paused);
    store(keyPaused, paused);
    if (paused) detach();
    refresh();
}

void Monitor::wipe() {
    if (!m_preview && m_settings) m_settings->remove(glide::TrainingLog::key);
    assign(m_paused, true);
    store(keyPaused, true);
    detach();
    refresh();
    m_counter.reset();
    m_rows = std::make_shared<glide::Rows>();
    m_counter.replaced(false);
    ++m_rowsRevision;
    notify();
    assign(m_sample, glide::Stats());
    if (!m_loaded) m_wipePending = true;
    flush();
}

void Monitor::setBreakdown(bool on) {
    settle(false);
    assign(m_breakdown, on);
    store(keyApps, on);
    if (!on) {
        // settle() published what was counted: the rows are whole.
        replaceHistory(history::withoutApps(*m_rows));
        flush();
    }
}

void Monitor::setExclusions(QStringList list) {
    settle(false);
    std::sort(list.begin(), list.end());
    m_excluded.clear();
    for (const QString& id : list) m_excluded.push_back(id.toStdString());
    assign(m_exclusions, list);
    store(keyExclude, m_exclusions);
    refresh();
}

void Monitor::chooseExclusions() {
    std::optional<std::vector<std::string>> chosen = m_platform.picker->choose();
    if (!chosen) return;
    QStringList all = m_exclusions;
    for (const std::string& id : *chosen) {
        if (id.empty()) continue;
        const QString q = QString::fromStdString(id);
        if (!all.contains(q)) all << q;
    }
    setExclusions(all);
}

void Monitor::setLogin(bool on) {
    if (m_preview) return;
    const bool ok = on ? m_platform.login->enable() : m_platform.login->disable();
    if (!ok) {
        assign(m_loginError, true);
        return;
    }
    assign(m_login, m_platform.login->enabled());
    // A registration that waits for the user's approval shows as an error.
    assign(m_loginError, on != m_login);
}

void Monitor::openLoginSettings() {
    m_platform.login->openSettings();
}

} // namespace keyglide
