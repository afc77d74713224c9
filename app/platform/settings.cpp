#include "settings.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyglide {
namespace {

// Each value is stored as [type, value] in a JSON object, so that a Boolean does not come back
// as the text "true" and an integer as "90".
QJsonValue encode(const QVariant& value) {
    auto pair = [](const char* type, QJsonValue v) { return QJsonArray{QString::fromLatin1(type), v}; };
    switch (value.typeId()) {
    case QMetaType::Bool:
        return pair("bool", value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // As text: a JSON number is a double and loses 64-bit integers.
        return pair("int", QString::number(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return pair("int", QString::number(static_cast<qint64>(value.toULongLong())));
    case QMetaType::Double:
    case QMetaType::Float:
        return pair("real", value.toDouble());
    case QMetaType::QString:
        return pair("text", value.toString());
    case QMetaType::QStringList:
        return pair("texts", QJsonArray::fromStringList(value.toStringList()));
    case QMetaType::QByteArray:
        return pair("bytes", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return pair("date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    default: {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << value;
        return pair("variant", QString::fromLatin1(bytes.toBase64()));
    }
    }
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
    if (type == u"real" && v.isDouble()) return QVariant(v.toDouble());
    if (type == u"text" && v.isString()) return QVariant(v.toString());
    if (type == u"texts" && v.isArray()) {
        QStringList list;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isString()) return std::nullopt;
            list << item.toString();
        }
        return QVariant(list);
    }
    if (type == u"bytes" && v.isString()) return QVariant(QByteArray::fromBase64(v.toString().toLatin1()));
    if (type == u"date" && v.isString()) {
        QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (date.isValid()) return QVariant(date.toUTC());
    }
    if (type == u"variant" && v.isString()) {
        QByteArray bytes = QByteArray::fromBase64(v.toString().toLatin1());
        QDataStream in(bytes);
        QVariant value;
        in >> value;
        if (in.status() == QDataStream::Ok) return value;
    }
    return std::nullopt;
}

bool readTyped(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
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
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), encode(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format typedFormat() {
    static const QSettings::Format format = QSettings::registerFormat("conf", readTyped, writeTyped);
    return format;
}

// The folder only its user can enter, and the file only its user can read, before anything is in it.
void prepare(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray path = QFile::encodeName(fileName);
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ::chmod(path.constData(), 0600);
}

} // namespace

Settings::Settings(QObject* parent) : Settings(standardFileName(), parent) {}

Settings::Settings(const QString& fileName, QObject* parent)
    : QObject(parent), m_settings(fileName, typedFormat()) {}

Settings::~Settings() = default;

QString Settings::standardFileName() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as XDG requires.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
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

void Settings::setValue(const QString& key, const QVariant& value) {
    QVariant stored = value;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        stored = QVariant(value.toLongLong());
        break;
    case QMetaType::QDateTime:
        stored = QVariant(value.toDateTime().toUTC());
        break;
    default:
        break;
    }
    m_settings.setValue(key, stored);
    write();
    emit changed(key);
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
    return m_settings.status() == QSettings::NoError;
}

void Settings::write() {
    // Made on the first write, so that reading alone leaves no trace.
    prepare(m_settings.fileName());
    m_settings.sync();
    // The atomic rewrite makes a new file; keep it private.
    ::chmod(QFile::encodeName(m_settings.fileName()).constData(), 0600);
}

} // namespace keyglide
