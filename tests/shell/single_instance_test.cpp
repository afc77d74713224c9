// One instance per user: the second launch hands over to the first; strangers are turned away.

#include <QSignalSpy>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "qt_support.h"
#include "shell/single_instance.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

// A later launch, which blocks while it asks: on a thread of its own, so the first one can answer.
struct Launch {
    explicit Launch(QString folder)
        : thread([this, folder] {
              SingleInstance second(folder);
              role = second.claim();
              done = true;
          }) {}
    ~Launch() { thread.join(); }
    std::atomic<bool> done = false;
    SingleInstance::Role role = SingleInstance::Role::failed;
    std::thread thread;
};

TEST(SingleInstance, ASecondLaunchAsksTheFirstToShowItselfAndStops) {
    testsupport::TempDir runtime;
    const QString folder = QString::fromStdString(runtime.file("app.keyglide.Keyglide"));
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    EXPECT_EQ(std::filesystem::status(folder.toStdString()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    {
        Launch second(folder);
        ASSERT_TRUE(waitFor([&] { return second.done.load(); }));
        EXPECT_EQ(second.role, SingleInstance::Role::handedOver);
    }
    EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstance, ALockLeftByADeadProcessIsTakenOver) {
    testsupport::TempDir runtime;
    const std::string folder = runtime.file("app.keyglide.Keyglide");
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // What a killed instance leaves: its lock naming a process that is gone, and its socket.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    testsupport::writeFile(folder + "/instance.lock", std::to_string(gone) + "\nkeyglide\n" +
                                                          QSysInfo::machineHostName().toStdString() + "\n");
    testsupport::writeFile(folder + "/instance", "");
    SingleInstance next(QString::fromStdString(folder));
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

TEST(SingleInstance, AFolderThatIsNotPrivatelyOursIsNotUsed) {
    testsupport::TempDir runtime;
    const std::string elsewhere = runtime.file("elsewhere");
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, runtime.file("link"));
    EXPECT_EQ(SingleInstance(QString::fromStdString(runtime.file("link"))).claim(),
              SingleInstance::Role::failed)
        << "a link is not followed";
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/instance.lock"));

    const std::string open = runtime.file("open");
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    EXPECT_EQ(SingleInstance(QString::fromStdString(open)).claim(), SingleInstance::Role::primary);
    EXPECT_EQ(std::filesystem::status(open).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << "our own folder is closed to others";

    if (geteuid() == 0) {
        const std::string theirs = runtime.file("theirs");
        std::filesystem::create_directory(theirs);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(SingleInstance(QString::fromStdString(theirs)).claim(), SingleInstance::Role::failed);
        EXPECT_FALSE(std::filesystem::exists(theirs + "/instance.lock"));
    }
}

TEST(SingleInstance, APeerOfAnotherUserGetsNoAnswer) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    testsupport::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::all);
    const QString path = QString::fromStdString(runtime.file("instance"));
    InstanceServer server;
    ASSERT_TRUE(server.listen(path, true)); // reachable by anyone, so that the peer check is what stands
    QSignalSpy shown(&server, &InstanceServer::showRequested);

    // The stranger sends the request and reads what comes back until the connection closes.
    const std::string script = "import socket,sys\n"
                               "s=socket.socket(socket.AF_UNIX)\n"
                               "s.connect(sys.argv[1])\n"
                               "s.sendall(b'show\\n')\n"
                               "data=b''\n"
                               "while True:\n"
                               "    try: b=s.recv(64)\n"
                               "    except ConnectionResetError: break\n"
                               "    if not b: break\n"
                               "    data+=b\n"
                               "sys.exit(3 if data else 0)\n";
    std::atomic<int> status = -1;
    std::thread stranger([&] {
        status = testsupport::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                   "/usr/bin/python3", "-c", script, path.toStdString()});
    });
    ASSERT_TRUE(waitFor([&] { return status.load() != -1; }));
    stranger.join();
    EXPECT_EQ(status.load(), 0) << "connected, and closed without an answer";
    EXPECT_EQ(shown.count(), 0);

    // The same request from us is answered: the server was listening all along.
    std::atomic<bool> answered = false, done = false;
    std::thread us([&] {
        answered = askToShow(path);
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    us.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(shown.count(), 1);
}

} // namespace
