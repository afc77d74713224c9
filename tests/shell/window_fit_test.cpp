// The main window and "What is stored" on small screens, as a person meets them: a private Xvfb of
// that size, openbox framing and placing the windows, Qt scaling by QT_SCALE_FACTOR, an interface
// language of long words. This program runs itself once per screen with that display, scale and
// language; the run inside shows the windows and tells where their frames and their controls
// ended up, and the test checks that all of them lie on the screen.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "history/calendar.h"
#include "history/history.h"
#include "monitor/monitor.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "qt_support.h"
#include "shell/dashboard.h"
#include "shell/day_header.h"
#include "shell/main_window.h"
#include "shell/sidebar.h"
#include "shell/stored_page.h"
#include "support.h"
#include "testing/fakes.h"
#include "ui/texts.h"
#include "updates/updates.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

const char* const childSwitch = "KEYGLIDE_WINDOW_FIT_RUN";
const char* const languageSwitch = "KEYGLIDE_WINDOW_FIT_LANGUAGE";

void report(const char* name, const QRect& r) {
    std::printf("%s %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
}

QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

TEST(WindowFitRun, ShowsTheWindowAndTellsWhereEverythingIs) {
    if (qEnvironmentVariableIsEmpty(childSwitch)) GTEST_SKIP() << "run by WindowFit, on a display of its own";
    testsupport::TempDir home;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", home.file("config")};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", home.file("data")};
    Settings settings{QString::fromStdString(home.file("config/Keyglide/Keyglide.conf"))};
    settings.setValue(settings_keys::started, true);
    settings.setValue(settings_keys::language, qEnvironmentVariable(languageSwitch, QStringLiteral("en")));
    settings.setValue(settings_keys::apps, true);
    setLanguageSettings(&settings);
    {
        // A day of typing, so that the report offers its share button.
        history::History store;
        store.load();
        glide::Rows rows;
        rows[history::bucketKey(std::chrono::system_clock::now(), "org.gnome.TextEditor")] =
            glide::Stats(1234, 6170, 7300, 23 * 60000);
        store.save(rows);
    }
    FakePlatform fake;
    Monitor monitor{fake.platform(), &settings, false};
    const SystemClock clock;
    Updates updates(&settings, clock, false, QUrl(QStringLiteral("https://127.0.0.1:1")));
    MainWindow window(settings, [&] { return new Dashboard(monitor, updates, settings, clock); });
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The frame's size is known once the window manager has said how wide it is.
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry() != window.geometry(); }, 10000)) << "no frame";
    QTest::qWait(100); // a last move or resize from the window manager
    auto* dashboard = static_cast<Dashboard*>(window.content());
    ASSERT_TRUE(dashboard->header());

    report("screen", window.screen()->availableGeometry());
    report("frame", window.frameGeometry());
    report("span", onScreen(dashboard->header()->spanMenu()));
    report("previousDay", onScreen(dashboard->header()->previous()));
    report("nextDay", onScreen(dashboard->header()->next()));
    auto* share = dashboard->page()->findChild<QAbstractButton*>(QStringLiteral("share"));
    ASSERT_TRUE(share);
    report("share", onScreen(share));
    int entry = 0;
    for (QAbstractButton* button : dashboard->sidebar()->findChildren<QAbstractButton*>())
        if (button->isVisible()) report(("sidebar-" + std::to_string(entry++)).c_str(), onScreen(button));

    // "What is stored", over the window, and its confirmation over it.
    auto* stored = new StoredPage(monitor, &window);
    stored->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stored));
    ASSERT_TRUE(waitFor([&] { return stored->frameGeometry() != stored->geometry(); }, 10000)) << "no frame";
    QTest::qWait(100);
    report("storedFrame", stored->frameGeometry());
    report("storedDay", onScreen(stored->findChild<QComboBox*>(QStringLiteral("day"))));
    report("storedJson", onScreen(stored->findChild<QAbstractButton*>(QStringLiteral("exportJson"))));
    report("storedDeleteDay", onScreen(stored->findChild<QAbstractButton*>(QStringLiteral("deleteDay"))));
    report("storedDeleteApp", onScreen(stored->findChild<QAbstractButton*>(QStringLiteral("deleteApp"))));
    stored->askDeleteDay();
    ASSERT_TRUE(stored->dialog());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stored->dialog()));
    ASSERT_TRUE(
        waitFor([&] { return stored->dialog()->frameGeometry() != stored->dialog()->geometry(); }, 10000));
    QTest::qWait(100);
    report("confirmation", stored->dialog()->frameGeometry());
    setLanguageSettings(nullptr);
}

