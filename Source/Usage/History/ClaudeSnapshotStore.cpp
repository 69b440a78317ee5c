/*
 * Keeps the merged limit view and a queue of samples on disk, shared between processes. record()
 * folds a payload into the snapshot and, when one is due, appends a sample line; drainSamples()
 * hands the queued lines to a callback and then empties the queue. Both work inside withLock(), so
 * no append can fall between reading the queue and emptying it. The last sample is stored beside
 * the snapshot, which lets a new process decide whether another is due without reading the queue.
 */
#include "Usage/History/ClaudeSnapshotStore.h"

#include "Foundation/FileLock.h"
#include "Foundation/FileSystem.h"
#include "Usage/History/BridgeFile.h"
#include "Usage/History/ClaudeJsonFields.h"

#include <unistd.h>
#include <utility>

namespace harbex {

namespace {

// At most one unchanged reading per minute reaches the samples.
constexpr double unchangedSampleInterval = 60; // seconds

// Invalid JSON comes back as a discarded value instead of an exception, and is turned into an
// empty optional here.
std::optional<nlohmann::json> parsed(std::string_view bytes) {
    auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

} // namespace

nlohmann::json ClaudeSnapshotStore::File::json() const {
    nlohmann::json json{{"snapshot", snapshot.json()}};
    if (lastSample)
        json["lastSample"] = lastSample->json();
    return json;
}

std::optional<ClaudeSnapshotStore::File> ClaudeSnapshotStore::File::decode(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    const auto* snapshotJson = claudejson::find(json, "snapshot");
    if (!snapshotJson)
        return std::nullopt;
    auto snapshot = ClaudeLimitSnapshot::decode(*snapshotJson);
    if (!snapshot)
        return std::nullopt;
    File file{std::move(*snapshot), std::nullopt};
    // A file without a last sample is valid, but one that is present and doesn't decode rejects
    // the whole file, which record() then treats as corrupt.
    if (const auto* sampleJson = claudejson::find(json, "lastSample")) {
        file.lastSample = ClaudeLimitSample::decode(*sampleJson);
        if (!file.lastSample)
            return std::nullopt;
    }
    return file;
}

ClaudeSnapshotStore::ClaudeSnapshotStore(ClaudePaths paths, double lockTimeout)
    : paths_(std::move(paths)), lockTimeout_(lockTimeout) {}

std::string ClaudeSnapshotStore::corruptSnapshot() const {
    return paths_.bridgeFolder() + "/usage-snapshot.corrupt.json";
}

std::optional<ClaudeSnapshotStore::File> ClaudeSnapshotStore::read() const {
    const auto bytes = FileSystem::readFile(paths_.snapshot());
    if (!bytes)
        return std::nullopt;
    const auto json = parsed(*bytes);
    return json ? File::decode(*json) : std::nullopt;
}

bool ClaudeSnapshotStore::withLock(std::optional<double> timeout, const std::function<void()>& body) const {
    (void)bridgefile::createPrivateFolder(paths_.bridgeFolder());
    // The lock file lies inside the bridge folder, so the folder has to be created before this.
    // The lock object must stay in scope until the body has returned.
    auto lock = FileLock::acquire(paths_.lock(), timeout.value_or(lockTimeout_), 0600);
    if (!lock)
        return false;
    body();
    return true;
}

std::optional<ClaudeLimitSnapshot> ClaudeSnapshotStore::record(const ClaudeStatusPayload& payload, Date at) const {
    if (!payload.hasLimits())
        return std::nullopt;

    // The old snapshot is removed after the lock, which other runs wait for.
    std::string leftover;

    // Stays empty when withLock() gives up, because only the body fills it.
    std::optional<ClaudeLimitSnapshot> result;
    withLock(std::nullopt, [&] {
        // With no readable file the merge starts from an empty snapshot and no last sample, so the
        // first reading is always due.
        File file;
        if (const auto bytes = FileSystem::readFile(paths_.snapshot())) {
            const auto json = parsed(*bytes);
            if (auto decoded = json ? File::decode(*json) : std::nullopt)
                file = std::move(*decoded);
            else
                (void)bridgefile::overwrite(corruptSnapshot(), *bytes); // kept once: the write below replaces it
        }

        file.snapshot = file.snapshot.merging(payload, at);

        // Built from the payload alone: a window that only the stored snapshot knows is not part
        // of the sample.
        const ClaudeLimitSample sample(payload, at);
        // With a last sample at 1000, the same reading is skipped at 1059 and due at 1060, while a
        // changed one is due at once.
        const auto& last = file.lastSample;
        // "Not less than a minute later" rather than "a minute or more", so a
        // last sample stamped in the future does not repeat an unchanged reading.
        const bool due = !last || !sample.sameReading(*last) || !(at < last->timestamp + unchangedSampleInterval);
        if (due) {
            (void)appendSample(sample);
            file.lastSample = sample; // even when the append failed: the next change or minute retries
        }

        // If dump() throws, replace() has not been called yet.
        try {
            (void)bridgefile::replace(paths_.snapshot(), file.json().dump(), leftover);
        } catch (const nlohmann::json::exception&) {
            // Left as it was; the merged view is still this run's to show.
        }
        result = file.snapshot;
    });
    if (!leftover.empty())
        ::unlink(leftover.c_str());
    return result;
}

bool ClaudeSnapshotStore::appendSample(const ClaudeLimitSample& sample) const {
    std::string line;
    try {
        line = sample.json().dump();
    } catch (const nlohmann::json::exception&) {
        return false; // a text that is not UTF-8 cannot be encoded
    }
    // dump() without indentation escapes line breaks inside strings, so each sample takes exactly
    // one line and drainSamples() can split on this character.
    line += '\n';
    return bridgefile::appendWhole(paths_.pendingSamples(), line);
}

void ClaudeSnapshotStore::drainSamples(const std::function<bool(const std::vector<ClaudeLimitSample>&)>& store) const {
    withLock(drainLockTimeout, [&] {
        const auto bytes = FileSystem::readFile(paths_.pendingSamples());
        if (!bytes || bytes->empty())
            return;
        std::vector<ClaudeLimitSample> samples;
        std::string_view rest = *bytes;
        while (!rest.empty()) {
            // A last line without a line break is still read: the search finds nothing, the line
            // takes all that remains, and the rest becomes empty.
            const auto end = rest.find('\n');
            const auto line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.empty())
                continue;
            const auto json = parsed(line);
            // A line that doesn't decode is skipped, so it can't hold up the samples after it.
            if (auto sample = json ? ClaudeLimitSample::decode(*json) : std::nullopt)
                samples.push_back(std::move(*sample));
        }
        // The callback runs with the lock still held, so a slow one keeps record() waiting in
        // other processes. When it returns false the lines stay and are handed over again by the
        // next drain.
        if (store(samples))
            (void)::truncate(paths_.pendingSamples().c_str(), 0);
    });
}

} // namespace harbex
