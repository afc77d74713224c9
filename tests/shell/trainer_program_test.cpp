// The built program's trainer, end to end, under a private X server, session bus and home: opened by
// the pointer or by the keyboard alone, it takes the keys typed at once, and what is typed into it
// never reaches the day's figures. Its controls, read through a private accessibility bus as a
// screen reader reads them, carry names, and Tab goes through the page as it reads.

#include "program_fixture.h"

#include "ui/texts.h"

#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::Program;
using testsupport::run;
using testsupport::waitFor;
using namespace keyglide;

namespace {

class TrainerProgram : public Program {
protected:
    QDBusInterface probe() {
        return QDBusInterface(QStringLiteral("app.keyglide.Keyglide"),
                              QStringLiteral("/app/keyglide/Testing"),
                              QStringLiteral("app.keyglide.Testing1"), connection());
    }
    QList<int> locate(const QString& name) {
        QDBusReply<QList<int>> reply = probe().call(QStringLiteral("Locate"), name);
        return reply.isValid() ? reply.value() : QList<int>();
    }
    QString text(const char* objectName) {
        QDBusReply<QString> reply = probe().call(QStringLiteral("Text"), QString::fromLatin1(objectName));
        return reply.isValid() ? reply.value() : QString();
    }
    QString focused() {
        QDBusReply<QString> reply = probe().call(QStringLiteral("Focused"));
        return reply.isValid() ? reply.value() : QString();
    }
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return run(args, nullptr, {"DISPLAY=" + xvfb.display()});
    }
    bool click(const QString& name) {
        QList<int> at;
        if (!waitFor([&] { return (at = locate(name)).size() == 2; })) return false;
        return xdotool({"mousemove", "--sync", std::to_string(at[0]), std::to_string(at[1]), "click", "1"}) ==
               0;
    }
    // Gives the program's window the focus, as a window manager does when it is clicked.
    bool focusProgram() {
        const std::vector<std::string> ids = visibleWindows();
        if (ids.empty()) return false;
        desktop.activate(static_cast<xcb_window_t>(std::stoul(ids.front())));
        desktop.sync();
        return xdotool({"windowfocus", "--sync", ids.front()}) == 0;
    }
    void focusEditor() {
        desktop.activate(editor);
        desktop.sync();
        xdotool({"windowfocus", "--sync", std::to_string(editor)});
    }
    // The program started for the test; with `accessible` it joins the accessibility bus.
    std::unique_ptr<testsupport::Process> start(bool accessible = false) {
        std::vector<std::string> env = environment();
        if (accessible) {
            env.push_back("QT_ACCESSIBILITY=1");
            env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        } else {
            env.push_back("NO_AT_BRIDGE=1");
        }
        auto program = std::make_unique<testsupport::Process>(
            std::vector<std::string>{KEYGLIDE_BINARY, "-allowSynthetic"}, env);
        EXPECT_TRUE(waitFor([&] { return status() == "idle" || status() == "tracking"; }, 20000))
            << status().toStdString();
        EXPECT_TRUE(
            waitFor([&] { return windowShown() && locate(localized("trainer")).size() == 2; }, 20000));
        return program;
    }
    // The trainer's timer has left its start: the test runs on the keys typed.
    bool testStarted() {
        const QString left = text("liveRemaining");
        return !left.isEmpty() && left != QLatin1String("30");
    }
    void stop(std::unique_ptr<testsupport::Process>& program) {
        ::kill(program->pid(), SIGTERM);
        EXPECT_EQ(program->wait(15000), 0);
    }
};

TEST_F(TrainerProgram, OpenedByPointerOrKeyboardItTakesTheKeysAtOnceAndTheyNeverCount) {
    auto program = start();
    focusEditor();
    type("hello world ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 2; }, 15000)) << "the editor's typing counts";

    // By the pointer: the sidebar's entry, then the keys, with no click into the page.
    ASSERT_TRUE(focusProgram());
    ASSERT_TRUE(click(localized("trainer")));
    ASSERT_TRUE(waitFor([&] { return focused() == "practiceInput"; })) << focused().toStdString();
    type("light morning write ");
    EXPECT_TRUE(waitFor([&] { return testStarted(); })) << text("liveRemaining").toStdString();

    // By the keyboard alone: another page, then Tab to the entry and Space.
    ASSERT_TRUE(click(localized("overview")));
    ASSERT_TRUE(waitFor([&] { return focused() != "practiceInput"; }));
    bool reached = false;
    for (int tab = 0; tab < 40 && !reached; ++tab) {
        xdotool({"key", "--clearmodifiers", "Tab"});
        reached = waitFor([&] { return focused() == "trainer"; }, 300);
    }
    ASSERT_TRUE(reached) << "Tab reaches the trainer's entry";
    xdotool({"key", "space"});
    ASSERT_TRUE(waitFor([&] { return focused() == "practiceInput"; })) << focused().toStdString();
    type("quick quiet blue river ");
    EXPECT_TRUE(waitFor([&] { return testStarted(); })) << text("liveRemaining").toStdString();

    // The editor's next word is the day's third: none of the trainer's words came in between.
    focusEditor();
    type("done ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") >= 3; }, 15000));
    EXPECT_EQ(property("TodayWords"), 3) << "the trainer's seven words are not the day's";
    stop(program);
    EXPECT_EQ(storedWords(), 3);
}

