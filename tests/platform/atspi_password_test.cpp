#include <memory>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "platform/dbus/atspi_password_focus.h"
#include "platform/dbus/gnome_shell.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::mockCall;
using testsupport::startDbusMock;
using testsupport::waitFor;

namespace {

// A session bus whose org.a11y.Bus points at a second private bus, where mocked applications
// have accessible objects and send focus events.
class Atspi : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::application();
        session = testsupport::connectTo(sessionBus);
        a11y = testsupport::connectTo(a11yBus);
        locator = startDbusMock(session, "org.a11y.Bus", {"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus"},
                                {"DBUS_SESSION_BUS_ADDRESS=" + sessionBus.address()});
        ASSERT_TRUE(locator);
        QDBusMessage add = mockCall("org.a11y.Bus", "/org/a11y/bus", "AddMethod");
        add << QStringLiteral("org.a11y.Bus") << QStringLiteral("GetAddress") << QString()
            << QStringLiteral("s")
            << QStringLiteral("ret = '%1'").arg(QString::fromStdString(a11yBus.address()));
        ASSERT_EQ(session.call(add).type(), QDBusMessage::ReplyMessage);
    }

    // An application on the accessibility bus whose one object /obj has the given role.
    void startApplication(const char* name, uint role) {
        applications.push_back(startDbusMock(a11y, QString::fromLatin1(name),
                                             {name, "/obj", "org.a11y.atspi.Accessible"},
                                             {"DBUS_SESSION_BUS_ADDRESS=" + a11yBus.address()}));
        ASSERT_TRUE(applications.back());
        QDBusMessage add = mockCall(QString::fromLatin1(name), "/obj", "AddMethod");
        add << QString() << QStringLiteral("GetRole") << QString() << QStringLiteral("u")
            << QStringLiteral("ret = %1").arg(role);
        ASSERT_EQ(a11y.call(add).type(), QDBusMessage::ReplyMessage);
    }
    // What /obj answers when asked for its state: the first word of its state set.
    void setStates(const char* application, uint states) {
        QDBusMessage add = mockCall(QString::fromLatin1(application), "/obj", "AddMethod");
        add << QString() << QStringLiteral("GetState") << QString() << QStringLiteral("au")
            << QStringLiteral("ret = [%1, 0]").arg(states);
        ASSERT_EQ(a11y.call(add).type(), QDBusMessage::ReplyMessage);
    }
    // How often /obj was asked for its state.
    int stateQuestions(const char* application) {
        QDBusMessage calls = mockCall(QString::fromLatin1(application), "/obj", "GetMethodCalls");
        calls << QStringLiteral("GetState");
        QDBusMessage reply = a11y.call(calls);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty()) return -1;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        int n = 0;
        list.beginArray();
        while (!list.atEnd()) {
            QVariant call = list.asVariant();
            (void)call;
            ++n;
        }
        list.endArray();
        return n;
    }

    void focus(const char* application, bool gained) {
        QDBusMessage message =
            mockCall(QString::fromLatin1(application), QStringLiteral("/obj"), "EmitSignal");
        message << QStringLiteral("org.a11y.atspi.Event.Object") << QStringLiteral("StateChanged")
                << QStringLiteral("siiva{sv}")
                << QVariantList{QVariant::fromValue(QDBusVariant(QStringLiteral("focused"))),
                                QVariant::fromValue(QDBusVariant(gained ? 1 : 0)),
                                QVariant::fromValue(QDBusVariant(0)),
                                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(0)))),
                                QVariant::fromValue(QDBusVariant(QVariantMap()))};
        QDBusMessage reply = a11y.call(message);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    testsupport::DbusDaemon sessionBus;
    testsupport::DbusDaemon a11yBus;
    QDBusConnection session{QString()};
    QDBusConnection a11y{QString()};
    std::unique_ptr<testsupport::Process> locator;
    std::vector<std::unique_ptr<testsupport::Process>> applications;
};

} // namespace

constexpr uint passwordText = 40, text = 61, pushButton = 43;

TEST_F(Atspi, PasswordFieldFocusIsSecureInput) {
    startApplication("org.example.Browser", passwordText);
    startApplication("org.example.Editor", text);
    AtspiPasswordFocus secure(session);
    ASSERT_TRUE(secure.connected());
    EXPECT_FALSE(secure.active());

    focus("org.example.Browser", true);
    EXPECT_TRUE(waitFor([&] { return secure.active(); }));
    // The field loses the focus.
    focus("org.example.Browser", false);
    EXPECT_TRUE(waitFor([&] { return !secure.active(); }));
    // A focus-out of another object changes nothing: the field's own focus-out, sent after it,
    // is the one answer that comes.
    QSignalSpy settled(&secure, &AtspiPasswordFocus::settled);
    focus("org.example.Browser", true);
    ASSERT_TRUE(waitFor([&] { return settled.count() == 1; }));
    ASSERT_TRUE(secure.active());
    std::vector<bool> answers;
    QObject::connect(&secure, &AtspiPasswordFocus::settled, [&] { answers.push_back(secure.active()); });
    focus("org.example.Editor", false);
    focus("org.example.Browser", false);
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{false});
}

