/*
 * Writes timing lines to the log and keeps the start time of each named measurement. mark stores
 * the clock's time under a name, and elapsedText later logs the milliseconds that have passed
 * since. The marks and the replaceable clock share one mutex, which now() takes itself, so callers
 * must not hold it when they ask for the time.
 */
#include "Dock/Model/DockTrace.h"

#include "Foundation/Log.h"
#include "Foundation/UserDefaults.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace harbex {

namespace {

struct TraceState {
    std::mutex lock;
    std::map<std::string, double, std::less<>> marks; // seconds of the monotonic clock
    std::function<double()> clock;
};

TraceState& state() {
    static TraceState value;
    return value;
}

const Log& traceLog() {
    static const Log log(std::string(Log::defaultSubsystem), "Trace");
    return log;
}

double now() {
    {
        std::lock_guard guard(state().lock);
        if (state().clock)
            return state().clock();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool DockTrace::isOn() { return DockSettings::debugTrace.boolValue(*UserDefaults::standard()); }

void DockTrace::noteText(const std::function<std::string()>& text) {
    if (!isOn())
        return;
    traceLog().notice(text());
}

void DockTrace::mark(std::string_view name) {
    if (!isOn())
        return;
    const double time = now();
    std::lock_guard guard(state().lock);
    state().marks[std::string(name)] = time;
}

void DockTrace::elapsedText(std::string_view name, const std::function<std::string()>& text) {
    if (!isOn())
        return;
    double start = 0;
    {
        // The start is copied out and the lock released before now() takes the same non-recursive
        // mutex; holding it across that call would deadlock. The mark stays in the map, so several
        // lines can measure from one start: marked at 2.0 s and read at 2.0125 s gives "+12.5 ms".
        std::lock_guard guard(state().lock);
        auto it = state().marks.find(name);
        if (it == state().marks.end())
            return;
        start = it->second;
    }
    const double milliseconds = (now() - start) * 1000;
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.1f", milliseconds);
    traceLog().notice(std::string(name) + " +" + formatted + " ms " + text());
}

void DockTrace::setClockForTesting(std::function<double()> clock) {
    std::lock_guard guard(state().lock);
    state().clock = std::move(clock);
}

} // namespace harbex
