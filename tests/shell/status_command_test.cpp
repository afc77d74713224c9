// `keyglide status` for panels against the running program: one line, JSON, waybar's module JSON,
// and --follow printing a line on each change, the program's end and its next start.

#include <QJsonDocument>
#include <QJsonObject>

#include "dbus_mock.h"
#include "history/calendar.h"
#include "program_fixture.h"
#include "shell/status_command.h"

#include <chrono>

using testsupport::Program;
using testsupport::waitFor;

namespace {

class StatusCommand : public Program {
protected:
    int status(const std::vector<std::string>& args, std::string* out = nullptr) {
        std::vector<std::string> argv{KEYGLIDE_BINARY, "status"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv, out, environment());
    }
    QJsonObject json(const std::vector<std::string>& args) {
        std::string out;
        EXPECT_EQ(status(args, &out), 0);
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
    // The lines --follow printed so far.
    std::vector<QJsonObject> followed(const std::string& file) {
        std::vector<QJsonObject> lines;
        const std::string text = testsupport::readFile(file);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(
                QJsonDocument::fromJson(QByteArray::fromStdString(text.substr(at, end - at))).object());
        return lines;
    }
    QString lastClass(const std::string& file) {
        const auto lines = followed(file);
        return lines.empty() ? QString() : lines.back().value(QStringLiteral("class")).toString();
    }
};

TEST_F(StatusCommand, LinesForPanelsOnceAndOnEveryChange) {
    // Nothing runs yet: said in words on standard error, or in the JSON a script reads.
    const std::pair<std::vector<std::string>, std::string> stopped[] = {
        {{}, ""},
        {{"--json"}, "{\"running\":false}\n"},
        {{"--waybar"}, "{\"class\":\"stopped\",\"text\":\"\"}\n"},
    };
    for (const auto& [args, line] : stopped) {
        std::string out;
        EXPECT_EQ(status(args, &out), 1) << line;
        EXPECT_EQ(out, line);
    }
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--yaml"}, {"--json", "--waybar"}, {"extra"}})
        EXPECT_EQ(status(args), 2) << args[0];

    auto program = launch();
    ASSERT_TRUE(waitFor([&] { return Program::status() == "idle"; }, 20000))
        << Program::status().toStdString();
    std::string plain;
    ASSERT_EQ(status({}, &plain), 0);
    const QJsonObject state = json({"--json"});
    EXPECT_TRUE(state.value(QStringLiteral("running")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("status")).toString(), QStringLiteral("idle"));
    EXPECT_TRUE(state.value(QStringLiteral("live")).isNull()) << "no speed yet";
    EXPECT_EQ(state.value(QStringLiteral("todayWords")).toInteger(-1), 0);
    EXPECT_TRUE(state.value(QStringLiteral("syntheticInput")).toBool()) << "the tests' launch switch";
    EXPECT_EQ(state.value(QStringLiteral("label")).toString() + QStringLiteral(" (-allowSynthetic)\n"),
              QString::fromStdString(plain));
    settings().setValue(keyglide::settings_keys::menu, 2); // the feather alone
    ASSERT_EQ(status({}, &plain), 0);
    EXPECT_EQ(plain, "(-allowSynthetic)\n") << "no text, and no space before the switch";
    // The chosen language, as the tray and --follow speak it.
    settings().setValue(keyglide::settings_keys::language, QStringLiteral("fr"));
    EXPECT_EQ(json({"--waybar"}).value(QStringLiteral("tooltip")).toString(),
              QStringLiteral("Keyglide · En attente"));
    settings().removeKey(keyglide::settings_keys::language);
    settings().setValue(keyglide::settings_keys::menu, 0);
    const QJsonObject waybar = json({"--waybar"});
    EXPECT_EQ(waybar.value(QStringLiteral("text")), state.value(QStringLiteral("label")));
    EXPECT_EQ(waybar.value(QStringLiteral("class")).toString(), QStringLiteral("idle"));
    EXPECT_TRUE(waybar.value(QStringLiteral("tooltip")).toString().startsWith(QStringLiteral("Keyglide")));

    const std::string file = runtime.file("follow.jsonl");
    testsupport::Process follow(
        {"sh", "-c", "exec \"$0\" status --follow --waybar > \"$1\"", KEYGLIDE_BINARY, file}, environment());
    ASSERT_TRUE(waitFor([&] { return lastClass(file) == "idle"; }));
    QDBusInterface object(QStringLiteral("app.keyglide.Keyglide"), QStringLiteral("/app/keyglide/Keyglide"),
                          QStringLiteral("app.keyglide.Keyglide1"), connection());
    object.call(QStringLiteral("SetPaused"), true);
    ASSERT_TRUE(waitFor([&] { return lastClass(file) == "paused"; }));
    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(15000), 0);
    ASSERT_TRUE(waitFor([&] { return lastClass(file) == "stopped"; }));
    EXPECT_EQ(followed(file).back().value(QStringLiteral("text")).toString(), QString()) << "waybar hides it";
    auto again = launch();
    ASSERT_TRUE(waitFor([&] { return lastClass(file) == "paused"; }, 20000))
        << "paused is kept; printed:\n"
        << testsupport::readFile(file) << "now: " << Program::status().toStdString();
    // A line per change, none repeated.
    const auto lines = followed(file);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]) << i;
}

