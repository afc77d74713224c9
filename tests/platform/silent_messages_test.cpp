#include "platform/silent_messages.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a child writes to its standard error while it runs `body`.
std::string stderrOf(void (*body)()) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        ::dup2(pipe[1], STDERR_FILENO);
        ::close(pipe[0]);
        body();
        _exit(0);
    }
    ::close(pipe[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return out;
}

TEST(SilentMessages, QtPrintsNothingOnceSilenced) {
    EXPECT_NE(stderrOf([] { qWarning("a plugin complains"); }), "") << "Qt prints by default";
    EXPECT_EQ(stderrOf([] {
                  keyglide::silenceQtMessages();
                  qDebug("debug");
                  qWarning("a plugin complains");
                  qCritical("critical");
              }),
              "");
}

TEST(SilentMessages, AFatalErrorIsStillSaid) {
    const std::string out = stderrOf([] {
        keyglide::silenceQtMessages();
        qWarning("a plugin complains");
        qFatal("the end");
    });
    EXPECT_EQ(out, "keyglide: the end\n") << "once, and nothing of the silenced warning";
}

// Qt's own texts, as Qt 6.4 writes them when no platform plugin starts.
TEST(SilentMessages, APlatformFailureIsOneLineThatSaysWhatIsMissing) {
    const QString fatal = QStringLiteral(
        "This application failed to start because no Qt platform plugin could be initialized. Reinstalling "
        "the application may fix this problem.\n\nAvailable platform plugins are: minimal, offscreen, "
        "xcb.\n");
    struct Row {
        const char* name;
        QStringList earlier;
        bool wayland;
        QString line;
    };
    const Row rows[] = {
        {"the Wayland plugin is missing",
         {QStringLiteral("Could not find the Qt platform plugin \"wayland\" in \"\"")},
         true,
         QStringLiteral(
             "cannot open a window. Qt's \"wayland\" platform plugin is not installed (Debian: apt "
             "install qt6-wayland). Installed platforms: minimal, offscreen, xcb; QT_QPA_PLATFORM "
             "chooses one.")},
        {"no X server, in a Wayland session without the Wayland plugin",
         {QStringLiteral("an unrelated warning"), QStringLiteral("could not connect to display "),
          QStringLiteral("Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.")},
         true,
         QStringLiteral(
             "cannot open a window. Qt's \"xcb\" platform plugin could not start: could not connect "
             "to display; Qt's \"wayland\" platform plugin is not installed (Debian: apt install "
             "qt6-wayland). Installed platforms: minimal, offscreen, xcb; QT_QPA_PLATFORM chooses one.")},
        {"a name no plugin has",
         {QStringLiteral("Could not find the Qt platform plugin \"nosuch\" in \"\"")},
         false,
         QStringLiteral("cannot open a window. Qt has no platform plugin \"nosuch\". Installed platforms: "
                        "minimal, offscreen, xcb; QT_QPA_PLATFORM chooses one.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keyglide::platformFailureLine(row.earlier, fatal, row.wayland).toStdString(),
                  row.line.toStdString());
    }
    EXPECT_TRUE(keyglide::platformFailureLine({}, QStringLiteral("out of memory"), false).isEmpty())
        << "another fatal error is printed as Qt wrote it";
}

} // namespace
