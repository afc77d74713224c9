#include "device_sync.h"

#include "platform/settings.h"
#include "platform/settings_keys.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace keyglide {

namespace {

// The folder's own changes and those of the files in it that a sync tool or a writer makes: a new
// name (a rename into place), a file written and closed, one removed, a changed stamp.
constexpr uint32_t folderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr int settleMs = 250;

std::filesystem::path pathOf(const QString& folder) {
    return std::filesystem::path(folder.toStdString());
}

} // namespace

DeviceSync::DeviceSync(Settings& settings, QObject* parent, int writeInterval)
    : QObject(parent), m_settings(settings), m_files(std::string()) {
    m_enabled = m_settings.boolean(settings_keys::syncOn);
    m_all = m_settings.boolean(settings_keys::syncAll);
    m_folder = m_settings.value(settings_keys::syncFolder).toString();
    m_name = m_settings.value(settings_keys::syncName).toString();
    if (m_name.trimmed().isEmpty()) m_name = QSysInfo::machineHostName();

    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &DeviceSync::scan);
    m_writeTimer.setInterval(writeInterval);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { write(false); });
    restart();
}

DeviceSync::~DeviceSync() {
    unwatch();
    m_queue.drain();
}

void DeviceSync::setEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    m_settings.setValue(settings_keys::syncOn, on);
    restart();
}

void DeviceSync::setFolder(const QString& folder) {
    if (folder == m_folder) return;
    m_folder = folder;
    m_settings.setValue(settings_keys::syncFolder, folder);
    restart();
}

void DeviceSync::setName(const QString& name) {
    QString cleaned = name.simplified();
    if (cleaned.isEmpty()) cleaned = QSysInfo::machineHostName();
    if (cleaned == m_name) return;
    m_name = cleaned;
    m_settings.setValue(settings_keys::syncName, name.simplified());
    // The name is part of the file.
    m_writtenRevision.reset();
    write(false);
    emit changed();
}

void DeviceSync::setAll(bool all) {
    if (all == m_all) return;
    m_all = all;
    m_settings.setValue(settings_keys::syncAll, all);
    emit changed();
}

void DeviceSync::setLocal(std::shared_ptr<const glide::Rows> rows, uint64_t revision,
                          std::optional<std::vector<std::string>> changed) {
    if (!rows) return;
    // A new map, or changes not told: the sum compares every row the next time.
    if (!changed || !m_hasLocal) {
        m_unsummed.reset();
        m_summedRevision.reset();
    } else if (m_summedRevision && m_unsummed) {
        m_unsummed->insert(m_unsummed->end(), changed->begin(), changed->end());
        std::sort(m_unsummed->begin(), m_unsummed->end());
        m_unsummed->erase(std::unique(m_unsummed->begin(), m_unsummed->end()), m_unsummed->end());
        if (m_unsummed->size() > 4096) {
            m_unsummed.reset();
            m_summedRevision.reset();
        }
    }
    const bool first = !m_hasLocal;
    m_hasLocal = true;
    m_local = std::move(rows);
    m_localRevision = revision;
    // The first rows after the history was read: the folder learns of them at once.
    if (first) write(false);
}

std::shared_ptr<const glide::Rows> DeviceSync::local() const {
    if (auto rows = m_local.lock()) return rows;
    static const auto none = std::make_shared<const glide::Rows>();
    return none;
}

std::shared_ptr<const glide::Rows> DeviceSync::shownRows() {
    const std::shared_ptr<const glide::Rows> rows = local();
    std::shared_ptr<const glide::Rows> shown = rows;
    if (all()) {
        // The local rows are walked for their changes only when they changed.
        if (m_summedRevision != m_localRevision) {
            shown = m_summedRevision && m_unsummed ? m_sum.sum(*rows, *m_unsummed) : m_sum.sum(*rows);
            m_summedRevision = m_localRevision;
            m_unsummed.emplace();
        } else {
            shown = m_sum.current();
        }
    }
    const uint64_t source = all() ? m_sum.revision() : m_localRevision;
    if (shown.get() != m_shownMap || source != m_shownSource || all() != m_shownAll) {
        m_shownMap = shown.get();
        m_shownSource = source;
        m_shownAll = all();
        ++m_shownRevision;
    }
    return shown;
}

uint64_t DeviceSync::shownRevision() {
    // The sum follows the local rows only when asked for: compute it now to know.
    shownRows();
    return m_shownRevision;
}

