/*
 * Runs queued tasks one at a time on a worker thread that ends after an idle spell and is started
 * again by the next async. The mutex guards the deque and both flags, so a task is either seen by
 * the running worker or starts a new one.
 */
#include "Foundation/SerialQueue.h"

#include <algorithm>
#include <cassert>
#include <future>

namespace harbex {

SerialQueue::SerialQueue(std::string label, double idleSeconds)
    : label_(std::move(label)), idleTime(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(std::max(0.0, idleSeconds)))) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        if (!running) {
            // A thread that ended for want of work has nothing left to do but return.
            if (worker.joinable())
                worker.join();
            running = true;
            worker = std::thread([this] { loop(); });
            // The new thread blocks on the mutex held here, so the id is set before its first task
            // can ask isCurrent.
            workerId = worker.get_id();
        }
    }
    wake.notify_one();
}

void SerialQueue::sync(const Task& task) {
    assert(!isCurrent());
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference holds because this frame waits until the task has run.
    async([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void SerialQueue::loop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, idleTime, [this] { return stopping || !tasks.empty(); });
            // Stopping alone doesn't end the loop: the remaining tasks run first, without further
            // waiting.
            if (tasks.empty()) {
                running = false;
                workerId = std::thread::id();
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

} // namespace harbex
