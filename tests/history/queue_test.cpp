#include "history/history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using keyglide::history::History;
using keyglide::history::Rows;
using keyglide::history::SerialQueue;

std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(SerialQueue, JobsRunOneAtATimeInOrderOnTheNamedThread) {
    SerialQueue queue("local.history");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    const auto [name, id] = queue.sync([] { return std::pair(threadName(), std::this_thread::get_id()); });
    EXPECT_EQ(name, "local.history");
    EXPECT_NE(id, std::this_thread::get_id());
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[size_t(i)], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncReturnsTheResultOrTheError) {
    SerialQueue queue("local.history");
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    EXPECT_THROW(queue.sync([]() -> int { throw std::invalid_argument("no"); }), std::invalid_argument);
    // From a job on the queue, a sync call runs in place instead of waiting for itself.
    EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 7; }) + 1; }), 8);
    // A job that failed leaves the queue working.
    queue.async([] { throw std::runtime_error("dropped"); });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

TEST(SerialQueue, AsyncDoesNotWaitAndDrainDoes) {
    SerialQueue queue("local.history");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{false}, second{false};
    queue.async([&, released] {
        released.wait();
        first = true;
    });
    queue.async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        second = true;
    });
    EXPECT_FALSE(first);
    std::thread releaser([&] { release.set_value(); });
    queue.drain();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    releaser.join();
}

TEST(SerialQueue, GoingAwayRunsWhatIsQueued) {
    std::atomic<int> done{0};
    {
        SerialQueue queue("local.history");
        for (int i = 0; i < 50; ++i)
            queue.async([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++done;
            });
    }
    EXPECT_EQ(done, 50);
}

glide::Stats stats(int64_t n) {
    return glide::Stats(n, n * 5, n * 6, n * 1000);
}

TEST(HistoryQueue, AnAsyncSaveWritesItsOwnCopy) {
    testsupport::TempDir temp;
    Rows rows = {{"2024-03-05|14|3600|1709643600|", stats(1)}};
    const Rows queued = rows;
    {
        History history(std::chrono::milliseconds(50));
        history.load(temp.path());
        std::promise<void> release;
        auto released = release.get_future().share();
        history.queue().async([released] { released.wait(); });
        bool failed = false;
        history.saveAsync(rows, [&](std::exception_ptr) { failed = true; });
        // The caller goes on counting while the save waits its turn.
        rows["2024-03-05|14|3600|1709643600|"] = stats(2);
        rows["2024-03-05|15|3600|1709647200|"] = stats(3);
        release.set_value();
        history.drain();
        EXPECT_FALSE(failed);
    }
    History history(std::chrono::milliseconds(50));
    EXPECT_EQ(history.load(temp.path()), queued);
}

TEST(HistoryQueue, AFailedAsyncSaveIsReportedFromTheQueue) {
    History history(std::chrono::milliseconds(50));
    std::promise<std::pair<std::string, std::exception_ptr>> reported;
    // Nothing loaded yet, so there is no database to write to.
    history.saveAsync({{"2024-03-05|14|3600|1709643600|", stats(1)}}, [&](std::exception_ptr error) {
        reported.set_value({threadName(), error});
    });
    auto [thread, error] = reported.get_future().get();
    EXPECT_EQ(thread, "local.history");
    EXPECT_THROW(std::rethrow_exception(error), History::Failure);
}

TEST(HistoryQueue, SavesQueuedAtQuitAreWrittenBeforeTheHistoryGoes) {
    testsupport::TempDir temp;
    Rows rows;
    {
        History history(std::chrono::milliseconds(50));
        history.load(temp.path());
        for (int hour = 0; hour < 20; ++hour) {
            rows["2024-03-05|" + std::to_string(hour) + "|0|" + std::to_string(1709596800 + hour * 3600) +
                 "|"] = stats(hour);
            history.saveAsync(rows);
        }
    }
    History history(std::chrono::milliseconds(50));
    EXPECT_EQ(history.load(temp.path()), rows);
}

} // namespace
