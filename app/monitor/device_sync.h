#pragma once

// Combining this computer with the person's other computers through a folder that they already
// sync: this computer writes only its own file there (every few minutes when its rows changed, and
// on quit), reads the others' files when inotify says the folder changed and a file's stamp is new,
// and adds them to its own rows for the views that show "all computers". The local history stays
// as it is whatever happens in the folder.

#include "history/device_folder.h"
#include "history/device_sum.h"
#include "history/serial_queue.h"

#include <glide/counter.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace keyglide {

class Settings;

class DeviceSync : public QObject {
    Q_OBJECT
public:
    // How often at most this computer's file is written while its rows change.
    static constexpr int writeIntervalMs = 3 * 60 * 1000;

    explicit DeviceSync(Settings& settings, QObject* parent = nullptr, int writeInterval = writeIntervalMs);
    // Waits for the file jobs already queued; the owner writes the last file by finish().
    ~DeviceSync() override;

    // The settings: on or off, the folder, this computer's name and its id (made once).
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    const QString& folder() const { return m_folder; }
    void setFolder(const QString& folder);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& deviceId() const { return m_device; }
    // Whether the dashboard shows all computers; never while combining is off.
    bool all() const { return m_enabled && m_all; }
    void setAll(bool all);

    // The monitor's rows, as it publishes them (only once the history is loaded: before that an
    // empty map would replace the file the other computers read).
    // `changed`: the keys of the rows that changed since the last call, or none when any may have.
    void setLocal(std::shared_ptr<const glide::Rows> rows, uint64_t revision,
                  std::optional<std::vector<std::string>> changed = std::nullopt);
    // The rows the reports show: this computer's, or with all() every computer's added to them.
    std::shared_ptr<const glide::Rows> shownRows();
    uint64_t shownRevision();

    // Writes this computer's file now when its rows changed since the last one, and waits for it.
    void finish();
    // After a wipe: this computer's file goes from the folder; the others' stay.
    void removeOwn();
    // Waits for queued reads and writes (tests).
    void drain() { m_queue.drain(); }

    // The folder's files as last read, and whether the folder could be read and written.
    const std::vector<history::FolderEntry>& entries() const { return m_entries; }
    bool folderReadable() const { return m_files.readable(); }
    bool writeFailed() const { return m_writeFailed; }
    // The other computers summed now.
    size_t devices() const { return m_sum.devices(); }

signals:
    // Anything shown changed: the settings, the list of files, the summed rows.
    void changed();

private:
    bool active() const { return m_enabled && !m_folder.isEmpty(); }
    void restart();
    void watch();
    void unwatch();
    void onEvents();
    void scan();
    void write(bool wait);
    void wrote(bool ok);

    Settings& m_settings;
    bool m_enabled = false;
    bool m_all = false;
    QString m_folder;
    QString m_name;
    QString m_device;

    // The monitor's rows, not held: a holder here would make the monitor copy its whole map at the
    // next change, as it does while anyone else reads them.
    std::weak_ptr<const glide::Rows> m_local;
    std::shared_ptr<const glide::Rows> local() const;
    uint64_t m_localRevision = 0;
    bool m_hasLocal = false;
    std::optional<uint64_t> m_summedRevision; // the local rows' revision that the sum holds
    // The local rows changed since the sum took them in: these keys, or any when none.
    std::optional<std::vector<std::string>> m_unsummed;
    std::optional<uint64_t> m_writtenRevision;
    bool m_writeFailed = false;

    history::DeviceSum m_sum;
    history::DeviceFolder m_files;
    std::vector<history::FolderEntry> m_entries;
    uint64_t m_generation = 0; // a scan of an older folder or setting is dropped
    bool m_scanning = false;
    bool m_scanAgain = false;

    // What shownRows() gave last, so that its revision grows only when it changed.
    const glide::Rows* m_shownMap = nullptr;
    uint64_t m_shownSource = 0;
    bool m_shownAll = false;
    uint64_t m_shownRevision = 0;

    int m_inotify = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_settle; // gathers a burst of folder events into one scan
    QTimer m_writeTimer;
    // Last, so that its jobs finish before the rest goes.
    history::SerialQueue m_queue{"local.devices"};
};

} // namespace keyglide