// Any peer of the accessibility bus can send focus events: only the field's own application ends
// its password state. Another one's focus may start a password state of its own.
TEST_F(Atspi, OnlyTheFieldsApplicationEndsItsPasswordState) {
    startApplication("org.example.Browser", passwordText);
    startApplication("org.example.Editor", text);
    startApplication("org.example.Vault", passwordText);
    AtspiPasswordFocus secure(session);
    QSignalSpy settled(&secure, &AtspiPasswordFocus::settled);
    const auto answered = [&](int count) {
        ASSERT_TRUE(waitFor([&] { return settled.count() == count; })) << settled.count();
    };
    focus("org.example.Browser", true);
    answered(1);
    ASSERT_TRUE(secure.active());
    // Another application says that a text field of its own has the focus, and that its object of
    // the same path has lost it.
    focus("org.example.Editor", true);
    answered(2);
    EXPECT_TRUE(secure.active());
    focus("org.example.Editor", false);
    focus("org.example.Vault", true);
    answered(3);
    EXPECT_TRUE(secure.active());
    // The browser's field loses the focus; the vault's is still focused.
    focus("org.example.Browser", false);
    answered(4);
    EXPECT_TRUE(secure.active());
    focus("org.example.Vault", false);
    answered(5);
    EXPECT_FALSE(secure.active());
}

TEST_F(Atspi, ApplicationQuittingWithTheFieldFocused) {
    startApplication("org.example.Prompt", passwordText);
    AtspiPasswordFocus secure(session);
    focus("org.example.Prompt", true);
    ASSERT_TRUE(waitFor([&] { return secure.active(); }));
    applications.clear();
    EXPECT_TRUE(waitFor([&] { return !secure.active(); }));
}

TEST_F(Atspi, OtherRolesAndOtherEventsAreNotSecure) {
    startApplication("org.example.Dialog", pushButton);
    AtspiPasswordFocus secure(session);
    QSignalSpy settled(&secure, &AtspiPasswordFocus::settled);
    focus("org.example.Dialog", true);
    ASSERT_TRUE(waitFor([&] { return settled.count() == 1; }));
    EXPECT_FALSE(secure.active());
}

TEST(AtspiAbsent, WithoutTheAccessibilityBusNothingIsSecure) {
    testsupport::application();
    testsupport::DbusDaemon bus;
    QDBusConnection session = testsupport::connectTo(bus);
    AtspiPasswordFocus secure(session);
    EXPECT_FALSE(secure.connected());
    EXPECT_FALSE(secure.active());
}

namespace {

// The focus probe of a desktop: it reports that another application has the focus.
class MovingFocus : public FocusProbe {
public:
    std::optional<FrontApplication> frontmost() override { return front; }
    void move(const char* id) {
        front = FrontApplication{id, 0};
        emit activated();
    }
    std::optional<FrontApplication> front;
};

constexpr uint defunct = 1u << 6, focused = 1u << 12, showing = 1u << 25;

} // namespace

// Password fields that go without a focus-out (GNOME Shell's dialogs, which stay on the bus): each
// sign from elsewhere that the focus may have moved asks the field, and its answer decides.
TEST_F(Atspi, SignsThatTheFocusMovedAskTheField) {
    enum Sign { otherApplication, shellWithoutPrompt, shellWithPrompt };
    struct Row {
        const char* name;
        Sign sign;
        std::optional<uint> states; // none: the object cannot say
        bool stays;
    };
    const Row rows[] = {
        {"another application has the focus; the field is defunct", otherApplication,
         defunct | showing | focused, false},
        {"another application has the focus; the field is hidden", otherApplication, focused, false},
        {"another application has the focus; the field lost it", otherApplication, showing, false},
        {"another application has the focus; the field cannot say", otherApplication, std::nullopt, false},
        {"the focus came back to the field's window", otherApplication, showing | focused, true},
        {"the Shell shows no prompt; its field is gone", shellWithoutPrompt, defunct, false},
        {"the Shell shows no prompt; a browser's field keeps the focus", shellWithoutPrompt,
         showing | focused, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        applications.clear();
        startApplication("org.example.Prompt", passwordText);
        if (row.states) setStates("org.example.Prompt", *row.states);
        MovingFocus desktop;
        GnomeShellPeer shell(session);
        AtspiPasswordFocus secure(session);
        recheckOnFocusChanges(secure, &desktop, &shell);
        QSignalSpy role(&secure, &AtspiPasswordFocus::settled);
        focus("org.example.Prompt", true);
        ASSERT_TRUE(waitFor([&] { return role.count() == 1; }));
        ASSERT_TRUE(secure.active());

        QSignalSpy settled(&secure, &AtspiPasswordFocus::settled);
        if (row.sign == otherApplication)
            desktop.move("org.example.Editor");
        else
            shell.Update({{QStringLiteral("app-id"), QStringLiteral("org.example.Editor.desktop")},
                          {QStringLiteral("secure"), false}});
        ASSERT_TRUE(waitFor([&] { return settled.count() == 1; }));
        EXPECT_EQ(secure.active(), row.stays);
        // Asked once (an object without the method keeps no record of the question).
        if (row.states) {
            EXPECT_EQ(stateQuestions("org.example.Prompt"), 1);
        }
    }
}

TEST_F(Atspi, WhileTheShellShowsItsPromptTheFieldIsNotAsked) {
    startApplication("org.example.Prompt", passwordText);
    setStates("org.example.Prompt", showing);
    GnomeShellPeer shell(session);
    AtspiPasswordFocus secure(session);
    recheckOnFocusChanges(secure, nullptr, &shell);
    QSignalSpy role(&secure, &AtspiPasswordFocus::settled);
    focus("org.example.Prompt", true);
    ASSERT_TRUE(waitFor([&] { return role.count() == 1; }));
    ASSERT_TRUE(secure.active());
    shell.Update({{QStringLiteral("secure"), true}});
    // Any question would have been sent before this answer comes.
    EXPECT_EQ(stateQuestions("org.example.Prompt"), 0);
    EXPECT_TRUE(secure.active());
    // Nothing has the focus: there is nothing to ask.
    focus("org.example.Prompt", false);
    ASSERT_TRUE(waitFor([&] { return !secure.active(); }));
    shell.Update({{QStringLiteral("secure"), false}});
    EXPECT_EQ(stateQuestions("org.example.Prompt"), 0);
}