void DeviceSync::finish() {
    m_writeTimer.stop();
    write(true);
}

void DeviceSync::removeOwn() {
    // Written is what the file now says: nothing is written again until the rows change.
    m_writtenRevision = m_localRevision;
    if (!active()) return;
    const std::filesystem::path folder = pathOf(m_folder);
    const std::string device = m_device.toStdString();
    m_queue.async([folder, device] {
        try {
            history::removeDevice(folder, device);
        } catch (...) {
            // A folder that is gone has no file to remove.
        }
    });
    m_queue.drain();
}

void DeviceSync::restart() {
    // The id is made the first time combining is on, and kept from then on.
    if (active() && m_device.isEmpty()) {
        const QString stored = m_settings.value(settings_keys::syncDevice).toString();
        const QUuid id(stored);
        m_device = !id.isNull() && stored == id.toString(QUuid::WithoutBraces)
                       ? stored
                       : QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (m_device != stored) m_settings.setValue(settings_keys::syncDevice, m_device);
    }
    ++m_generation;
    unwatch();
    m_files.clear(m_sum);
    m_files = history::DeviceFolder(m_device.toStdString());
    m_entries.clear();
    m_writeFailed = false;
    m_writeTimer.stop();
    if (active()) {
        watch();
        m_writtenRevision.reset();
        write(false);
        m_writeTimer.start();
        scan();
    }
    emit changed();
}

void DeviceSync::watch() {
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) return;
    if (::inotify_add_watch(m_inotify, m_folder.toLocal8Bit().constData(), folderEvents | IN_ONLYDIR) < 0) {
        // A folder that does not exist (yet): the scan says so; the next restart watches again.
        ::close(m_inotify);
        m_inotify = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceSync::onEvents);
}

void DeviceSync::unwatch() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_inotify >= 0) ::close(m_inotify);
    m_inotify = -1;
}

void DeviceSync::onEvents() {
    alignas(inotify_event) char buffer[4096];
    bool gone = false;
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) gone = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (gone) {
        // The folder itself went: its devices go from the sum, the local rows stay.
        unwatch();
        scan();
        return;
    }
    m_settle.start();
}

void DeviceSync::scan() {
    if (!active()) return;
    // One scan at a time; events meanwhile ask for one more afterwards.
    if (m_scanning) {
        m_scanAgain = true;
        return;
    }
    m_scanning = true;
    const uint64_t generation = m_generation;
    m_queue.async([this, generation, folder = pathOf(m_folder), known = m_files.known(),
                   own = history::deviceFileName(m_device.toStdString())] {
        auto scanned = std::make_shared<history::FolderScan>(history::scanFolder(folder, known, own));
        QMetaObject::invokeMethod(
            this,
            [this, generation, scanned] {
                m_scanning = false;
                if (generation != m_generation) {
                    scan();
                    return;
                }
                const uint64_t before = m_sum.revision();
                const bool listed = m_files.apply(std::move(*scanned), m_sum);
                if (listed) m_entries = m_files.entries();
                if (m_scanAgain) {
                    m_scanAgain = false;
                    m_settle.start();
                }
                if (listed || m_sum.revision() != before) emit changed();
            },
            Qt::QueuedConnection);
    });
}

void DeviceSync::write(bool wait) {
    if (!active() || !m_hasLocal) return;
    if (m_writtenRevision == m_localRevision) {
        if (wait) m_queue.drain();
        return;
    }
    m_writtenRevision = m_localRevision;
    history::DeviceFile file;
    file.device = m_device.toStdString();
    file.name = m_name.toStdString();
    file.written = QDateTime::currentMSecsSinceEpoch();
    // Copied here: the monitor changes its rows in place on this thread.
    file.rows = *local();
    m_queue.async([this, folder = pathOf(m_folder), file = std::move(file)] {
        bool ok = true;
        try {
            history::writeDevice(folder, file);
        } catch (...) {
            ok = false;
        }
        QMetaObject::invokeMethod(
            this, [this, ok] { wrote(ok); }, Qt::QueuedConnection);
    });
    if (wait) m_queue.drain();
}

void DeviceSync::wrote(bool ok) {
    // A failed write is tried again at the next turn of the timer.
    if (!ok) m_writtenRevision.reset();
    if (ok == !m_writeFailed) return;
    m_writeFailed = !ok;
    emit changed();
}

} // namespace keyglide
