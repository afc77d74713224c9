// The service's own socket (--socket PATH): anyone may connect to it, and nobody who can write its
// folder can turn its mode onto another file.

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

using testsupport::Process;
using testsupport::TempDir;

namespace {

bool accepts(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Between bind() and any later step the socket's path may be replaced by a link (here by a
// preloaded bind that does it at once): the mode must already be the socket's own by then.
TEST(InputServiceSocket, ItsModeIsSetBeforeItHasAPath) {
    TempDir dir;
    testsupport::DbusDaemon systemBus(true);
    const std::string socket = dir.file("input.socket"), victim = dir.file("victim");
    testsupport::writeFile(victim, "someone's own file\n");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    // Whatever the umask of whoever starts it by hand.
    const mode_t umask = ::umask(077);
    Process service({KEYGLIDE_INPUT_SERVICE, "--socket", socket},
                    {"LD_PRELOAD=" SWAP_AFTER_BIND, "KEYGLIDE_TEST_SWAP_PATH=" + socket,
                     "KEYGLIDE_TEST_SWAP_TARGET=" + victim, "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address(),
                     "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    ::umask(umask);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(socket + ".bound") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(accepts(socket + ".bound")) << "the service listens";
    EXPECT_EQ(modeOf(victim), 0600u) << "the linked file keeps its mode";
    EXPECT_EQ(modeOf(socket + ".bound"), 0666u) << "anyone may connect: the peer check decides";
    ::kill(service.pid(), SIGTERM);
    EXPECT_EQ(service.wait(10000), 0);
}

} // namespace