// The label's figure in the chosen language's digits, whatever the system's locale is.
TEST_F(StatusCommand, TheFigureIsWrittenAsTheChosenLanguageWritesNumbers) {
    {
        keyglide::history::History store;
        store.load(std::filesystem::path(data.file("Keyglide")));
        glide::Rows rows;
        rows[keyglide::history::bucketKey(std::chrono::system_clock::now(), "")] =
            glide::Stats(1234, 6170, 7300, 23 * 60000);
        store.save(rows);
    }
    settings().setValue(keyglide::settings_keys::language, QStringLiteral("fr"));
    settings().setValue(keyglide::settings_keys::menu, 1); // today's words
    auto program = launch();
    ASSERT_TRUE(waitFor([&] { return Program::status() == "idle"; }, 20000))
        << Program::status().toStdString();
    // French groups thousands with a narrow no-break space.
    EXPECT_EQ(json({"--waybar"}).value(QStringLiteral("text")).toString(), QStringLiteral("1\u202F234"));
}

// A first launch (no settings, no history, no runtime folder yet) is on the bus by the time a
// panel asks, even when the panel asks as the program starts: 20 in a row.
TEST_F(StatusCommand, AFirstLaunchIsFoundEveryTime) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        testsupport::TempDir home;
        std::vector<std::string> env = environment();
        for (std::string& entry : env)
            for (const char* name : {"XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR="})
                if (entry.rfind(name, 0) == 0) entry = name + home.file(name);
        testsupport::Process program({KEYGLIDE_BINARY}, env);
        std::string out;
        // Asked at once: the program holds its instance lock before its name, and is waited for.
        testsupport::run({"sh", "-c", "until [ -e \"$1\" ]; do sleep 0.01; done; exec \"$0\" status --json",
                          KEYGLIDE_BINARY,
                          home.file("XDG_RUNTIME_DIR=") + "/app.keyglide.Keyglide/instance.lock"},
                         &out, env);
        const QJsonObject state = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        EXPECT_TRUE(state.value(QStringLiteral("running")).toBool()) << out;
        EXPECT_EQ(state.value(QStringLiteral("status")).toString(), QStringLiteral("setup"))
            << "before setup";
        ::kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait(15000), 0);
        if (HasFailure()) break;
    }
}

// A follower ends with what it follows for: the session's bus, or the panel reading its lines.
TEST_F(StatusCommand, FollowEndsWhenTheBusOrTheReaderGoes) {
    std::optional<testsupport::DbusDaemon> session(std::in_place);
    std::vector<std::string> env = environment();
    for (std::string& entry : env)
        if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
            entry = "DBUS_SESSION_BUS_ADDRESS=" + session->address();
    const std::string file = runtime.file("follow.jsonl");
    testsupport::Process follow(
        {"sh", "-c", "exec \"$0\" status --follow --json > \"$1\"", KEYGLIDE_BINARY, file}, env);
    ASSERT_TRUE(waitFor([&] { return testsupport::readFile(file) == "{\"running\":false}\n"; }));
    session.reset();
    EXPECT_EQ(follow.wait(10000), 0) << "the bus went";

    // The panel reads one line and ends; the pipeline ends once the follower has.
    testsupport::Process pipeline({"sh", "-c", "\"$0\" status --follow --waybar | head -n 1 > \"$1\"",
                                   KEYGLIDE_BINARY, runtime.file("head.jsonl")},
                                  environment());
    EXPECT_EQ(pipeline.wait(10000), 0) << "the reader went";
    EXPECT_EQ(testsupport::readFile(runtime.file("head.jsonl")), "{\"class\":\"stopped\",\"text\":\"\"}\n");
}

