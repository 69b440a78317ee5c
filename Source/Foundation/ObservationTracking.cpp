/*
 * Code run under a recorder has its reads of published values noted in a thread-local slot, each
 * source once, along with a way to connect to it. Tracking turns the notes into subscriptions,
 * while capturing returns them and repeats them to the surrounding recorder.
 */
#include "Foundation/ObservationTracking.h"

#include <algorithm>

namespace harbex {

struct ObservationTracking::Recorder {
    std::vector<const void*> sources;
    std::vector<Connect> connects;
};

void ObservationTracking::record(const void* source, const Connect& connect) {
    // A repeated source keeps its first connection, so one change does not call the handler once
    // per read.
    if (std::find(current->sources.begin(), current->sources.end(), source) != current->sources.end())
        return;
    current->sources.push_back(source);
    current->connects.push_back(connect);
}

void ObservationTracking::record(const void* source, ConnectSource connect) {
    if (std::find(current->sources.begin(), current->sources.end(), source) != current->sources.end())
        return;
    current->sources.push_back(source);
    current->connects.push_back(
        [connect, source](std::function<void()> onChange) { return connect(source, std::move(onChange)); });
}

void ObservationTracking::recordWhile(Recorder& recorder, const std::function<void()>& body) {
    Recorder* outer = current;
    current = &recorder;
    try {
        body();
    } catch (...) {
        // Without this, a throwing body would leave the slot pointing at a recorder on an unwound
        // stack frame.
        current = outer;
        throw;
    }
    current = outer;
}

std::vector<Subscription> ObservationTracking::track(const std::function<void()>& body,
                                                     std::function<void()> onChange) {
    Recorder recorder;
    // Connecting starts only after the outer recorder is back, so reads made while connecting are
    // not added to the list being walked.
    recordWhile(recorder, body);
    std::vector<Subscription> subscriptions;
    subscriptions.reserve(recorder.connects.size());
    for (auto& connect : recorder.connects)
        subscriptions.push_back(connect(onChange));
    return subscriptions;
}

std::vector<ObservationTracking::Read> ObservationTracking::capture(const std::function<void()>& body) {
    Recorder recorder;
    recordWhile(recorder, body);
    std::vector<Read> reads;
    reads.reserve(recorder.sources.size());
    for (std::size_t i = 0; i < recorder.sources.size(); ++i) {
        // Must come before the move below, which takes the connection that is copied here.
        if (current)
            record(recorder.sources[i], recorder.connects[i]);
        reads.push_back({recorder.sources[i], std::move(recorder.connects[i])});
    }
    return reads;
}

} // namespace harbex
