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

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace keyglide {

namespace {

enum class Format { plain, json, waybar };

using Reading = StatusReading;

// A program that is starting (its window being built) can take seconds to answer.
constexpr int answerMs = 10000;

// What the owner of the program's name answered; no reading with `problem` saying why, or with
// nothing said while the name has no owner.
struct Answer {
    std::optional<Reading> reading;
    QString problem;
};

Answer read(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return {};
    // Asked of the owner by its unique name, so that the process checked is the one that answers.
    const QString owner = bus.interface()->serviceOwner(QString::fromLatin1(BusObject::service)).value();
    if (owner.isEmpty()) return {};
    const std::optional<PeerProcess> process = peerProcess(bus, owner);
    if (!process || !isKeyglideProcess(*process))
        return {std::nullopt,
                QStringLiteral("%1 is held by a program that is not Keyglide%2")
                    .arg(QString::fromLatin1(BusObject::service),
                         process ? QStringLiteral(" (process %1)").arg(process->pid) : QString())};
    QDBusMessage call = QDBusMessage::createMethodCall(owner, QString::fromLatin1(BusObject::path),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << QString::fromLatin1(BusObject::interface);
    QDBusReply<QVariantMap> reply = bus.call(call, QDBus::Block, answerMs);
    if (!reply.isValid()) return {};
    std::optional<Reading> reading = statusReading(reply.value());
    if (!reading) return {std::nullopt, QStringLiteral("Keyglide's answer is not one this command knows")};
    return {std::move(reading), {}};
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
        return waybarLine(text, menuToolTip(r.status, label), r.status);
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
Answer readOrAwaitStart(QDBusConnection& bus) {
    const Answer answer = read(bus);
    if (answer.reading || !answer.problem.isEmpty() || !bus.isConnected() || !SingleInstance::held())
        return answer;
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
    const Answer answer = readOrAwaitStart(bus);
    if (!answer.reading) {
        // What a script reading JSON can parse; the plain form says it in words.
        if (!answer.problem.isEmpty())
            std::fputs(("keyglide status: " + answer.problem + ".\n").toUtf8().constData(), stderr);
        else if (format == Format::plain)
            std::fputs("Keyglide is not running.\n", stderr);
        if (format != Format::plain) print(lineOf(answer.reading, format, settings));
        return 1;
    }
    // In the chosen language, as the tray and --follow say it.
    return print(lineOf(answer.reading, format, settings)) ? 0 : 1;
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
        const std::optional<Reading> reading = read(bus).reading;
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

// The program's own words for its state.
const char* const statusWords[] = {"tracking", "idle",  "paused", "protected",
                                   "unseen",   "setup", "error",  "interrupted"};

// &, < and > as Pango markup writes them.
QString markupEscaped(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// The file behind a path, for telling whether two names are the same program.
std::optional<std::pair<dev_t, ino_t>> fileOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair(st.st_dev, st.st_ino);
}

} // namespace

std::optional<StatusReading> statusReading(const QVariantMap& properties) {
    const auto of = [&properties](const char* key, QMetaType::Type type) -> std::optional<QVariant> {
        const auto found = properties.constFind(QLatin1String(key));
        if (found == properties.constEnd() || found->metaType().id() != type) return std::nullopt;
        return *found;
    };
    const auto status = of("Status", QMetaType::QString);
    const auto live = of("Live", QMetaType::LongLong);
    const auto words = of("TodayWords", QMetaType::LongLong);
    const auto ms = of("TodayActiveMs", QMetaType::LongLong);
    const auto synthetic = of("SyntheticInput", QMetaType::Bool);
    if (!status || !live || !words || !ms || !synthetic) return std::nullopt;
    StatusReading r;
    r.status = status->toString();
    if (std::find(std::begin(statusWords), std::end(statusWords), r.status) == std::end(statusWords))
        return std::nullopt;
    if (live->toLongLong() < -1 || words->toLongLong() < 0 || ms->toLongLong() < 0) return std::nullopt;
    if (live->toLongLong() >= 0) r.live = live->toLongLong();
    r.today.words = words->toLongLong();
    r.today.ms = ms->toLongLong();
    r.synthetic = synthetic->toBool();
    return r;
}

bool isKeyglideProcess(const PeerProcess& process) {
    if (process.uid != ::getuid()) return false;
    const std::string exe = "/proc/" + std::to_string(process.pid) + "/exe";
    const auto theirs = fileOf(exe);
    if (theirs && theirs == fileOf("/proc/self/exe")) return true;
    // An installed program whose package was upgraded while it runs: its file is no longer at its
    // path, and is still root's.
    const std::string_view deleted = " (deleted)";
    if (process.executable.ends_with(deleted)) {
        struct stat st {};
        const std::string path = process.executable.substr(0, process.executable.size() - deleted.size());
        return path.ends_with("/keyglide") && ::stat(exe.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }
    return isSystemProgram(process.executable, "keyglide");
}

QString waybarLine(const QString& text, const QString& tooltip, const QString& status) {
    return compact({{QStringLiteral("text"), markupEscaped(text)},
                    {QStringLiteral("tooltip"), markupEscaped(tooltip)},
                    {QStringLiteral("class"), status},
                    {QStringLiteral("alt"), status}});
}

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
