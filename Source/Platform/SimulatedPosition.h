#pragma once

#include "Foundation/Expected.h"

#include <mutex>
#include <optional>
#include <string>

namespace harbex {

// Where the simulated machine is, as its position service would find it: a
// place, how long a fix takes, whether finding one fails, and the age of the
// last fix the service still holds. The application seeds it from the world
// file's "location"; tests set it in code. Safe to use from any thread.
class SimulatedPosition {
public:
    struct State {
        std::optional<double> latitude, longitude; // none: the machine cannot find itself
        double delaySeconds = 0;                   // until a fresh fix arrives
        bool fails = false;                        // every request ends in an error
        std::optional<double> lastFixAge;          // seconds; none: no last fix held
    };

    static SimulatedPosition& shared();

    SimulatedPosition() = default;
    SimulatedPosition(const SimulatedPosition&) = delete;
    SimulatedPosition& operator=(const SimulatedPosition&) = delete;

    // Reads the "location" object of a world file (latitude, longitude,
    // delaySeconds, fails, lastFixAgeSeconds); no object leaves no position.
    Status load(const std::string& worldFile);
    State state() const;
    void set(State state);

private:
    mutable std::mutex mutex;
    State current;
};

} // namespace harbex
