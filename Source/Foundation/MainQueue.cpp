#include "Foundation/MainQueue.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace harbex {

void TaskHandle::cancel() {
    if (auto work = work_.lock())
        work->cancelled = true;
}

bool TaskHandle::isPending() const {
    auto work = work_.lock();
    return work && !work->cancelled;
}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        invalidate();
        work_ = std::move(other.work_);
    }
    return *this;
}

void Timer::invalidate() {
    if (work_) {
        work_->cancelled = true;
        work_.reset();
    }
}

bool Timer::isValid() const { return work_ && !work_->cancelled; }

MainQueue& MainQueue::shared() {
    static MainQueue* queue = new MainQueue(); // never destroyed: work may be posted during exit
    return *queue;
}

MainQueue::MainQueue() : mainThread(std::this_thread::get_id()) {}

double MainQueue::nowSeconds() const {
    if (manual)
        return manualTime.load();
    return Date::systemNow().secondsSince1970;
}

Date MainQueue::now() const { return Date(nowSeconds()); }

namespace {

// The waiting entries in no particular order: the heap keeps its container to itself.
template <class Heap>
const auto& heapEntries(const Heap& heap) {
    struct Access : Heap {
        static const auto& of(const Heap& heap) { return heap.*(&Access::c); }
    };
    return Access::of(heap);
}

// A repeating fire that may slip by its tolerance is placed so that the real
// loop wakes for several pieces of work at once. Fires land on whole multiples
// of their interval on the clock, and on whole seconds for intervals of a
// second or more, where other timers land too: a two-second timer then fires
// in the wake-ups of a one-second one. (Whole seconds, not whole minutes, for
// the long ones: a refresh from a server is not made at the same moment on
// every machine.) A fire too far from such a place slips as far toward it as
// it may, onto work already waiting on the way when there is some; the timer's
// later fires keep the new step, so it reaches the common places within a few
// fires. Never early.
template <class Heap>
double coalescedDue(const Heap& heap, double due, double interval, double tolerance) {
    const double step = std::min(interval, 1.0);
    const double latest = due + tolerance;
    const double aligned = std::ceil(due / step) * step;
    if (aligned <= latest)
        return aligned;
    double joined = due;
    bool found = false;
    for (const auto& entry : heapEntries(heap)) {
        if (entry.due >= joined && entry.due <= latest && !entry.work->cancelled) {
            joined = entry.due;
            found = true;
        }
    }
    return found ? joined : latest;
}

} // namespace

void MainQueue::enqueue(double due, std::shared_ptr<detail::ScheduledWork> work) {
    {
        std::lock_guard lock(mutex);
        if (coalescing && work->interval > 0 && work->tolerance > 0)
            due = coalescedDue(entries, due, work->interval, work->tolerance);
        entries.push(Entry{due, nextSequence++, std::move(work)});
    }
    notifyNewWork();
}

void MainQueue::notifyNewWork() {
    newWork.notify_all();
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard lock(mutex);
        handler = wakeUpHandler;
    }
    if (handler)
        (*handler)();
}

void MainQueue::post(Task task) {
    auto work = std::make_shared<detail::ScheduledWork>();
    work->work = std::move(task);
    enqueue(nowSeconds(), std::move(work));
}

TaskHandle MainQueue::postAfter(double delaySeconds, Task task) {
    auto work = std::make_shared<detail::ScheduledWork>();
    work->work = std::move(task);
    TaskHandle handle(work);
    enqueue(nowSeconds() + std::max(0.0, delaySeconds), std::move(work));
    return handle;
}

Timer MainQueue::scheduleRepeating(double intervalSeconds, double toleranceSeconds, Task task) {
    auto work = std::make_shared<detail::ScheduledWork>();
    work->work = std::move(task);
    work->interval = std::max(intervalSeconds, 0.0001);
    work->tolerance = std::max(0.0, toleranceSeconds);
    enqueue(nowSeconds() + work->interval, work);
    return Timer(std::move(work));
}

bool MainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread.load(); }

void MainQueue::bindToCurrentThread() { mainThread = std::this_thread::get_id(); }

std::optional<MainQueue::Entry> MainQueue::popDue(double limit) {
    std::lock_guard lock(mutex);
    while (!entries.empty()) {
        if (entries.top().work->cancelled) {
            entries.pop();
            continue;
        }
        if (entries.top().due > limit)
            return std::nullopt;
        Entry entry = entries.top();
        entries.pop();
        return entry;
    }
    return std::nullopt;
}

