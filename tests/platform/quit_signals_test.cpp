#include <csignal>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/desktop/quit_signals.h"

using namespace keyglide;

TEST(QuitSignals, EachSignalQuitsThroughTheNormalPath) {
    int argc = 1;
    char name[] = "quit_signals_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        QuitOnSignals quit;
        ASSERT_TRUE(quit.installed());
        QSignalSpy aboutToQuit(&app, &QCoreApplication::aboutToQuit);
        QSignalSpy received(&quit, &QuitOnSignals::received);
        QTimer::singleShot(0, [sig] { raise(sig); });
        // A watchdog so a failure ends the loop instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { app.exit(99); });
        watchdog.start(5000);
        EXPECT_EQ(app.exec(), 0);
        EXPECT_EQ(aboutToQuit.count(), 1);
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toInt(), sig);
    }
}

TEST(QuitSignals, PreviousHandlersComeBack) {
    static int seen = 0;
    auto previous = signal(SIGHUP, [](int) { ++seen; });
    {
        int argc = 1;
        char name[] = "quit_signals_test";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        QuitOnSignals quit;
        QuitOnSignals second; // only one instance holds the signals
        EXPECT_TRUE(quit.installed());
        EXPECT_FALSE(second.installed());
    }
    raise(SIGHUP);
    EXPECT_EQ(seen, 1);
    signal(SIGHUP, previous);
}
