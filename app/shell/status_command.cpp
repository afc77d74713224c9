#include "status_command.h"

#include "bus_object.h"
#include "platform/settings.h"
#include "reports/menu_label.h"
#include "ui/texts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace keyglide {

namespace {

enum class Format { plain, json, waybar };

// The running program's properties, as one reading.
struct Reading {
    QString status;
    std::optional<int64_t> live;
    glide::Stats today;
    bool synthetic = false;
};

// A program that is starting (its window being built) can take seconds to answer.
constexpr int answerMs = 10000;

std::optional<Reading> read(const QDBusConnection& bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(BusObject::service), QString::fromLatin1(BusObject::path),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QString::fromLatin1(BusObject::interface);
    QDBusReply<QVariantMap> reply = bus.call(call, QDBus::Block, answerMs);
    if (!reply.isValid() || !reply.value().contains(QStringLiteral("Status"))) return std::nullopt;
    const QVariantMap values = reply.value();
    Reading r;
    r.status = values.value(QStringLiteral("Status")).toString();
    const qlonglong live = values.value(QStringLiteral("Live"), -1).toLongLong();
    if (live >= 0) r.live = live;
    r.today.words = values.value(QStringLiteral("TodayWords")).toLongLong();
    r.today.ms = values.value(QStringLiteral("TodayActiveMs")).toLongLong();
    r.synthetic = values.value(QStringLiteral("SyntheticInput")).toBool();
    return r;
}

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One line of output; `reading` none while the program is not running (follow mode only).
QString lineOf(const std::optional<Reading>& reading, Format format, const Settings& settings) {
    if (!reading) {
        if (format == Format::json) return compact({{QStringLiteral("running"), false}});
        if (format == Format::waybar)
            return compact(
                {{QStringLiteral("text"), QString()}, {QStringLiteral("class"), QStringLiteral("stopped")}});
        return {};
    }
    const Reading& r = *reading;
    const MenuLabel label = menuLabel(r.status, r.live, r.today, settings.integer(settings_keys::menu, 0));
    const QString text = panelText(r.status, label);
    switch (format) {
    case Format::json:
        return compact({{QStringLiteral("running"), true},
                        {QStringLiteral("status"), r.status},
                        {QStringLiteral("label"), text},
                        {QStringLiteral("live"), r.live ? QJsonValue(qint64(*r.live)) : QJsonValue()},
                        {QStringLiteral("todayWords"), qint64(r.today.words)},
                        {QStringLiteral("todayActiveMs"), qint64(r.today.ms)},
                        {QStringLiteral("syntheticInput"), r.synthetic}});
    case Format::waybar:
        return compact({{QStringLiteral("text"), text},
                        {QStringLiteral("tooltip"), menuToolTip(r.status, label)},
                        {QStringLiteral("class"), r.status},
                        {QStringLiteral("alt"), r.status}});
    case Format::plain:
        break;
    }
    // The switch itself, as it was given: software typing counts in this process.
    return r.synthetic ? text + QStringLiteral(" (-allowSynthetic)") : text;
}

void print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // A panel reads the lines through a pipe, as they come.
    std::fflush(stdout);
}

// Calls its function on every signal it is connected to (string-based D-Bus connections need a slot).
class Changes : public QObject {
    Q_OBJECT
public:
    explicit Changes(std::function<void()> changed) : m_changed(std::move(changed)) {}
public Q_SLOTS:
    void changed() { m_changed(); }

private:
    std::function<void()> m_changed;
};

int usage() {
    std::fputs("usage: keyglide status [--json | --waybar] [--follow]\n", stderr);
    return 2;
}

} // namespace

int statusCommand(int argc, char** argv) {
    Format format = Format::plain;
    bool follow = false;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--follow") == 0 && !follow)
            follow = true;
        else if (std::strcmp(arg, "--json") == 0 && format == Format::plain)
            format = Format::json;
        else if (std::strcmp(arg, "--waybar") == 0 && format == Format::plain)
            format = Format::waybar;
        else
            return usage();
    }

    QCoreApplication app(argc, argv);
    Settings settings;
    setLanguageSettings(&settings);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!follow) {
        const std::optional<Reading> reading = read(bus);
        if (!reading) {
            std::fputs("Keyglide is not running.\n", stderr);
            return 1;
        }
        print(lineOf(reading, format, settings));
        setLanguageSettings(nullptr);
        return 0;
    }

    // Every change the program signals, and its start and end, give a line when it differs from
    // the last one.
    QString last;
    bool printed = false;
    QDBusServiceWatcher watcher(QString::fromLatin1(BusObject::service), bus,
                                QDBusServiceWatcher::WatchForRegistration |
                                    QDBusServiceWatcher::WatchForUnregistration);
    std::function<void()> update = [&] {
        const std::optional<Reading> reading = read(bus);
        // The name is there and its owner did not answer: asked again until it answers or goes.
        if (!reading && bus.interface()->isServiceRegistered(QString::fromLatin1(BusObject::service)).value())
            QTimer::singleShot(1000, &watcher, [&] { update(); });
        const QString line = lineOf(reading, format, settings);
        if (printed && line == last) return;
        printed = true;
        print(last = line);
    };
    Changes changes([&] { update(); });
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &changes, &Changes::changed);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &changes, &Changes::changed);
    // From any sender: a program that has just started may signal before this process has learnt
    // that it owns the name, and a signal only makes the program itself be asked again.
    bus.connect(QString(), QString::fromLatin1(BusObject::path),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                &changes, SLOT(changed()));
    update();
    return app.exec();
}

} // namespace keyglide

#include "status_command.moc"
