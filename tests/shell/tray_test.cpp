// The tray item for real: a StatusNotifierWatcher of the test's own on the program's session bus
// lets Qt register the item; the test reads what the panel would show and uses its menu.

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include "program_fixture.h"

using testsupport::Program;
using testsupport::waitFor;

namespace {

// What a panel registers: the watcher that items announce themselves to, with a host present.
class Watcher : public QObject {
    Q_OBJECT
public:
    QStringList items;
};

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    explicit WatcherAdaptor(Watcher* watcher) : QDBusAbstractAdaptor(watcher), m_watcher(watcher) {}
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return m_watcher->items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may name its bus name or its object path; the sender is the bus name then.
        m_watcher->items << (service.startsWith(QLatin1Char('/')) ? message.service() : service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    Watcher* m_watcher;
};

struct ToolTip {
    QString title, text;
};

class Tray : public Program {
protected:
    Tray() {
        auto* adaptor = new WatcherAdaptor(&watcher);
        (void)adaptor;
        QDBusConnection session = connection();
        EXPECT_TRUE(session.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher));
        EXPECT_TRUE(session.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        settings().setValue(keyglide::settings_keys::menu, 1); // today's words beside the feather
        settings().setValue(keyglide::settings_keys::language, QStringLiteral("en"));
    }

    QVariant item(const char* property) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            watcher.items.value(0), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(property);
        QDBusMessage reply = connection().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // An icon as the item sends it: pixmaps of several sizes (width, height, ARGB bytes); the
    // largest one's bytes.
    static QByteArray largestPixmap(const QDBusArgument& arg) {
        QByteArray largest;
        int largestWidth = 0;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w, h;
            QByteArray bytes;
            arg.beginStructure();
            arg >> w >> h >> bytes;
            arg.endStructure();
            if (w > largestWidth) largestWidth = w, largest = bytes;
        }
        arg.endArray();
        return largest;
    }

    ToolTip toolTip() {
        ToolTip tip;
        const QDBusArgument arg = item("ToolTip").value<QDBusArgument>();
        QString icon;
        arg.beginStructure();
        arg >> icon;
        largestPixmap(arg);
        arg >> tip.title >> tip.text;
        arg.endStructure();
        return tip;
    }

    QByteArray pixmap() { return largestPixmap(item("IconPixmap").value<QDBusArgument>()); }

    // Clicks the menu entry with that label through the exported menu, as a panel does.
    bool clickMenu(const QString& label) {
        const QString menuPath = item("Menu").value<QDBusObjectPath>().path();
        if (menuPath.isEmpty()) return false;
        QDBusMessage layout = QDBusMessage::createMethodCall(watcher.items.value(0), menuPath,
                                                             QStringLiteral("com.canonical.dbusmenu"),
                                                             QStringLiteral("GetGroupProperties"));
        QList<int> ids;
        for (int id = 0; id < 64; ++id) ids << id;
        layout << QVariant::fromValue(ids) << QStringList{QStringLiteral("label")};
        QDBusMessage reply = connection().call(layout, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) return false;
        const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
        int found = -1;
        arg.beginArray();
        while (!arg.atEnd()) {
            int id;
            QVariantMap properties;
            arg.beginStructure();
            arg >> id >> properties;
            arg.endStructure();
            if (properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('&')) == label)
                found = id;
        }
        arg.endArray();
        if (found < 0) return false;
        QDBusMessage event =
            QDBusMessage::createMethodCall(watcher.items.value(0), menuPath,
                                           QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        event << found << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return connection().call(event, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

    Watcher watcher;
};

TEST_F(Tray, TheItemShowsTodaysWordsAsTypingGoesOnAndPausesFromItsMenu) {
    auto program = launch();
    ASSERT_TRUE(waitFor([&] { return !watcher.items.isEmpty(); }, 20000))
        << "the item registers with the panel";
    ASSERT_TRUE(waitFor([&] { return status() == "idle"; }, 20000)) << status().toStdString();
    // The panel shows the tooltip's title (Qt leaves its body empty).
    ASSERT_TRUE(waitFor([&] { return toolTip().title == "Keyglide · 0 words"; }))
        << toolTip().title.toStdString();
    EXPECT_EQ(item("Title").toString(), "Keyglide");
    const QByteArray before = pixmap();
    EXPECT_FALSE(before.isEmpty());

    desktop.activate(editor);
    desktop.sync();
    type("one two three ");
    ASSERT_TRUE(waitFor([&] { return toolTip().title == "Keyglide · 3 words"; }, 15000))
        << toolTip().title.toStdString();
    EXPECT_NE(pixmap(), before) << "the figure is drawn into the icon";

    ASSERT_TRUE(clickMenu("Pause"));
    ASSERT_TRUE(waitFor([&] { return status() == "paused"; }));
    EXPECT_TRUE(waitFor([&] { return toolTip().title == "Keyglide · Paused"; }))
        << toolTip().title.toStdString();
    EXPECT_TRUE(clickMenu("Resume")) << "the entry follows the state";

    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(15000), 0);
}

} // namespace

#include "tray_test.moc"