// The accessibility tree of the running program, read through `atspi_tree.py`.
QJsonArray tree(const std::vector<std::string>& env) {
    std::string out;
    run({"/usr/bin/python3", KEYGLIDE_SOURCE_DIR "/tests/shell/atspi_tree.py", "keyglide"}, &out, env);
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
}

TEST_F(TrainerProgram, AScreenReaderFindsNamedControlsAndTabFollowsTheTrainerPage) {
    // A private accessibility bus beside the session bus, as a desktop session has one.
    const std::vector<std::string> env = environment();
    testsupport::Process launcher({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env);
    ASSERT_TRUE(waitFor([&] {
        return run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"},
                   nullptr, env) == 0;
    }));
    auto program = start(true);
    ASSERT_TRUE(focusProgram());
    ASSERT_TRUE(click(localized("trainer")));
    ASSERT_TRUE(waitFor([&] { return focused() == "practiceInput"; }));

    QJsonArray objects;
    ASSERT_TRUE(waitFor([&] {
        objects = tree(env);
        for (const QJsonValue& o : objects)
            if (o[QStringLiteral("name")].toString() == localized("clearScores")) return true;
        return false;
    })) << "the trainer's page is in the tree";
    // Every control Tab can reach has a name, and a control with a label is named by it.
    for (const QJsonValue& o : objects) {
        if (!o[QStringLiteral("focusable")].toBool()) continue;
        const QString role = o[QStringLiteral("role")].toString();
        if (role == QLatin1String("frame") || role == QLatin1String("list item")) continue;
        SCOPED_TRACE(role.toStdString() + " " + o[QStringLiteral("name")].toString().toStdString());
        EXPECT_FALSE(o[QStringLiteral("name")].toString().trimmed().isEmpty()) << "a control without a name";
        for (const QJsonValue& label : o[QStringLiteral("labels")].toArray())
            EXPECT_EQ(o[QStringLiteral("name")].toString(), label.toString()) << "named by its label";
    }

    // Tab from the input on: each stop lies further down the page, or right of the last on its row.
    QList<QJsonObject> stops;
    QStringList probed;
    // The page's stops: the input, Again, New test and the side panel's two headers (Clear scores
    // is off while there are no scores); the next Tab goes back to the sidebar.
    for (int tab = 0; tab < 5; ++tab) {
        QJsonObject now;
        waitFor(
            [&] {
                now = {};
                // The outermost focused control: a text box's viewport shares its focus.
                for (const QJsonValue& o : tree(env)) {
                    const QString role = o[QStringLiteral("role")].toString();
                    if (now.isEmpty() && o[QStringLiteral("focused")].toBool() &&
                        role != QLatin1String("frame") && role != QLatin1String("filler"))
                        now = o.toObject();
                }
                return !now.isEmpty() &&
                       (stops.isEmpty() || now[QStringLiteral("box")] != stops.back()[QStringLiteral("box")]);
            },
            3000);
        ASSERT_FALSE(now.isEmpty()) << "a control has the focus after " << tab << " Tabs";
        stops.append(now);
        probed << focused();
        xdotool({"key", "Tab"});
    }
    QStringList seen;
    for (const QJsonObject& o : stops)
        seen << o[QStringLiteral("role")].toString() + QLatin1Char(':') +
                    o[QStringLiteral("name")].toString();
    EXPECT_EQ(stops.front()[QStringLiteral("name")].toString(), localized("beginPractice"))
        << "the input first: " << seen.join(QStringLiteral(" | ")).toStdString() << " / "
        << probed.join(QStringLiteral(" ")).toStdString();
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QJsonArray a = stops[i - 1][QStringLiteral("box")].toArray(),
                         b = stops[i][QStringLiteral("box")].toArray();
        SCOPED_TRACE(stops[i - 1][QStringLiteral("name")].toString().toStdString() + " → " +
                     stops[i][QStringLiteral("name")].toString().toStdString());
        const bool sameRow = std::abs(a[1].toInt() + a[3].toInt() / 2 - b[1].toInt() - b[3].toInt() / 2) < 12;
        EXPECT_TRUE(sameRow ? b[0].toInt() > a[0].toInt() : b[1].toInt() > a[1].toInt());
    }

    // The settings page's retention box says what its number counts.
    ASSERT_TRUE(click(localized("settings")));
    bool named = false;
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue& o : tree(env))
            if (o[QStringLiteral("role")].toString() == QLatin1String("combo box") &&
                o[QStringLiteral("name")].toString() == localized("keepHistory"))
                named = true;
        return named;
    })) << "the retention box is named "
        << localized("keepHistory").toStdString();
    stop(program);
}

} // namespace
