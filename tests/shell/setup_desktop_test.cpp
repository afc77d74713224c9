// What the setup page and the preferences say of this desktop: the access copy of each session,
// and the offer to add Keyglide to GNOME Shell's top bar, shown only where the Shell runs and the
// extension is missing or off (python-dbusmock standing in for the Shell's extension service).

#include "shell/setup_desktop.h"

#include "fixture.h"
#include "shell/preferences.h"
#include "shell/welcome.h"
#include "ui/texts.h"
#include "updates/updates.h"
#include "views.h"

#include <dbus_mock.h>
#include <qt_support.h>
#include <support.h>

#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>

using namespace keyglide;

namespace {

TEST(SetupDesktopRules, WhatEachSessionAsksAndWhatTheOfferSays) {
    EXPECT_EQ(accessKey(InputBackend::x11), QStringLiteral("accessX11")) << "X11 asks for nothing";
    EXPECT_EQ(accessKey(InputBackend::evdev), QStringLiteral("access")) << "the input service asks once";
    struct Row {
        TopBarOffer offer;
        bool wayland;
        const char* key;
        bool button;
    };
    const Row rows[] = {
        {TopBarOffer::none, true, "", false},
        {TopBarOffer::add, true, "topBarWhy", true},
        {TopBarOffer::nextLogin, true, "topBarLogin", false},
        {TopBarOffer::nextLogin, false, "topBarRestart", false},
        {TopBarOffer::failed, false, "topBarFailed", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(topBarTextKey(row.offer, row.wayland), QString::fromLatin1(row.key));
        EXPECT_EQ(topBarButtonShown(row.offer), row.button);
    }
}

// The views over a monitor of fakes, with a Shell on a private bus. GNOME Shell's settings go to
// memory, through a schema of the test's own: nothing of the machine's is read or written.
class TopBarViews : public test::MonitorTest {
public:
    TopBarViews() {
        static testsupport::TempDir schemas;
        static const bool compiled = [] {
            testsupport::writeFile(schemas.file("org.gnome.shell.gschema.xml"), R"(<schemalist>
  <schema id="org.gnome.shell" path="/org/gnome/shell/">
    <key name="enabled-extensions" type="as"><default>[]</default></key>
    <key name="disabled-extensions" type="as"><default>[]</default></key>
  </schema>
</schemalist>)");
            setenv("GSETTINGS_SCHEMA_DIR", schemas.path().c_str(), 1);
            setenv("GSETTINGS_BACKEND", "memory", 1);
            return testsupport::run({"glib-compile-schemas", schemas.path()}) == 0;
        }();
        EXPECT_TRUE(compiled);
        bus = testsupport::connectTo(daemon);
    }
    ~TopBarViews() override {
        m_welcome.reset();
        m_preferences.reset();
        m_updates.reset();
    }
    void startShell(const char* info) {
        shell =
            testsupport::startDbusMock(bus, QStringLiteral("org.gnome.Shell"),
                                       {"org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions"},
                                       {"DBUS_SESSION_BUS_ADDRESS=" + daemon.address()});
        ASSERT_TRUE(shell);
        QDBusMessage add = mock("AddMethod");
        add << QStringLiteral("org.gnome.Shell.Extensions") << QStringLiteral("GetExtensionInfo")
            << QStringLiteral("s") << QStringLiteral("a{sv}") << QString::fromLatin1(info);
        ASSERT_EQ(bus.call(add).type(), QDBusMessage::ReplyMessage);
        QDBusMessage enable = mock("AddMethod");
        enable << QStringLiteral("org.gnome.Shell.Extensions") << QStringLiteral("EnableExtension")
               << QStringLiteral("s") << QStringLiteral("b") << QStringLiteral("ret = False");
        ASSERT_EQ(bus.call(enable).type(), QDBusMessage::ReplyMessage);
        QDBusMessage property = mock("AddProperty");
        property << QStringLiteral("org.gnome.Shell") << QStringLiteral("ShellVersion")
                 << QVariant::fromValue(QDBusVariant(QStringLiteral("43.9")));
        ASSERT_EQ(bus.call(property).type(), QDBusMessage::ReplyMessage);
    }
    static QDBusMessage mock(const char* method) {
        return testsupport::mockCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                     method);
    }
    Welcome& welcome(SetupDesktop desktop) {
        m_welcome = std::make_unique<Welcome>(*m_monitor, m_settings.get(), nullptr, desktop);
        m_welcome->show();
        return *m_welcome;
    }
    Preferences& preferences(SetupDesktop desktop) {
        m_updates = std::make_unique<Updates>(m_settings.get(), m_fake.clock, false,
                                              QUrl(QStringLiteral("https://127.0.0.1:1")));
        m_preferences = std::make_unique<Preferences>(
            *m_monitor, *m_updates, *m_settings, [] {}, nullptr, desktop);
        m_preferences->show();
        return *m_preferences;
    }
    // The offer's line as shown in `view`; "(hidden)" while the offer is not.
    static QString offer(QWidget& view) {
        auto* label = view.findChild<QLabel*>(QStringLiteral("topBarText"));
        return label && label->isVisibleTo(&view) ? label->text() : QStringLiteral("(hidden)");
    }
    static QPushButton* addButton(QWidget& view) {
        auto* b = view.findChild<QPushButton*>(QStringLiteral("topBarAdd"));
        return b && b->isVisibleTo(&view) ? b : nullptr;
    }

    testsupport::DbusDaemon daemon;
    QDBusConnection bus{QString()};
    std::unique_ptr<testsupport::Process> shell;
    std::unique_ptr<Welcome> m_welcome;
    std::unique_ptr<Updates> m_updates;
    std::unique_ptr<Preferences> m_preferences;
};

TEST_F(TopBarViews, OfferedOnlyWhereTheShellLacksTheExtension) {
    launch();
    struct Row {
        const char* name;
        const char* info; // null: no Shell
        bool offered;
    };
    const Row rows[] = {
        {"not GNOME", nullptr, false},
        {"running", "ret = {'state': dbus.Double(1.0)}", false},
        {"off", "ret = {'state': dbus.Double(2.0)}", true},
        {"missing", "ret = dbus.Dictionary({}, signature='sv')", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir data;
        testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.path());
        if (row.info) startShell(row.info);
        GnomeTopBar topBar(bus, true);
        for (QWidget* view : {static_cast<QWidget*>(&welcome({InputBackend::evdev, &topBar})),
                              static_cast<QWidget*>(&preferences({InputBackend::evdev, &topBar}))}) {
            EXPECT_EQ(offer(*view), row.offered ? localized("topBarWhy") : QStringLiteral("(hidden)"));
            EXPECT_EQ(addButton(*view) != nullptr, row.offered);
        }
        m_welcome.reset();
        m_preferences.reset();
        shell.reset();
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return !testsupport::registered(bus, QStringLiteral("org.gnome.Shell")); }));
    }
}

