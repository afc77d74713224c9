#include "settings.h"

#include "xdg/private_folder.h"
#include "xdg/xdg_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyglide {
namespace {

// What a value may hold. The settings are small (the largest is the training log, a few KiB); a
// file that claims more was not written by us, and is refused rather than held in memory.
constexpr qsizetype maxText = 64 * 1024;    // characters of one text
constexpr qsizetype maxTexts = 4096;        // entries of a list of text
constexpr qsizetype maxBytes = 1024 * 1024; // bytes of one value
constexpr qint64 maxFile = 8 * 1024 * 1024; // the whole file

// Dates are written in ISO 8601, which has four-digit years only: outside them Qt writes "".
bool storableDate(const QDateTime& date) {
    return date.isValid() && date.date().year() >= 1 && date.date().year() <= 9999;
}

// The form a date is kept and written in: UTC, or, where the UTC time leaves the four-digit years
// (the last hours of 9999 behind UTC, the first of year 1 ahead of it), the time at its own offset.
// Whatever is read in one of these forms is written back in it.
std::optional<QDateTime> keptDate(const QDateTime& date) {
    if (!date.isValid()) return std::nullopt;
    const QDateTime utc = date.toUTC();
    if (storableDate(utc)) return utc;
    const QDateTime offset = date.toOffsetFromUtc(date.offsetFromUtc());
    if (storableDate(offset)) return offset;
    return std::nullopt;
}

bool storableTexts(const QStringList& list) {
    if (list.size() > maxTexts) return false;
    for (const QString& item : list)
        if (item.size() > maxText) return false;
    return true;
}

// Each value is stored as [type, value] in a JSON object, so that a Boolean does not come back
// as the text "true" and an integer as "90". The types are the ones the settings use; a value of
// any other type is refused, so that whatever is stored reads back as it was written.
std::optional<QJsonValue> encode(const QVariant& value) {
    auto pair = [](const char* type, QJsonValue v) { return QJsonArray{QString::fromLatin1(type), v}; };
    switch (value.typeId()) {
    case QMetaType::Bool:
        return pair("bool", value.toBool());
    case QMetaType::LongLong:
        // As text: a JSON number is a double and loses 64-bit integers.
        return pair("int", QString::number(value.toLongLong()));
    case QMetaType::QString:
        if (value.toString().size() > maxText) return std::nullopt;
        return pair("text", value.toString());
    case QMetaType::QStringList:
        if (!storableTexts(value.toStringList())) return std::nullopt;
        return pair("texts", QJsonArray::fromStringList(value.toStringList()));
    case QMetaType::QByteArray:
        if (value.toByteArray().size() > maxBytes) return std::nullopt;
        return pair("bytes", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        if (const std::optional<QDateTime> date = keptDate(value.toDateTime()))
            return pair("date", date->toString(Qt::ISODateWithMs));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Integers of every width become 64-bit and dates UTC (or kept at their offset), as they read
// back; nullopt for a value that could not be stored.
std::optional<QVariant> storable(const QVariant& value) {
    QVariant stored = value;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        stored = QVariant(value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Beyond the signed range it would come back negative.
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        stored = QVariant(value.toLongLong());
        break;
    case QMetaType::QDateTime:
        if (const std::optional<QDateTime> date = keptDate(value.toDateTime())) stored = QVariant(*date);
        break;
    default:
        break;
    }
    if (!encode(stored)) return std::nullopt;
    return stored;
}

std::optional<QVariant> decode(const QJsonValue& stored) {
    const QJsonArray pair = stored.toArray();
    if (pair.size() != 2 || !pair[0].isString()) return std::nullopt;
    const QString type = pair[0].toString();
    const QJsonValue v = pair[1];
    if (type == u"bool" && v.isBool()) return QVariant(v.toBool());
    if (type == u"int" && v.isString()) {
        bool ok = false;
        qint64 n = v.toString().toLongLong(&ok);
        if (ok) return QVariant(n);
    }
    if (type == u"text" && v.isString() && v.toString().size() <= maxText) return QVariant(v.toString());
    if (type == u"texts" && v.isArray()) {
        const QJsonArray array = v.toArray();
        if (array.size() > maxTexts) return std::nullopt;
        QStringList list;
        for (const QJsonValue& item : array) {
            if (!item.isString() || item.toString().size() > maxText) return std::nullopt;
            list << item.toString();
        }
        return QVariant(list);
    }
    if (type == u"bytes" && v.isString()) {
        const auto bytes =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes && bytes.decoded.size() <= maxBytes) return QVariant(bytes.decoded);
    }
    if (type == u"date" && v.isString()) {
        const QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (const std::optional<QDateTime> kept = keptDate(date)) return QVariant(*kept);
    }
    return std::nullopt;
}

// The user's own regular file: one that another user owns (through a link, or a folder that is
// a link) is not taken for the user's settings.
bool ownFile(int fd) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// The folder only its user can enter (made when missing), and the file (made when `create`) only
// its user can read. False when either is a symbolic link or belongs to someone else: nothing is
// written there then.
bool ownPlace(const QString& fileName, bool create) {
    const QFileInfo info(fileName);
    const xdg::PrivateFolder folder =
        xdg::makePrivateFolder(QFile::encodeName(info.absolutePath()).toStdString());
    if (!folder) return false;
    const int file = ::openat(folder.fd, QFile::encodeName(info.fileName()).constData(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (file < 0) return !create && errno == ENOENT;
    const bool own = ownFile(file) && ::fchmod(file, 0600) == 0;
    ::close(file);
    return own;
}

bool readTyped(QIODevice& device, QSettings::SettingsMap& map) {
    if (auto* file = qobject_cast<QFile*>(&device); file && !ownFile(file->handle())) return false;
    if (device.size() > maxFile) return false;
    const QByteArray bytes = device.read(maxFile + 1);
    if (bytes.size() > maxFile) return false;
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value of a type this version does not know is left out rather than misread.
        if (std::optional<QVariant> value = decode(it.value())) map.insert(it.key(), *value);
    }
    return true;
}

bool writeTyped(QIODevice& device, const QSettings::SettingsMap& map) {
    // QSettings also writes by itself (from its destructor, from the event loop): check here too.
    if (auto* file = qobject_cast<QFileDevice*>(&device); file && !ownPlace(file->fileName(), false))
        return false;
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (std::optional<QJsonValue> value = encode(it.value())) object.insert(it.key(), *value);
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format typedFormat() {
    static const QSettings::Format format = QSettings::registerFormat("conf", readTyped, writeTyped);
    return format;
}

} // namespace

Settings::Settings(QObject* parent) : Settings(standardFileName(), parent) {}

Settings::Settings(const QString& fileName, QObject* parent)
    : QObject(parent), m_settings(fileName, typedFormat()) {}

Settings::~Settings() = default;

QString Settings::standardFileName() {
    // Without a home folder, Qt's idea of one (the root folder) as before.
    const QString base =
        QString::fromStdString(xdg::configHome().value_or(QDir::homePath().toStdString() + "/.config"));
    return base + QStringLiteral("/Keyglide/Keyglide.conf");
}

QString Settings::fileName() const {
    return m_settings.fileName();
}

bool Settings::contains(const QString& key) const {
    return m_settings.contains(key);
}

QVariant Settings::value(const QString& key) const {
    return m_settings.value(key);
}

bool Settings::setValue(const QString& key, const QVariant& value) {
    const std::optional<QVariant> stored = storable(value);
    if (!stored) return false;
    m_settings.setValue(key, *stored);
    write();
    emit changed(key);
    return true;
}

void Settings::removeKey(const QString& key) {
    m_settings.remove(key);
    write();
    emit changed(key);
}

bool Settings::boolean(const QString& key, bool fallback) const {
    QVariant v = value(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

int64_t Settings::integer(const QString& key, int64_t fallback) const {
    QVariant v = value(key);
    return v.typeId() == QMetaType::LongLong ? v.toLongLong() : fallback;
}

std::optional<QStringList> Settings::texts(const QString& key) const {
    QVariant v = value(key);
    if (v.typeId() != QMetaType::QStringList) return std::nullopt;
    return v.toStringList();
}

std::optional<std::string> Settings::data(std::string_view key) const {
    QVariant v = value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
    return v.toByteArray().toStdString();
}

void Settings::setData(std::string_view key, std::string bytes) {
    setValue(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
             QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void Settings::remove(std::string_view key) {
    removeKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

bool Settings::healthy() const {
    return m_settings.status() == QSettings::NoError && !m_refused;
}

void Settings::write() {
    // The folder and file are made on the first write, so that reading alone leaves no trace.
    m_refused = !ownPlace(m_settings.fileName(), true);
    if (m_refused) return;
    m_settings.sync();
    // The atomic rewrite makes a new file; keep it private.
    ::chmod(QFile::encodeName(m_settings.fileName()).constData(), 0600);
}

} // namespace keyglide
