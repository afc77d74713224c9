#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace keyglide::history {

// One worker thread, named after the queue, that runs jobs one at a time in the order they came.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs every job already queued, then stops the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }

    // Queues a job and returns at once. An exception that escapes the job is dropped: a job that
    // can fail reports its failure itself.
    void async(std::function<void()> job);

    // Runs a job on the queue after those already queued and waits for it; its result or exception
    // comes back to the caller. Called from the queue itself it runs in place, so it cannot deadlock.
    template <class Job> std::invoke_result_t<Job&> sync(Job&& job) {
        if (onQueue()) return job();
        using Result = std::invoke_result_t<Job&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Job>(job));
        std::future<Result> done = task->get_future();
        async([task] { (*task)(); });
        return done.get();
    }

    // Waits until every job queued before the call has run. Does nothing on the queue itself.
    void drain();

    bool onQueue() const { return std::this_thread::get_id() == m_worker.get_id(); }

private:
    void run();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_worker; // last: starts once everything above exists
};

} // namespace keyglide::history
