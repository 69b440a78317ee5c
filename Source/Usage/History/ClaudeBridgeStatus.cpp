/*
 * Keeps two times in a small JSON file: the last run, and the last run that had limits. Each
 * recordRun rewrites the whole file, so a run without limits first reads the earlier time back to
 * carry it over.
 */
#include "Usage/History/ClaudeBridgeStatus.h"

#include "Foundation/FileSystem.h"
#include "Usage/History/BridgeFile.h"
#include "Usage/History/ClaudeJsonFields.h"

namespace harbex {

std::optional<ClaudeBridgeStatus> ClaudeBridgeStatus::read(const ClaudePaths& paths) {
    const auto bytes = FileSystem::readFile(paths.bridgeStatus());
    if (!bytes)
        return std::nullopt;
    // Malformed text gives a discarded value instead of an exception; that is no object, so a
    // damaged file reads as none.
    const auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    ClaudeBridgeStatus status;
    if (!claudejson::required(json, "lastRun", status.lastRun) ||
        !claudejson::optional(json, "lastLimits", status.lastLimits))
        return std::nullopt;
    return status;
}

void ClaudeBridgeStatus::recordRun(const ClaudePaths& paths, bool hadLimits, Date at) {
    ClaudeBridgeStatus status{at, std::nullopt};
    // If the old file can't be read, lastLimits stays empty until a run has limits again.
    if (hadLimits)
        status.lastLimits = at;
    else if (const auto previous = read(paths))
        status.lastLimits = previous->lastLimits;

    nlohmann::json json{{"lastRun", status.lastRun.secondsSince1970}};
    claudejson::put(json, "lastLimits", status.lastLimits);
    (void)bridgefile::replace(paths.bridgeStatus(), json.dump());
}

} // namespace harbex