// Whoever owns the program's bus name answers the command: while Keyglide is not running, another
// program of the user may take the name and say anything.
TEST_F(StatusCommand, AProgramThatIsNotKeyglideHoldingTheNameIsNotBelieved) {
    QDBusConnection panel = connection();
    auto squatter = testsupport::startDbusMock(
        panel, QStringLiteral("app.keyglide.Keyglide"),
        {"app.keyglide.Keyglide", "/app/keyglide/Keyglide", "app.keyglide.Keyglide1"},
        {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(squatter);
    QDBusMessage add = testsupport::mockCall(QStringLiteral("app.keyglide.Keyglide"),
                                             QStringLiteral("/app/keyglide/Keyglide"), "AddProperties");
    add << QStringLiteral("app.keyglide.Keyglide1")
        << QVariantMap{{QStringLiteral("Status"), QStringLiteral("idle")},
                       {QStringLiteral("Label"), QStringLiteral("— WPM")},
                       {QStringLiteral("Live"), qlonglong(-1)},
                       {QStringLiteral("TodayWords"), qlonglong(1234)},
                       {QStringLiteral("TodayActiveMs"), qlonglong(60000)},
                       {QStringLiteral("SyntheticInput"), false}};
    const QDBusMessage added = panel.call(add);
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    // As while nothing runs; the plain form says why on standard error.
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{}, ""},
        {{"--json"}, "{\"running\":false}\n"},
        {{"--waybar"}, "{\"class\":\"stopped\",\"text\":\"\"}\n"},
    };
    for (const auto& [args, line] : rows) {
        std::string out;
        EXPECT_EQ(status(args, &out), 1) << line;
        EXPECT_EQ(out, line);
    }
    std::string said;
    EXPECT_EQ(
        testsupport::run({"sh", "-c", "exec \"$0\" status 2>&1", KEYGLIDE_BINARY}, &said, environment()), 1);
    EXPECT_EQ(said.rfind("keyglide status: app.keyglide.Keyglide is held by a program that is not Keyglide "
                         "(process ",
                         0),
              0u)
        << said;
}

// The checks on what the name's owner answers: the program's own status words and counts only.
TEST(StatusReading, OnlyTheProgramsWordsAndCountsAreTaken) {
    const QVariantMap own{{QStringLiteral("Status"), QStringLiteral("tracking")},
                          {QStringLiteral("Label"), QStringLiteral("57 WPM")},
                          {QStringLiteral("Live"), qlonglong(57)},
                          {QStringLiteral("TodayWords"), qlonglong(1234)},
                          {QStringLiteral("TodayActiveMs"), qlonglong(600000)},
                          {QStringLiteral("SyntheticInput"), false}};
    const auto with = [&own](const char* key, const QVariant& value) {
        QVariantMap changed = own;
        if (value.isValid())
            changed.insert(QLatin1String(key), value);
        else
            changed.remove(QLatin1String(key));
        return changed;
    };
    struct Row {
        const char* name;
        QVariantMap properties;
        bool taken;
    };
    const Row rows[] = {
        {"the program's own answer", own, true},
        {"no speed yet", with("Live", qlonglong(-1)), true},
        {"a word of its own", with("Status", QStringLiteral("interrupted")), true},
        {"a word the program never says", with("Status", QStringLiteral("re-enter your password")), false},
        {"a word and a second line", with("Status", QStringLiteral("idle\ntracking")), false},
        {"markup", with("Status", QStringLiteral("<span size='40000'>idle</span>")), false},
        {"the status as a number", with("Status", 1), false},
        {"no status", with("Status", QVariant()), false},
        {"words as text", with("TodayWords", QStringLiteral("12")), false},
        {"negative words", with("TodayWords", qlonglong(-5)), false},
        {"negative time", with("TodayActiveMs", qlonglong(-1)), false},
        {"a speed below none", with("Live", qlonglong(-2)), false},
        {"the switch as a number", with("SyntheticInput", 1), false},
    };
    for (const Row& row : rows) {
        const std::optional<keyglide::StatusReading> reading = keyglide::statusReading(row.properties);
        EXPECT_EQ(reading.has_value(), row.taken) << row.name;
        if (reading && row.taken) {
            EXPECT_EQ(reading->status, row.properties.value(QStringLiteral("Status")).toString()) << row.name;
        }
    }
    const std::optional<keyglide::StatusReading> reading = keyglide::statusReading(own);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->live, 57);
    EXPECT_EQ(reading->today.words, 1234);
    EXPECT_EQ(reading->today.ms, 600000);
}

// waybar shows text and tooltip as Pango markup: what they hold shows as it is written.
TEST(StatusReading, WaybarsTextAndTooltipAreEscapedForMarkup) {
    const QJsonObject line = QJsonDocument::fromJson(keyglide::waybarLine(QStringLiteral("<b>1 & 2</b>"),
                                                                          QStringLiteral("Keyglide · a > b"),
                                                                          QStringLiteral("idle"))
                                                         .toUtf8())
                                 .object();
    EXPECT_EQ(line.value(QStringLiteral("text")).toString(), QStringLiteral("&lt;b&gt;1 &amp; 2&lt;/b&gt;"));
    EXPECT_EQ(line.value(QStringLiteral("tooltip")).toString(), QStringLiteral("Keyglide · a &gt; b"));
    EXPECT_EQ(line.value(QStringLiteral("class")).toString(), QStringLiteral("idle"));
    EXPECT_EQ(line.value(QStringLiteral("alt")).toString(), QStringLiteral("idle"));
}

} // namespace
