#include "status_command.h"

#include "bus_object.h"
#include "platform/settings.h"
#include "reports/menu_label.h"
#include "single_instance.h"
#include "ui/texts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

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
    // The figures in the chosen language's digits, read again for every line as --follow goes on.
    QLocale::setDefault(interfaceLocale());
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
    // The switch itself, as it was given: software typing counts in this process. In icon-only
    // mode the switch is all there is to say.
    if (!r.synthetic) return text;
    const QString flag = QStringLiteral("(-allowSynthetic)");
    return text.isEmpty() ? flag : text + QLatin1Char(' ') + flag;
}

// False once standard output is gone (the panel that read it has ended).
bool print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    // A panel reads the lines through a pipe, as they come.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
           std::fflush(stdout) == 0;
}

// Tells the loop when standard output is closed at its far end even while nothing is written:
// poll() reports POLLERR on a pipe whose reader has gone, POLLHUP on a hung-up terminal, and never
// wakes for a file.
void watchOutput() {
    std::thread([] {
        pollfd out{STDOUT_FILENO, 0, 0};
        while (::poll(&out, 1, -1) < 0 && errno == EINTR) {
        }
        if (out.revents & (POLLERR | POLLHUP | POLLNVAL))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }).detach();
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

int usage(const QString& error) {
    std::fputs(("keyglide status: " + error + "\nusage: keyglide status [--json | --waybar] [--follow]\n")
                   .toUtf8()
                   .constData(),
               stderr);
    return 2;
}

struct Options {
    Format format = Format::plain;
    bool follow = false;
};

// The command's options; none when the arguments are wrong, with `error` saying how. --help prints
// the options and ends the process.
std::optional<Options> parseOptions(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the running Keyglide's figure as its tray shows it, for panels (waybar, polybar, "
        "i3blocks)."));
    parser.addHelpOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("One JSON object: status, label and counts."));
    const QCommandLineOption waybarOption(QStringLiteral("waybar"),
                                          QStringLiteral("One line of waybar's custom-module JSON."));
    const QCommandLineOption followOption(
        QStringLiteral("follow"),
        QStringLiteral("A line at start and on every change, until the bus or the reader goes."));
    parser.addOptions({jsonOption, waybarOption, followOption});
    parser.addPositionalArgument(QStringLiteral("status"), QStringLiteral("The command."));
    const auto wrong = [error](const QString& why) {
        *error = why;
        return std::optional<Options>();
    };
    if (!parser.parse(arguments)) return wrong(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.positionalArguments() != QStringList{QStringLiteral("status")})
        return wrong(QStringLiteral("unexpected argument"));
    if (parser.isSet(jsonOption) && parser.isSet(waybarOption))
        return wrong(QStringLiteral("--json and --waybar exclude each other"));
    const Format format = parser.isSet(jsonOption)     ? Format::json
                          : parser.isSet(waybarOption) ? Format::waybar
                                                       : Format::plain;
    return Options{format, parser.isSet(followOption)};
}

// A program that is starting holds its instance lock before it takes its bus name: it gets the
// time to take it, rather than be called not running.
std::optional<Reading> readOrAwaitStart(QDBusConnection& bus) {
    const std::optional<Reading> reading = read(bus);
    if (reading || !bus.isConnected() || !SingleInstance::held()) return reading;
    QEventLoop loop;
    QDBusServiceWatcher watcher(QString::fromLatin1(BusObject::service), bus,
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(answerMs, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(BusObject::service)).value()) loop.exec();
    return read(bus);
}

// Without --follow: one line and 0, or 1 when the program is not running.
int answerOnce(QDBusConnection& bus, Format format, const Settings& settings) {
    const std::optional<Reading> reading = readOrAwaitStart(bus);
    if (!reading) {
        // What a script reading JSON can parse; the plain form says it in words.
        if (format == Format::plain)
            std::fputs("Keyglide is not running.\n", stderr);
        else
            print(lineOf(reading, format, settings));
        return 1;
    }
    // In the chosen language, as the tray and --follow say it.
    return print(lineOf(reading, format, settings)) ? 0 : 1;
}

// With --follow: every change the program signals, and its start and end, give a line when it
// differs from the last one, until the session bus or the reader goes.
int follow(QCoreApplication& app, QDBusConnection& bus, Format format, const Settings& settings) {
    if (!bus.isConnected()) {
        std::fputs("keyglide status: no session bus\n", stderr);
        return 1;
    }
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
        // The reader has gone: nobody is left to follow for.
        if (!print(last = line)) QCoreApplication::exit(0);
    };
    Changes changes([&] { update(); });
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &changes, &Changes::changed);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &changes, &Changes::changed);
    // From any sender: a program that has just started may signal before this process has learnt
    // that it owns the name, and a signal only makes the program itself be asked again.
    bus.connect(QString(), QString::fromLatin1(BusObject::path),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                &changes, SLOT(changed()));
    // The bus has gone (the session ended): what the panel would show can no longer change.
    Changes gone([] { QCoreApplication::exit(0); });
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), &gone,
                SLOT(changed()));
    watchOutput();
    update();
    return app.exec();
}

} // namespace

int statusCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Keyglide"));
    QString error;
    const std::optional<Options> options = parseOptions(app.arguments(), &error);
    if (!options) return usage(error);

    // A closed output ends the command at its next line, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    Settings settings;
    setLanguageSettings(&settings);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const int code = options->follow ? follow(app, bus, options->format, settings)
                                     : answerOnce(bus, options->format, settings);
    setLanguageSettings(nullptr);
    return code;
}

} // namespace keyglide

#include "status_command.moc"
