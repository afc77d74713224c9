// The tray item and the bus object over a monitor of fakes, on a private session bus: a second
// in which nothing changed sends nothing to the panels, and the live speed they show goes to the
// idle state when the typing run is over.

#include "shell/bus_object.h"
#include "shell/tray.h"

#include "fixture.h"
#include "platform/settings_keys.h"
#include "ui/format.h"
#include "updates/updates.h"

#include <dbus_mock.h>
#include <qt_support.h>

#include <QDBusConnection>
#include <QDBusMessage>

using namespace keyglide;

namespace {

// What the bus object tells listeners, as a panel hears it.
class Listener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;

public slots:
    void changed(const QString&, const QVariantMap& properties, const QStringList&) {
        changes.append(properties);
    }
};

class PanelTest : public test::MonitorTest {
public:
    PanelTest() : m_address("DBUS_SESSION_BUS_ADDRESS", m_daemon.address()) {
        markStarted();
        launch();
        m_updates = std::make_unique<Updates>(m_settings.get(), m_fake.clock, false,
                                              QUrl(QStringLiteral("https://127.0.0.1:1")));
    }
    ~PanelTest() override { m_updates.reset(); }

    // The one-second timer, fired by hand, and the turn of the event loop the views refresh in.
    void seconds(int n) {
        for (int i = 0; i < n; ++i) {
            m_fake.clock.advance(1000);
            m_monitor->refresh();
            QCoreApplication::processEvents();
        }
    }
    // Typing at five keys a second for `n` seconds: a live speed from the fifth second on.
    void typeFor(int n) {
        for (int i = 0; i < n; ++i) {
            type("abcd ", 200);
            seconds(1);
        }
    }

    testsupport::DbusDaemon m_daemon;
    testsupport::ScopedEnv m_address;
    std::unique_ptr<Updates> m_updates;
};

TEST_F(PanelTest, AQuietSecondSendsNothingToThePanels) {
    QDBusConnection panel = testsupport::connectTo(m_daemon);
    Listener listener;
    ASSERT_TRUE(panel.connect(
        QString(), QString::fromLatin1(BusObject::path), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), &listener, SLOT(changed(QString, QVariantMap, QStringList))));
    BusObject object(*m_monitor, m_settings.get());
    ASSERT_TRUE(object.publish());
    ASSERT_TRUE(testsupport::waitFor([&] { return !listener.changes.isEmpty(); }))
        << "the first figures when the object appears";
    listener.changes.clear();

    seconds(20);
    type("one two ", 100);
    seconds(1);
    // Signals from one sender arrive in order: any for the quiet seconds came before this one.
    ASSERT_TRUE(testsupport::waitFor([&] { return !listener.changes.isEmpty(); }));
    QTest::qWait(50);
    ASSERT_EQ(listener.changes.size(), 1) << "one signal, for the second that counted the words";
    EXPECT_EQ(listener.changes[0].value(QStringLiteral("TodayWords")).toLongLong(), 2);
    EXPECT_FALSE(listener.changes[0].contains(QStringLiteral("Status"))) << "still idle";
}

TEST_F(PanelTest, TheLiveSpeedInTheTrayGoesToTheIdleStateWhenTheRunEnds) {
    m_settings->setValue(settings_keys::menu, 0); // the live speed
    TrayItem tray(*m_monitor, *m_updates, *m_settings);
    BusObject object(*m_monitor, m_settings.get());
    ASSERT_TRUE(object.publish());
    const auto tip = [&] { return tray.icon().toolTip(); };
    EXPECT_EQ(tip(), QStringLiteral("Keyglide · — WPM"));

    typeFor(8); // the last key a second ago
    ASSERT_TRUE(m_monitor->live().has_value());
    EXPECT_EQ(tip(), QStringLiteral("Keyglide · ") + speedText(m_monitor->live()) + QStringLiteral(" WPM"));

    int gone = 0; // the second after the last key's at which the speed went
    for (int second = 2; second <= 70; ++second) {
        const std::optional<int64_t> before = m_monitor->live();
        const qint64 icon = tray.icon().icon().cacheKey();
        seconds(1);
        SCOPED_TRACE(second);
        const std::optional<int64_t> live = m_monitor->live();
        // The figure follows the speed, and the icon is drawn again only when the figure changed.
        EXPECT_EQ(tip(), QStringLiteral("Keyglide · ") + speedText(live) + QStringLiteral(" WPM"));
        EXPECT_EQ(tray.icon().icon().cacheKey() != icon, speedText(live) != speedText(before));
        if (!gone && !live) gone = second;
    }
    EXPECT_EQ(gone, 5) << "the run ends five idle seconds after the last key, and its speed with it";
    EXPECT_EQ(tip(), QStringLiteral("Keyglide · — WPM"));
    EXPECT_EQ(m_monitor->status(), "idle");
    EXPECT_EQ(object.label(), QStringLiteral("— WPM")) << "what the panels that show text show";
}

} // namespace

#include "tray_item_test.moc"