TEST_F(TopBarViews, TheButtonAddsItAndSaysWhatIsLeftToDo) {
    launch();
    for (const bool wayland : {true, false}) {
        SCOPED_TRACE(wayland ? "Wayland" : "X11");
        testsupport::TempDir data;
        testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.path());
        startShell("ret = dbus.Dictionary({}, signature='sv')");
        GnomeTopBar topBar(bus, wayland);
        const SetupDesktop desktop{wayland ? InputBackend::evdev : InputBackend::x11, &topBar};
        Welcome& w = welcome(desktop);
        Preferences& p = preferences(desktop);
        auto* access = w.findChild<QLabel*>(QStringLiteral("access"));
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(), localized(wayland ? "access" : "accessX11"));
        ASSERT_NE(addButton(w), nullptr);
        addButton(w)->click();
        // Laid out for the Shell 43 that runs, in the user's extensions.
        EXPECT_TRUE(QFile::exists(QString::fromStdString(
            data.path() + "/gnome-shell/extensions/keyglide@keyglide.app/extension.js")));
        const QString next = localized(wayland ? "topBarLogin" : "topBarRestart");
        EXPECT_EQ(offer(w), next);
        EXPECT_EQ(offer(p), next) << "the other page follows";
        EXPECT_EQ(addButton(w), nullptr);
        m_welcome.reset();
        m_preferences.reset();
        shell.reset();
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return !testsupport::registered(bus, QStringLiteral("org.gnome.Shell")); }));
    }
}

} // namespace
