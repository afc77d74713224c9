// The tray item for real: a StatusNotifierWatcher of the test's own on the program's session bus
// lets Qt register the item; the test reads what the panel would show and uses its menu.

#include <QDBusArgument>

#include "program_fixture.h"
#include "status_notifier_panel.h"

using testsupport::Program;
using testsupport::waitFor;

namespace {

struct ToolTip {
    QString title, text;
};

class Tray : public Program {
protected:
    Tray() {
        EXPECT_TRUE(panel.listen(connection()));
        settings().setValue(keyglide::settings_keys::menu, 1); // today's words beside the feather
        settings().setValue(keyglide::settings_keys::language, QStringLiteral("en"));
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
        const QDBusArgument arg = panel.item(QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon;
        arg.beginStructure();
        arg >> icon;
        largestPixmap(arg);
        arg >> tip.title >> tip.text;
        arg.endStructure();
        return tip;
    }

    QByteArray pixmap() {
        return largestPixmap(panel.item(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    }

    testsupport::StatusNotifierPanel panel;
};

TEST_F(Tray, TheItemShowsTodaysWordsAsTypingGoesOnAndPausesFromItsMenu) {
    auto program = launch();
    ASSERT_TRUE(waitFor([&] { return !panel.items().isEmpty(); }, 20000))
        << "the item registers with the panel";
    ASSERT_TRUE(waitFor([&] { return status() == "idle"; }, 20000)) << status().toStdString();
    // The panel shows the tooltip's title (Qt leaves its body empty).
    ASSERT_TRUE(waitFor([&] { return toolTip().title == "Keyglide · 0 words"; }))
        << toolTip().title.toStdString();
    EXPECT_EQ(panel.item(QStringLiteral("Title")).toString(), "Keyglide");
    const QByteArray before = pixmap();
    EXPECT_FALSE(before.isEmpty());

    desktop.activate(editor);
    desktop.sync();
    type("one two three ");
    ASSERT_TRUE(waitFor([&] { return toolTip().title == "Keyglide · 3 words"; }, 15000))
        << toolTip().title.toStdString();
    EXPECT_NE(pixmap(), before) << "the figure is drawn into the icon";

    ASSERT_TRUE(panel.clickMenu(QStringLiteral("Pause")));
    ASSERT_TRUE(waitFor([&] { return status() == "paused"; }));
    EXPECT_TRUE(waitFor([&] { return toolTip().title == "Keyglide · Paused"; }))
        << toolTip().title.toStdString();
    EXPECT_TRUE(panel.clickMenu(QStringLiteral("Resume"))) << "the entry follows the state";

    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(15000), 0);
}

} // namespace
