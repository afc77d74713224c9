// GNOME's top bar against the running program: the extension's bus side (bridge.js, run by gjs in
// a process that owns org.gnome.Shell as the Shell would) shows the label the tray and `keyglide
// status` show, follows it as it changes, and opens the window on a click. No real GNOME Shell
// runs here, so the button itself is not drawn.

#include <QDBusMessage>
#include <QDBusReply>
#include <QJsonDocument>
#include <QJsonObject>

#include "program_fixture.h"

using testsupport::Program;
using testsupport::waitFor;

namespace {

class GnomePanel : public Program {
protected:
    // What the top bar shows: the label, or null while there is no program to show.
    QJsonObject figure() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/Test"),
            QStringLiteral("org.gnome.Shell.FakeTest"), QStringLiteral("Figure"));
        QDBusReply<QString> reply = connection().call(call);
        return reply.isValid() ? QJsonDocument::fromJson(reply.value().toUtf8()).object() : QJsonObject();
    }
    QString statusLine() {
        std::string out;
        if (testsupport::run({KEYGLIDE_BINARY, "status"}, &out, environment()) != 0) return {};
        // Less the launch switch the tests' program runs with, which only the command names.
        QString line = QString::fromStdString(out).trimmed();
        const QString synthetic = QStringLiteral(" (-allowSynthetic)");
        if (line.endsWith(synthetic)) line.chop(synthetic.size());
        return line;
    }
};

TEST_F(GnomePanel, TheTopBarShowsTheTraysLabelAndOpensTheWindow) {
    ASSERT_TRUE(testsupport::haveProgram("gjs")) << "scripts/deps installs it";
    // The label shows today's words.
    settings().setValue(keyglide::settings_keys::menu, qlonglong(1));
    auto program = launch();
    ASSERT_TRUE(waitFor([&] { return status() == "idle" || status() == "tracking"; }, 20000));
    ASSERT_TRUE(waitFor([&] { return windowShown(); }));
    ASSERT_TRUE(closeWindows());

    testsupport::Process shell({"gjs", "-m", KEYGLIDE_SOURCE_DIR "/tests/support/gnome_shell_peer.js", "esm",
                                KEYGLIDE_GNOME_FORMS "/esm/keyglide@keyglide.app"},
                               {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(waitFor([&] { return !figure().isEmpty(); }));
    EXPECT_EQ(figure().value(QStringLiteral("label")).toString(), statusLine());
    EXPECT_FALSE(statusLine().isEmpty());
    const QString idle = figure().value(QStringLiteral("label")).toString();

    // Typed words reach the top bar without its asking.
    desktop.activate(editor);
    desktop.sync();
    type("hello world again ");
    ASSERT_TRUE(waitFor([&] { return figure().value(QStringLiteral("label")).toString() != idle; }, 15000));
    // It settles on what the program and the status command say (each look runs the command, which
    // takes a while on a busy machine).
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonObject shown = figure();
            return shown.value(QStringLiteral("label")).toString() == statusLine() &&
                   shown.value(QStringLiteral("status")).toString() == status();
        },
        30000))
        << QJsonDocument(figure()).toJson().toStdString() << statusLine().toStdString();

    // A click on it opens the window.
    QDBusMessage click =
        QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/Test"),
                                       QStringLiteral("org.gnome.Shell.FakeTest"), QStringLiteral("Click"));
    ASSERT_EQ(connection().call(click).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitFor([&] { return windowShown(); }));

    // The program quits: the top bar has nothing to show.
    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(15000), 0);
    EXPECT_TRUE(waitFor([&] { return figure().isEmpty(); }));
}

} // namespace
