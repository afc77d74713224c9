// The monitor's clock and session: the one-second refresh, the hours and days the counts are filed
// under, jumps of the system time or zone, sleep, lock and session switches.

#include "monitor.h"

#include "device_sync.h"

#include "history/calendar.h"
#include "history/history.h"

#include <algorithm>

namespace keyglide {
namespace {

constexpr int64_t jumpTolerance = 1500;

int64_t wallMs(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::chrono::sys_time<std::chrono::milliseconds> fromMs(int64_t ms) {
    return std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
}

} // namespace

void Monitor::settle(bool finish) {
    m_counter.stop(m_platform.clock->uptimeMs(), finish);
    m_held.clear();
    m_app.reset();
    assign(m_state.live, std::optional<int64_t>());
    flush();
}

void Monitor::refresh() {
    if (m_preview) return;
    // What the views read besides the published properties: a change of these reaches them too.
    const bool wasAttached = attached();
    const InputError error = inputError();
    change(m_state.authorized, m_platform.permission->permitted());
    if (attached() && !m_platform.input->isEnabled() && m_state.authorized && counting()) {
        assign(m_state.interrupted, true);
        detach();
    }
    if (counting() && m_state.authorized && !attached()) attach();
    if ((!counting() || !m_state.authorized) && attached()) detach();
    // The zone is asked here, once a second, and not at the clock step of every key event: on a
    // desktop it is the /etc/localtime link, which the system zone reads only when it changed.
    m_systemZone = m_platform.zone->current();
    advance(recipient(nullptr));
    if (m_state.testing) {
        change(m_state.sample, m_counter.pendingTotal());
    } else {
        publishRows(false);
        if (m_platform.clock->uptimeMs() >= m_nextFlush && !m_state.failed) flush();
    }
    change(m_state.live, m_counter.live());
    change(m_state.status, statusWord());
    if (attached() != wasAttached || inputError() != error) notify();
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
        if (!m_state.testing && m_loaded && !sameDay(previousMs, nowMs)) applyRetention();
    } else {
        const Span hour = hourOf(previousMs);
        if (hour.end <= nowMs) {
            // The hour of the run is over: its active time up to the boundary stays in its row.
            const int64_t boundary = nowTick - (nowMs - hour.end);
            const int64_t w = std::max(m_previousTick, boundary);
            m_counter.tick(w);
            if (!sameDay(previousMs, nowMs)) {
                m_counter.stop(w, owner.has_value());
                if (!m_state.testing) applyRetention();
            }
            m_counter.setBucket(
                history::bucketKey(history::Date(now), m_state.breakdown ? *m_app : std::string()));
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
        const std::string_view app = m_state.breakdown ? std::string_view(*owner) : std::string_view();
        const bool keep = sameOwner && !jumped && history::BucketKey::hasFiveParts(bucket) &&
                          hourOf(previousMs).contains(nowMs) && history::BucketKey::appOf(bucket) == app;
        if (!keep)
            m_counter.setBucket(
                history::bucketKey(history::Date(now), m_state.breakdown ? *owner : std::string()));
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
    // The other computers see what was counted up to the end.
    if (m_devices) {
        feedDevices();
        m_devices->finish();
    }
}

void Monitor::retry() {
    assign(m_state.interrupted, false);
    assign(m_state.failed, false);
    if (m_loaded)
        flush();
    else
        load();
    refresh();
}

} // namespace keyglide
