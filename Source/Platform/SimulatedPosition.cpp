/*
 * Holds one simulated position state and hands out copies of it. load() builds a fresh state from
 * the world file and stores it through set(), so whatever the file leaves out returns to its
 * default instead of keeping an earlier value. Reads and writes go through the same mutex.
 */
#include "Platform/SimulatedPosition.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

// A missing key, a value that is not a number and a number that is not finite all count as absent.
std::optional<double> finiteNumber(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

} // namespace

SimulatedPosition& SimulatedPosition::shared() {
    // Created on first use and never deleted; if the file can't be loaded, the default state
    // without a place remains.
    static SimulatedPosition* position = [] {
        auto* made = new SimulatedPosition();
        if (auto file = SystemPaths::worldFile())
            (void)made->load(*file);
        return made;
    }();
    return *position;
}

Status SimulatedPosition::load(const std::string& worldFile) {
    auto text = FileSystem::readFile(worldFile);
    if (!text)
        return makeError("The world file “" + worldFile + "” can’t be read: " + text.error().message);
    auto json = parseJsonObject(*text);
    if (!json)
        return makeError("The world file “" + worldFile + "” is not a JSON object.");
    State loaded;
    if (auto it = json->find("location"); it != json->end() && it->is_object()) {
        // Both coordinates must be present and in range, or neither is kept.
        const auto latitude = finiteNumber(*it, "latitude"), longitude = finiteNumber(*it, "longitude");
        // Half a place is no place.
        if (latitude && longitude && std::abs(*latitude) <= 90 && std::abs(*longitude) <= 180) {
            loaded.latitude = latitude;
            loaded.longitude = longitude;
        }
        // A negative delay becomes 0.
        loaded.delaySeconds = std::max(0.0, finiteNumber(*it, "delaySeconds").value_or(0));
        loaded.fails = it->value("fails", false);
        loaded.lastFixAge = finiteNumber(*it, "lastFixAgeSeconds");
    }
    set(loaded);
    return {};
}

SimulatedPosition::State SimulatedPosition::state() const {
    std::lock_guard lock(mutex);
    return current;
}

void SimulatedPosition::set(State state) {
    std::lock_guard lock(mutex);
    current = std::move(state);
}

} // namespace harbex
