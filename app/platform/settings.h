#pragma once

#include "settings_keys.h"

#include <glide/defaults.h>

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace keyglide {

// The user's settings: $XDG_CONFIG_HOME/Keyglide/Keyglide.conf, readable by the user only. Every
// value reads back with the type it was written with (Boolean, integer, text, list of text, bytes,
// date), which QSettings' own file formats do not keep. One instance is shared by everything that
// binds to a key, so that changed() reaches them all. The keys are named in settings_keys.h.
class Settings : public QObject, public glide::Defaults {
    Q_OBJECT
public:
    // The standard file, found from the environment now. Nothing is created before the first write.
    explicit Settings(QObject* parent = nullptr);
    explicit Settings(const QString& fileName, QObject* parent = nullptr);
    ~Settings() override;

    static QString standardFileName();
    QString fileName() const;

    bool contains(const QString& key) const;
    // Invalid when the key is missing. Integers come back as qint64, dates as UTC QDateTime.
    QVariant value(const QString& key) const;
    // Writes through to the file at once. Integers of every width are stored as 64-bit. Only what
    // reads back as written is taken: Booleans, integers, text, lists of text, bytes and dates of
    // years 1 to 9999, within size limits; anything else is refused (false) and nothing changes.
    bool setValue(const QString& key, const QVariant& value);
    void removeKey(const QString& key);

    // Typed readers: the fallback when the key is missing or holds another type.
    bool boolean(const QString& key, bool fallback = false) const;
    int64_t integer(const QString& key, int64_t fallback = 0) const;
    std::optional<QStringList> texts(const QString& key) const;

    // Bytes under a text key, for the core's stored values.
    std::optional<std::string> data(std::string_view key) const override;
    void setData(std::string_view key, std::string bytes) override;
    void remove(std::string_view key) override;

    // False when the file could not be read or written, or is not the user's own (a symbolic link,
    // another user's file or folder).
    bool healthy() const;

signals:
    void changed(const QString& key);

private:
    void write();

    QSettings m_settings;
    bool m_refused = false; // the folder or file is not plainly the user's: nothing is written
};

} // namespace keyglide
