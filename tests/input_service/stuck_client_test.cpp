// The service in this process, reading umockdev's recorded keyboard, with a client that stops
// reading: what waits for it stays bounded, and the client is dropped rather than waited for.
//
// The test program runs itself under umockdev-run; the child half runs the service.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "input_service/input_service.h"
#include "input_service/seat_watch.h"
#include "service_test_util.h"

using namespace keyglide;
using namespace testsupport::service;

namespace {

using StuckClient = ServiceFixture;

TEST_F(StuckClient, IsDroppedAndNothingPilesUpForIt) {
    if (!testsupport::haveProgram("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    std::vector<std::string> argv = umockdevKeyboard("us-typing.evemu");
    argv.insert(argv.end(), {testsupport::selfPath(), "--gtest_filter=StuckClientChild.*"});
    std::string out;
    int status = testsupport::run(
        argv, &out,
        {"KEYGLIDE_STUCK_CHILD=" + dir.file("child.socket"), "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address(),
         "XLOCALEDIR=/usr/share/X11/locale", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The half that runs inside the testbed.
TEST(StuckClientChild, ServesUntilTheClientStopsReading) {
    const char* path = std::getenv("KEYGLIDE_STUCK_CHILD");
    if (!path) GTEST_SKIP() << "runs only inside umockdev-run, started by StuckClient";
    testsupport::application();
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                        QStringLiteral("stuck"));
    SeatWatch seat(bus);
    ASSERT_EQ(seat.activeUser(), ::getuid());
    InputService service(testsupport::listenUnix(path), seat);

    RawClient client(path);
    client.open(); // and never reads again
    ASSERT_TRUE(testsupport::waitFor([&] { return service.streaming(); }));
    EXPECT_EQ(service.openDevices(), std::vector<std::string>{"/dev/input/event3"});

    KeyEvent typed;
    typed.type = event_type::keyDown;
    typed.keyCode = key_code::other;
    typed.characters = "a";
    typed.sourceState = 1;
    // Far more than any socket holds.
    size_t most = 0;
    int sent = 0;
    for (; sent < 1000000 && service.serving(); ++sent) {
        service.forward({typed});
        most = std::max(most, service.pendingBytes());
    }
    EXPECT_FALSE(service.serving()) << "dropped after " << sent << " events";
    EXPECT_LE(most, InputService::maxPending + proto::eventFrame({}).size());
    EXPECT_EQ(service.pendingBytes(), 0u);
    EXPECT_FALSE(service.streaming()) << "its devices are closed";
    EXPECT_TRUE(service.openDevices().empty());

    // The next client is served from a clean slate.
    RawClient next(path);
    next.open();
    testsupport::waitFor([&] { return service.streaming(); });
    next.readUntil([](const auto& frames) { return !frames.empty(); }, 0);
    EXPECT_TRUE(service.serving());
}

} // namespace
