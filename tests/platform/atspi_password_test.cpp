#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "platform/dbus/atspi_password_focus.h"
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
    // Focus moves to a plain text field of another application.
    focus("org.example.Editor", true);
    EXPECT_TRUE(waitFor([&] { return !secure.active(); }));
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
