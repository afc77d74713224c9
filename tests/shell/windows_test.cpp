// The main window and the popover's window: what only they do, over a monitor of fakes.

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "monitor/monitor.h"
#include "platform/settings.h"
#include "qt_support.h"
#include "reports/pop.h"
#include "shell/main_window.h"
#include "shell/pop_window.h"
#include "support.h"
#include "testing/fakes.h"
#include "ui/texts.h"
#include "updates/updates.h"

using namespace keyglide;

namespace {

class Windows : public ::testing::Test {
protected:
    Windows() { setLanguageSettings(&settings); }
    ~Windows() override { setLanguageSettings(nullptr); }

    testsupport::TempDir home;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", home.file("config")};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", home.file("data")};
    Settings settings{QString::fromStdString(home.file("config/Keyglide/Keyglide.conf"))};
    FakePlatform fake;
    Monitor monitor{fake.platform(), &settings, false};
};

TEST_F(Windows, TheMainWindowRebuildsItsContentOnALanguageChangeAndHidesWhenClosed) {
    int made = 0;
    MainWindow window(settings, [&] {
        ++made;
        auto* label = new QLabel(localized(QStringLiteral("today")));
        label->setObjectName(QStringLiteral("content"));
        return label;
    });
    EXPECT_EQ(window.windowTitle(), "Keyglide");
    // The usual 1000 × 700 where the screen has room for it (offscreen's screen is 800 × 600).
    const QSize available = window.screen()->availableGeometry().size();
    EXPECT_EQ(window.size(), QSize(1000, 700).boundedTo(available - QSize(16, 48)));
    EXPECT_EQ(made, 0) << "no content before the window is shown";
    QSignalSpy shown(&window, &MainWindow::contentShown);
    window.present();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(window.content()->minimumSize(), QSize(850, 590).boundedTo(window.size()));

    settings.setValue(settings_keys::language, QStringLiteral("en"));
    const QString english = static_cast<QLabel*>(window.content())->text();
    const int before = made, shownBefore = shown.count();
    settings.setValue(settings_keys::language, QStringLiteral("de"));
    EXPECT_EQ(made, before + 1);
    EXPECT_NE(static_cast<QLabel*>(window.content())->text(), english) << "every text looked up again";
    EXPECT_EQ(shown.count(), shownBefore + 1) << "a new content is shown";

    EXPECT_TRUE(window.close() || !window.isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(window.content()->objectName(), "content") << "the views go with the window";
    const int afterClose = made;
    settings.setValue(settings_keys::language, QStringLiteral("fr"));
    EXPECT_EQ(made, afterClose) << "a closed window makes its content when it opens";
    window.present();
    EXPECT_EQ(made, afterClose + 1) << "reopening starts afresh";
    EXPECT_EQ(shown.count(), shownBefore + 2);
    window.present(); // already open: only to the front
    EXPECT_EQ(made, afterClose + 1);
    EXPECT_EQ(shown.count(), shownBefore + 2);

    // Shown by other means than present(), as a window manager or a session restore may: complete.
    window.close();
    window.show();
    EXPECT_EQ(made, afterClose + 2);
    EXPECT_EQ(window.content()->objectName(), "content");
    EXPECT_EQ(shown.count(), shownBefore + 3);
}

TEST(WindowFitting, TheUsualSizeWhereItFitsElseAllTheRoomThereIs) {
    struct Row {
        const char* name;
        QSize available;
        QMargins frame;
        WindowFit fit;
    };
    const Row rows[] = {
        {"a large screen", {1920, 1080}, {1, 20, 1, 1}, {{1000, 700}, {850, 590}, {1918, 1059}}},
        {"1366 × 768 under a panel", {1366, 740}, {1, 24, 1, 1}, {{1000, 700}, {850, 590}, {1364, 715}}},
        {"1920 × 1080 at scale 2", {960, 540}, {1, 20, 1, 1}, {{958, 519}, {850, 519}, {958, 519}}},
        {"800 × 600, no frame known yet", {800, 600}, {8, 40, 8, 8}, {{784, 552}, {784, 552}, {784, 552}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fitWindow(row.available, row.frame), row.fit);
    }
}

TEST_F(Windows, ThePopoverFollowsTheLanguageAndClosesOnEscape) {
    Updates updates(&settings, monitor.clock(), false, QUrl(QStringLiteral("https://127.0.0.1:1")));
    PopWindow window(monitor, updates, settings);
    EXPECT_FALSE(window.link()->isVisibleTo(&window)) << "no link while no newer release is known";
    settings.setValue(settings_keys::language, QStringLiteral("en"));
    Pop* english = window.pop();
    settings.setValue(settings_keys::language, QStringLiteral("fr"));
    EXPECT_NE(window.pop(), english) << "made anew";
    window.popUp(QRect(100, 0, 24, 24));
    EXPECT_TRUE(window.isVisible());
    // A screen reader reaches it: the application's accessible children (Qt leaves popups out).
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_TRUE(app);
    bool listed = false;
    for (int i = 0; i < app->childCount(); ++i)
        listed = listed || (app->child(i) && app->child(i)->object() == &window);
    EXPECT_TRUE(listed) << "the popover is in the accessibility tree";
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST(PopoverPlacement, NextToTheIconWhereverThePanelIs) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(350, 300);
    struct Row {
        const char* name;
        QRect icon;
        QPoint at;
    };
    const Row rows[] = {
        {"top panel: below, centred", QRect(1000, 0, 24, 24), QPoint(836, 24)},
        {"bottom panel: above", QRect(1000, 1056, 24, 24), QPoint(836, 756)},
        {"top right corner: kept on the screen", QRect(1896, 0, 24, 24), QPoint(1570, 24)},
        {"left side panel: beside", QRect(0, 200, 32, 200), QPoint(32, 200)},
        {"pointer near the bottom edge", QRect(600, 1070, 1, 1), QPoint(425, 770)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PopWindow::placement(row.icon, size, screen), row.at);
    }
}

} // namespace