TEST(WindowFit, TheWindowAndItsHeaderLieOnSmallScreensAtScaleOneAndTwo) {
    ASSERT_TRUE(testsupport::haveProgram("openbox")) << "scripts/deps installs openbox";
    struct Row {
        const char* name;
        const char* screen;
        const char* scale;
        const char* language;
    };
    const Row rows[] = {
        {"1920 × 1080 at scale 2, in German", "1920x1080x24", "2", "de"},
        {"1366 × 768 at scale 1, in Finnish", "1366x768x24", "1", "fi"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::Xvfb xvfb(row.screen);
        testsupport::TempDir home;
        const std::vector<std::string> base{"DISPLAY=" + xvfb.display(), "HOME=" + home.path(),
                                            "XDG_CONFIG_HOME=" + home.file("config")};
        testsupport::Process openbox({"openbox", "--sm-disable"}, base);
        // openbox has taken the screen once it names itself on the root window.
        ASSERT_TRUE(waitFor(
            [&] {
                std::string out;
                testsupport::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out, base);
                return out.find("window id") != std::string::npos;
            },
            10000))
            << "openbox did not start";

        std::vector<std::string> env = base;
        env.insert(env.end(),
                   {std::string(childSwitch) + "=1", "QT_QPA_PLATFORM=xcb",
                    std::string("QT_SCALE_FACTOR=") + row.scale, "QT_AUTO_SCREEN_SCALE_FACTOR=0",
                    "QT_ENABLE_HIGHDPI_SCALING=1", std::string(languageSwitch) + "=" + row.language});
        std::string out;
        const int status = testsupport::run(
            {testsupport::selfPath(), "--gtest_filter=WindowFitRun.*", "--gtest_brief=1"}, &out, env);
        ASSERT_EQ(status, 0) << out;

        std::map<std::string, QRect> rects;
        std::istringstream lines(out);
        std::string name;
        int x, y, w, h;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            if (fields >> name >> x >> y >> w >> h) rects[name] = QRect(x, y, w, h);
        }
        ASSERT_TRUE(rects.count("screen") && rects.count("frame")) << out;
        const QRect screen = rects["screen"];
        const int scale = std::atoi(row.scale);
        EXPECT_EQ(screen.size() * scale, QSize(std::atoi(row.screen), std::atoi(strchr(row.screen, 'x') + 1)))
            << "the screen as Qt sees it, in logical pixels";
        for (const char* frame : {"frame", "storedFrame", "confirmation"}) {
            ASSERT_TRUE(rects.count(frame)) << out;
            const QRect r = rects[frame];
            EXPECT_TRUE(screen.contains(r))
                << frame << " " << r.x() << "," << r.y() << " " << r.width() << "×" << r.height();
        }
        struct Control {
            const char* name;
            const char* frame;
        };
        for (const auto& [control, frame] : {Control{"span", "frame"},
                                             {"previousDay", "frame"},
                                             {"nextDay", "frame"},
                                             {"share", "frame"},
                                             {"sidebar-0", "frame"},
                                             {"sidebar-3", "frame"},
                                             {"storedDay", "storedFrame"},
                                             {"storedJson", "storedFrame"},
                                             {"storedDeleteDay", "storedFrame"},
                                             {"storedDeleteApp", "storedFrame"}}) {
            SCOPED_TRACE(control);
            ASSERT_TRUE(rects.count(control)) << out;
            const QRect r = rects[control];
            EXPECT_FALSE(r.isEmpty());
            EXPECT_TRUE(screen.contains(r) && rects[frame].contains(r))
                << r.x() << "," << r.y() << " " << r.width() << "×" << r.height();
        }
    }
}
