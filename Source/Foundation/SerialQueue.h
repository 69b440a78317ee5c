#pragma once

#include "Foundation/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace harbex {

// A private queue for slow work (files, processes, database, network), run in
// order on one background thread. Results go back with MainQueue::post.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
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
    bool isCurrent() const { return std::this_thread::get_id() == worker.get_id(); }

private:
    void loop();

    std::string label_;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
    std::thread worker;
};

} // namespace harbex
