#include "Foundation/SerialQueue.h"

#include <cassert>
#include <future>

namespace harbex {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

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
        if (!worker.joinable())
            worker = std::thread([this] { loop(); });
    }
    wake.notify_one();
}

void SerialQueue::sync(const Task& task) {
    assert(!isCurrent());
    std::promise<void> done;
    auto finished = done.get_future();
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
            wake.wait(lock, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

} // namespace harbex
