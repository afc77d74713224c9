// SIGTERM, SIGINT and SIGHUP end the program through the normal quit path: the Monitor's
// termination handler counts the pending word and its save is on disk when the loop returns.

#include <csignal>

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "e2e_util.h"
#include "history/history.h"
#include "monitor/monitor.h"
#include "platform/desktop/quit_signals.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "support.h"
#include "testing/fakes.h"

using namespace keyglide;
using testsupport::letter;
using testsupport::sumOf;

TEST(Quit, SignalsSaveThePendingWord) {
    int argc = 1;
    char name[] = "quit_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        testsupport::MonitorHome home;
        home.settings.setValue(settings_keys::started, true);
        testsupport::SystemTimeFakePlatform fake;
        fake.focus.setFrontmost("org.gnome.TextEditor", 0);
        Platform platform = fake.platform();
        QuitOnSignals quit;
        ASSERT_TRUE(quit.installed());
        Monitor monitor(platform, &home.settings, false);
        ASSERT_TRUE(fake.input.attached());

        // "hello" with no space after it: a word only the quit path finishes.
        QTimer::singleShot(0, [&] {
            for (const char* c : {"h", "e", "l", "l", "o"}) fake.input.feed(letter(c));
            raise(sig);
        });
        // A hang fails instead of blocking.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { app.exit(99); });
        watchdog.start(10000);
        ASSERT_EQ(app.exec(), 0);

        history::History reader;
        glide::Stats stored = testsupport::sumOf(reader.load());
        EXPECT_EQ(stored.keys, 5);
        EXPECT_EQ(stored.words, 1);
    }
}
