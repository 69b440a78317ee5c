#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace harbex {

// A changed folder: its contents changed (recursive false), or its whole
// subtree must be walked again (recursive true: the kernel's queue overflowed,
// or a root itself was deleted or moved).
struct FileEvent {
    std::string path;
    bool recursive = false;
    // The entries the kernel named as made, removed, moved, written or
    // touched, each once; empty when any entry may have changed.
    std::vector<std::string> names;
    bool operator==(const FileEvent&) const = default;
};

// The file index's event stream on inotify: one watch per walked folder, events
// gathered for `latency` seconds and handed over as one batch of folder paths
// with the entries named in each, from the stream's own thread. Names starting
// with "." are never indexed, and a change to one alone sends nothing. inotify
// keeps no history, so there is no event id to resume from; batches carry id 0.
class FileEventStream {
public:
    using Handler = std::function<void(std::vector<FileEvent>)>;

    // Nullptr when inotify is not available.
    static std::unique_ptr<FileEventStream> create(std::vector<std::string> roots, double latencySeconds,
                                                   Handler handler);
    ~FileEventStream();
    FileEventStream(const FileEventStream&) = delete;
    FileEventStream& operator=(const FileEventStream&) = delete;

    // Safe from any thread. A folder that cannot be watched (the user's watch
    // limit is reached) is not followed live.
    void watch(const std::string& folder);
    void unwatch(const std::string& folder);
    std::size_t watchCount() const;

    // While a batch gathers, seconds until the kernel's queue is read again:
    // at the batch's end, unless at the pace of the `eventsRead` events that
    // came in the last `secondsSinceLastRead` the queue of `queueCapacity`
    // events would be half full before; never sooner than a tenth of a second.
    // Seconds a batch whose first event is read now gathers: the latency from
    // that event, unless the queue was left alone since the last batch went
    // out (`heldBack`, while the disk was still being written), when its
    // events may have waited since then: only what is left of the latency.
    // Batches go out at most once per latency, and no event waits longer.
    static double secondsUntilHandOver(double secondsSinceLastHandOver, double latency, bool heldBack);
    static double secondsUntilNextRead(double secondsToDeadline, std::size_t eventsRead, double secondsSinceLastRead,
                                       std::size_t queueCapacity);

private:
    FileEventStream(int inotifyFD, int wakeFD, std::vector<std::string> roots, double latency, Handler handler);
    void run();
    struct Pending;
    // The number of events read.
    std::size_t take(const char* buffer, long length, Pending& pending);

    int inotify;
    int wake;
    std::vector<std::string> roots;
    double latency;
    Handler handler;
    mutable std::mutex mutex;
    std::unordered_map<int, std::string> pathOfWatch;
    std::unordered_map<std::string, int> watchOfPath;
    bool warnedAboutLimit = false;
    std::thread reader;
};

} // namespace harbex
