#pragma once

#include "Foundation/Date.h"

#include <queue>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace harbex {

using Task = std::function<void()>;

namespace detail {
struct ScheduledWork {
    Task work;
    double interval = 0;  // seconds; 0 for one-shot work
    double tolerance = 0; // seconds a repeating fire may slip; lets a real loop coalesce wake-ups
    std::atomic<bool> cancelled{false};
};
} // namespace detail

// A handle to work posted for later. Dropping the handle does not cancel it.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<detail::ScheduledWork> work) : work_(std::move(work)) {}

    void cancel();
    // True while the work is still waiting to run.
    bool isPending() const;

private:
    std::weak_ptr<detail::ScheduledWork> work_;
};

// A repeating timer on the main queue. It stops when invalidated or destroyed.
class Timer {
public:
    Timer() = default;
    explicit Timer(std::shared_ptr<detail::ScheduledWork> work) : work_(std::move(work)) {}
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { invalidate(); }

    void invalidate();
    bool isValid() const;
    double interval() const { return work_ ? work_->interval : 0; }
    double tolerance() const { return work_ ? work_->tolerance : 0; }

private:
    std::shared_ptr<detail::ScheduledWork> work_;
};

// The main thread's queue: every model lives here. Work is posted to it from
// any thread and runs on the main thread in the order it falls due (posts at
// the same time run in the order they were made).
//
// Time comes from the queue's clock: the real clock in the application and in
// tools, or a ManualClock in tests, which advances virtual time by hand.
class MainQueue {
public:
    static MainQueue& shared();

    // The current time of the queue's clock.
    Date now() const;

    // Runs `task` on the main thread as soon as possible, after work already due.
    void post(Task task);
    // Runs `task` on the main thread `delaySeconds` from now.
    TaskHandle postAfter(double delaySeconds, Task task);
    // Runs `task` every `intervalSeconds` until the returned timer ends.
    // The first fire is one interval from now.
    Timer scheduleRepeating(double intervalSeconds, double toleranceSeconds, Task task);

    bool isMainThread() const;
    // Makes the calling thread the main thread (the application's entry does this once).
    void bindToCurrentThread();

    // Driving the queue (main thread only).
    // Runs everything that is due now, including work that falls due while running.
    std::size_t runDueTasks();
    // Whether `runDueTasks` is running now (main thread only): work posted meanwhile runs in the
    // same pass.
    bool isRunningDueTasks() const { return runningPasses > 0; }
    // The time at which the earliest waiting work falls due.
    std::optional<Date> nextDueDate() const;
    // The real loop for tools: runs until stop() or until `done` returns true.
    void run(const std::function<bool()>& done = {});
    void stop();
    // Called from any thread whenever new work may change when the queue must next
    // wake up; an event loop (Qt) binds it to schedule a call to runDueTasks().
    void setWakeUpHandler(std::function<void()> handler);

    // Drops every waiting piece of work (tests use this between cases).
    void removeAllWork();

private:
    friend class ManualClock;
    MainQueue();

    struct Entry {
        double due;
        std::uint64_t sequence;
        std::shared_ptr<detail::ScheduledWork> work;
        bool operator>(const Entry& other) const {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    double nowSeconds() const;
    void enqueue(double due, std::shared_ptr<detail::ScheduledWork> work);
    std::optional<Entry> popDue(double limit);
    void notifyNewWork();

    mutable std::mutex mutex;
    std::condition_variable newWork;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> entries;
    std::uint64_t nextSequence = 0;
    std::atomic<std::thread::id> mainThread;
    std::atomic<bool> manual{false};
    std::atomic<bool> coalescing{true}; // fires slip within their tolerance to share wake-ups
    std::atomic<double> manualTime{0};
    bool stopRequested = false;
    int runningPasses = 0; // nested by a task that runs the queue itself
    // Shared so that a wake-up holds the handler through its call, outside the lock, without copying it.
    std::shared_ptr<const std::function<void()>> wakeUpHandler;
};

// Virtual time for tests. While one exists, MainQueue::shared() runs on it:
// nothing runs until the test advances the clock.
class ManualClock {
public:
    explicit ManualClock(Date start = Date(1797811200.0)); // 2026-12-21 00:00:00 UTC
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Date now() const;
    // Lets fires slip within their tolerance as they do in the real loop, to see
    // where they land.
    void coalesceWakeUps();
    // Moves virtual time forward, running every piece of work that falls due on
    // the way at its own time, in order, including work posted while running.
    void advance(double seconds);
    // Runs what is due now without moving time.
    void runDue() { advance(0); }
    // Waits (in real time, at most `realTimeoutSeconds`) for work posted from other
    // threads, running due work, until `condition` holds; the condition is checked
    // whenever work arrives and every few milliseconds. Virtual time stands still.
    bool runUntil(const std::function<bool()>& condition, double realTimeoutSeconds = 10);
};

// Debug-build check that the caller is on the main thread.
#ifdef NDEBUG
inline void assertMainThread() {}
#else
void assertMainThread();
#endif

} // namespace harbex
