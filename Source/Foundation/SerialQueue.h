#pragma once

#include "Foundation/MainQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace harbex {

// A private queue for slow work (files, processes, database, network), run in
// order on one background thread. Results go back with MainQueue::post. The
// thread ends once the queue has been empty for `idleSeconds` and the next work
// starts another: a queue that is seldom used keeps no stack, allocator cache
// or thread-local caches (collators, calendars, parsers) between its uses.
class SerialQueue {
public:
    static constexpr double defaultIdleSeconds = 10;

    explicit SerialQueue(std::string label, double idleSeconds = defaultIdleSeconds);
    ~SerialQueue(); // finishes the work already queued, then ends the thread
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(Task task);
    // Runs `task` on this queue and waits for it. Must not be called from the queue itself.
    void sync(const Task& task);
    // Runs `work` here and hands its result to `completion` on the main queue.
    template <class Work, class Completion>
    void asyncThenMain(Work work, Completion completion) {
        async([work = std::move(work), completion = std::move(completion)]() mutable {
            auto result = work();
            MainQueue::shared().post([completion = std::move(completion), result = std::move(result)]() mutable {
                completion(std::move(result));
            });
        });
    }

    // True when called from work running on this queue.
    bool isCurrent() const { return std::this_thread::get_id() == workerId.load(); }

private:
    void loop();

    std::string label_;
    std::chrono::steady_clock::duration idleTime;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
    bool running = false; // a thread takes tasks; false once it has decided to end
    std::thread worker;
    std::atomic<std::thread::id> workerId;
};

} // namespace harbex
