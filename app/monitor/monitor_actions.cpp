// What the user does to the monitor: the setup test, pausing, erasing, the breakdown by
// application, the excluded applications and the start at login.

#include "monitor.h"

#include "device_sync.h"

#include "platform/settings_keys.h"

#include "history/calendar.h"

#include <glide/training_log.h>

#include <algorithm>

namespace keyglide {

void Monitor::requestAccess() {
    // An interface-only launch asks the system for nothing.
    if (m_preview) return;
    if (!m_platform.permission->permitted()) {
        // Only a refusal shows the help page; while the system asks, nothing else opens.
        if (m_platform.permission->request() == AccessRequest::refused) m_platform.permission->openHelp();
    }
    if (!m_state.started && !m_state.testing && m_loaded) {
        flush();
        m_counter.reset();
        assign(m_state.testing, true);
    }
    refresh();
}

void Monitor::start() {
    if (!ready()) return;
    detach();
    assign(m_state.testing, false);
    assign(m_state.sample, glide::Stats());
    // The history comes back; the test's counts go.
    m_counter.reset();
    assign(m_state.started, true);
    store(settings_keys::started, true);
    assign(m_state.paused, false);
    store(settings_keys::paused, false);
    refresh();
}

void Monitor::cancelTest() {
    if (!m_state.testing) return;
    detach();
    assign(m_state.testing, false);
    m_counter.reset();
    assign(m_state.sample, glide::Stats());
}

void Monitor::setPaused(bool paused) {
    assign(m_state.paused, paused);
    store(settings_keys::paused, paused);
    if (paused) detach();
    refresh();
}

void Monitor::wipe() {
    if (!m_preview && m_settings) m_settings->remove(glide::TrainingLog::key);
    assign(m_state.paused, true);
    store(settings_keys::paused, true);
    detach();
    refresh();
    m_counter.reset();
    m_rows = std::make_shared<glide::Rows>();
    m_counter.replaced(false);
    ++m_rowsRevision;
    // This computer's file in the synced folder goes too; the other computers' files stay.
    if (m_devices) {
        feedDevices();
        m_devices->removeOwn();
    }
    notify();
    assign(m_state.sample, glide::Stats());
    if (!m_loaded) m_wipePending = true;
    flush();
}

size_t Monitor::removeRows(const std::function<bool(std::string_view)>& gone) {
    // Rows that could not be loaded cannot be erased: the database keeps them until they can.
    if (!m_loaded || m_preview) return 0;
    // What was counted is published first, so that it goes with its row; the word being typed is
    // not finished into a row that is going.
    settle(false);
    size_t count = 0;
    if (m_state.testing) {
        glide::Rows rows = *m_rows;
        count = std::erase_if(rows, [&](const auto& row) { return gone(row.first); });
        replaceHistory(std::move(rows));
    } else {
        count = m_counter.drop(*m_rows, gone);
        publishRows();
    }
    flush();
    return count;
}

size_t Monitor::removeDay(const std::string& day) {
    return removeRows([&](std::string_view key) { return history::BucketKey::dayOf(key) == day; });
}

size_t Monitor::removeApp(const std::string& app) {
    if (app.empty()) return 0;
    return removeRows([&](std::string_view key) { return history::BucketKey::appOf(key) == app; });
}

void Monitor::setBreakdown(bool on) {
    settle(false);
    assign(m_state.breakdown, on);
    store(settings_keys::apps, on);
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
    assign(m_state.exclusions, list);
    store(settings_keys::exclude, m_state.exclusions);
    refresh();
}

void Monitor::chooseExclusions() {
    std::optional<std::vector<std::string>> chosen = m_platform.picker->choose();
    if (!chosen) return;
    QStringList all = m_state.exclusions;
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
        assign(m_state.loginError, true);
        return;
    }
    assign(m_state.login, m_platform.login->enabled());
    // A registration that waits for the user's approval shows as an error.
    assign(m_state.loginError, on != m_state.login);
}

void Monitor::openLoginSettings() {
    m_platform.login->openSettings();
}

} // namespace keyglide
