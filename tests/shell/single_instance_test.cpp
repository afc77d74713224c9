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

// Without a runtime folder the instance's folder is under the temporary folder, in one of ours
// that anyone may have made first: it is checked as the instance's own folder is.
TEST(SingleInstance, WithoutARuntimeFolderTheFolderAboveItIsCheckedToo) {
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    enum Kind { missing, ours, theirs, link };
    struct Row {
        const char* name;
        Kind kind;
        SingleInstance::Role role;
        const char* problem;
    };
    const Row rows[] = {
        {"missing: made for us alone", missing, SingleInstance::Role::primary, ""},
        {"ours, open to everyone: closed", ours, SingleInstance::Role::primary, ""},
        {"another user's, open to everyone", theirs, SingleInstance::Role::failed,
         "it belongs to another user"},
        {"a link to a folder of ours", link, SingleInstance::Role::failed, "it is a symbolic link"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.kind == theirs && geteuid() != 0) continue; // only root can make another user's folder
        testsupport::TempDir tmp;
        testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path());
        const std::string above = tmp.file("keyglide-" + std::to_string(getuid()));
        if (row.kind == ours || row.kind == theirs) {
            std::filesystem::create_directory(above);
            std::filesystem::permissions(above, std::filesystem::perms::all);
            if (row.kind == theirs) {
                ASSERT_EQ(chown(above.c_str(), 65534, 65534), 0);
            }
        } else if (row.kind == link) {
            std::filesystem::create_directory(tmp.file("elsewhere"));
            std::filesystem::create_directory_symlink(tmp.file("elsewhere"), above);
        }
        const QString folder = SingleInstance::defaultFolder();
        ASSERT_EQ(folder.toStdString(), above + "/app.keyglide.Keyglide");
        SingleInstance instance(folder);
        EXPECT_EQ(instance.claim(), row.role);
        if (row.role == SingleInstance::Role::primary) {
            EXPECT_EQ(std::filesystem::status(above).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all);
            EXPECT_TRUE(instance.problem().isEmpty());
        } else {
            EXPECT_EQ(instance.problem().toStdString(), above + " is not used: " + row.problem);
            EXPECT_FALSE(std::filesystem::exists(folder.toStdString())) << "nothing is made in it";
        }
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
