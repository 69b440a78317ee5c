#pragma once

#include "Foundation/Date.h"
#include "Usage/History/ClaudeLimitSample.h"
#include "Usage/History/ClaudeLimitSnapshot.h"
#include "Usage/History/ClaudePaths.h"
#include "Usage/History/ClaudeStatusPayload.h"

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Owns "usage-snapshot.json", "limit-samples.jsonl" and the bridge folder's
// lock. The tool records readings; the application drains the samples and
// reads the snapshot. Every read-modify-write happens under the lock, because
// several tool processes and the application's scan run at any moment.
// Nothing here reports an error: a failure leaves the files as they were.
class ClaudeSnapshotStore {
public:
    // The content of "usage-snapshot.json".
    struct File {
        ClaudeLimitSnapshot snapshot;
        std::optional<ClaudeLimitSample> lastSample; // the last one appended

        nlohmann::json json() const;
        static std::optional<File> decode(const nlohmann::json& json);

        bool operator==(const File&) const = default;
    };

    static constexpr double drainLockTimeout = 1.0; // seconds

    ClaudeSnapshotStore(ClaudePaths paths, double lockTimeout);

    const ClaudePaths& paths() const { return paths_; }
    double lockTimeout() const { return lockTimeout_; }

    // Read without the lock: the file is only ever replaced whole.
    std::optional<File> read() const;

    // Merges the payload's windows into the snapshot and appends a sample when
    // the reading changed or the last one is a minute old. Nothing when the
    // payload has no window or the lock was not had in time.
    std::optional<ClaudeLimitSnapshot> record(const ClaudeStatusPayload& payload, Date at) const;

    // Hands the pending samples to `store` under the lock and empties the file
    // only when it returns true. A missing or empty file calls nothing.
    void drainSamples(const std::function<bool(const std::vector<ClaudeLimitSample>&)>& store) const;

    // Runs `body` under the lock; false when the lock was not had (then the
    // body has not run). Without a timeout the store's own applies.
    bool withLock(std::optional<double> timeout, const std::function<void()>& body) const;

    // The kept copy of an unreadable snapshot file.
    std::string corruptSnapshot() const;

private:
    bool appendSample(const ClaudeLimitSample& sample) const;

    ClaudePaths paths_;
    double lockTimeout_;
};

} // namespace harbex
