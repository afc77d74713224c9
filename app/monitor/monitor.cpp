// The monitor's state: what it is made with, what it publishes and what it derives from that.

#include "monitor.h"

#include "platform/settings_keys.h"

#include "device_sync.h"
#include "history/calendar.h"
#include "history/day_total.h"
#include "history/history.h"

#include <QCoreApplication>

#include <stdexcept>

namespace keyglide {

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
    m_state.login = p.login->enabled();
    if (m_preview) return;
    if (!m_settings) throw std::invalid_argument("Monitor needs the settings store");

    if (std::optional<QStringList> list = m_settings->texts(settings_keys::exclude)) {
        m_state.exclusions = *list;
        for (const QString& id : m_state.exclusions) m_excluded.push_back(id.toStdString());
    }
    m_state.retention = m_settings->integer(settings_keys::retain);
    if (m_state.retention != 7 && m_state.retention != 30 && m_state.retention != 90) m_state.retention = 90;
    m_state.breakdown = m_settings->boolean(settings_keys::apps);
    m_state.started = m_settings->boolean(settings_keys::started);
    m_state.paused = m_state.started && m_settings->boolean(settings_keys::paused);

    m_history = std::make_unique<history::History>();
    m_devices = std::make_unique<DeviceSync>(*m_settings);
    connect(m_devices.get(), &DeviceSync::changed, this, &Monitor::notify);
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
    if (attached()) m_platform.input->detach();
    // Finish the queued saves while this object can still take their failure reports.
    m_history.reset();
    m_devices.reset();
}

bool Monitor::previewRequested(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("-previewOnly"));
}

bool Monitor::syntheticRequested(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("-allowSynthetic"));
}

void Monitor::setSyntheticAllowed(bool allowed) {
    assign(m_state.syntheticAllowed, allowed);
}

std::unique_ptr<Monitor> Monitor::forLaunch(const Platform& platform, Settings* settings,
                                            const QStringList& arguments) {
    auto monitor = std::make_unique<Monitor>(platform, settings, previewRequested(arguments));
    monitor->setSyntheticAllowed(syntheticRequested(arguments));
    return monitor;
}

void Monitor::setPage(DashboardPage page) {
    assign(m_state.page, page);
}

void Monitor::setDemo(bool demo) {
    assign(m_state.demo, demo);
}

void Monitor::setRetention(int64_t days) {
    if (days != 7 && days != 30 && days != 90) days = 90;
    assign(m_state.retention, days);
    store(settings_keys::retain, QVariant(static_cast<qint64>(days)));
}

void Monitor::notify() {
    if (m_updatePending) return;
    m_updatePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updatePending = false;
            feedDevices();
            emit updated();
        },
        Qt::QueuedConnection);
}

void Monitor::feedDevices() {
    if (!m_devices || !m_loaded || m_state.failed) return;
    TrackedCounter::Unsaved changed = m_counter.takeChanged();
    m_devices->setLocal(m_rows, m_rowsRevision,
                        changed.all ? std::nullopt : std::optional(std::move(changed.keys)));
}

std::shared_ptr<const glide::Rows> Monitor::shownRows() {
    if (!m_devices) return m_rows;
    feedDevices();
    return m_devices->shownRows();
}

uint64_t Monitor::shownRevision() {
    if (!m_devices) return m_rowsRevision;
    feedDevices();
    return m_devices->shownRevision();
}

const glide::Stats& Monitor::today() {
    const int64_t now =
        std::chrono::floor<std::chrono::milliseconds>(m_platform.clock->now().time_since_epoch()).count();
    if (m_today && m_today->revision == m_rowsRevision && m_today->hour.contains(now) &&
        m_today->zone == m_zone)
        return m_today->sum;
    const history::Date date{
        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(now))};
    const history::HourSpan hour = history::hourSpan(date);
    m_today =
        Today{m_rowsRevision, m_zone, Span{hour.start, hour.end}, todayTotal(*m_rows, history::dayKey(date))};
    return m_today->sum;
}

bool Monitor::counting() const {
    return !m_preview && !m_state.demo && !m_state.failed && !m_state.paused &&
           (m_state.started || m_state.testing) && !m_state.interrupted;
}

bool Monitor::ready() const {
    return m_state.authorized && attached() && m_state.testing && !m_state.interrupted;
}

InputError Monitor::inputError() const {
    if (m_platform.input && m_platform.input->error() != InputError::none) return m_platform.input->error();
    return m_platform.permission ? m_platform.permission->error() : InputError::none;
}

glide::Rows Monitor::counterRows() const {
    return m_state.testing ? m_counter.pending() : m_counter.rowsOver(*m_rows);
}

glide::Stats Monitor::counterTotal() const {
    glide::Stats total = m_counter.pendingTotal();
    if (!m_state.testing)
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

QString Monitor::statusWord() const {
    if (m_state.failed) return QStringLiteral("error");
    if (m_state.interrupted) return QStringLiteral("interrupted");
    if (m_state.paused) return QStringLiteral("paused");
    if (!m_state.authorized || !m_state.started) return QStringLiteral("setup");
    // A desktop that cannot tell the focused application (GNOME before its extension runs, a
    // compositor without IPC) says so, rather than look like a password prompt.
    if (!m_app) return m_platform.focus->available() ? QStringLiteral("protected") : QStringLiteral("unseen");
    if (!m_state.live) return QStringLiteral("idle");
    return QStringLiteral("tracking");
}

} // namespace keyglide