std::size_t MainQueue::runDueTasks() {
    assertMainThread();
    struct Pass {
        int& running;
        explicit Pass(int& running) : running(++running) {}
        ~Pass() { --running; }
    } pass(runningPasses);
    std::size_t count = 0;
    while (auto entry = popDue(nowSeconds())) {
        auto& work = entry->work;
        if (work->interval > 0) {
            // Reschedule before running so that the task may invalidate its own timer.
            double next = entry->due + work->interval;
            const double now = nowSeconds();
            if (!manual && next <= now) // a real loop that fell behind skips missed fires
                next = now + work->interval;
            {
                std::lock_guard lock(mutex);
                if (coalescing && work->tolerance > 0)
                    next = coalescedDue(entries, next, work->interval, work->tolerance);
                entries.push(Entry{next, nextSequence++, work});
            }
            work->work();
        } else {
            work->cancelled = true; // no longer pending
            Task task = std::move(work->work);
            task();
        }
        ++count;
    }
    return count;
}

std::optional<Date> MainQueue::nextDueDate() const {
    std::lock_guard lock(mutex);
    // Cancelled entries at the top are dropped lazily by popDue; reporting one of
    // them only causes an early, harmless wake-up.
    if (entries.empty())
        return std::nullopt;
    return Date(entries.top().due);
}

void MainQueue::run(const std::function<bool()>& done) {
    bindToCurrentThread();
    for (;;) {
        runDueTasks();
        if (done && done())
            return;
        std::unique_lock lock(mutex);
        // A stop asked for before the loop started (a signal during start-up) counts too.
        if (std::exchange(stopRequested, false))
            return;
        if (entries.empty()) {
            newWork.wait(lock);
            continue;
        }
        const double wait = entries.top().due - nowSeconds();
        if (wait > 0)
            newWork.wait_for(lock, std::chrono::duration<double>(wait));
    }
}

void MainQueue::stop() {
    {
        std::lock_guard lock(mutex);
        stopRequested = true;
    }
    newWork.notify_all();
}

void MainQueue::setWakeUpHandler(std::function<void()> handler) {
    auto shared = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    std::lock_guard lock(mutex);
    wakeUpHandler = std::move(shared);
}

void MainQueue::removeAllWork() {
    std::lock_guard lock(mutex);
    while (!entries.empty()) {
        entries.top().work->cancelled = true;
        entries.pop();
    }
}

ManualClock::ManualClock(Date start) {
    auto& queue = MainQueue::shared();
    queue.removeAllWork();
    queue.manualTime = start.secondsSince1970;
    queue.manual = true;
    // Under a manual clock there are no wake-ups to save: timers fire on the dot.
    queue.coalescing = false;
    queue.bindToCurrentThread();
}

ManualClock::~ManualClock() {
    auto& queue = MainQueue::shared();
    queue.removeAllWork();
    queue.manual = false;
    queue.coalescing = true;
}

Date ManualClock::now() const { return MainQueue::shared().now(); }

void ManualClock::coalesceWakeUps() { MainQueue::shared().coalescing = true; }

void ManualClock::advance(double seconds) {
    auto& queue = MainQueue::shared();
    const double target = queue.manualTime.load() + std::max(0.0, seconds);
    for (;;) {
        queue.runDueTasks();
        auto next = queue.nextDueDate();
        if (!next || next->secondsSince1970 > target)
            break;
        queue.manualTime = std::max(queue.manualTime.load(), next->secondsSince1970);
    }
    queue.manualTime = target;
    queue.runDueTasks();
}

bool ManualClock::runUntil(const std::function<bool()>& condition, double realTimeoutSeconds) {
    auto& queue = MainQueue::shared();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(realTimeoutSeconds));
    for (;;) {
        queue.runDueTasks();
        if (condition())
            return true;
        std::unique_lock lock(queue.mutex);
        const bool due = !queue.entries.empty() && queue.entries.top().due <= queue.manualTime.load();
        if (due)
            continue;
        // Wake up now and then too: the condition may change on another thread
        // (a child exiting, a file appearing) without any work being posted.
        const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        queue.newWork.wait_until(lock, slice);
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            queue.runDueTasks();
            return condition();
        }
    }
}

#ifndef NDEBUG
void assertMainThread() {
    if (!MainQueue::shared().isMainThread()) {
        std::fputs("Harbex: main-thread work ran on another thread\n", stderr);
        std::abort();
    }
}
#endif

} // namespace harbex
