#include "platform/silent_messages.h"

#include <gtest/gtest.h>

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

} // namespace
