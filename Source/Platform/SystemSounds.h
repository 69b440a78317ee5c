#pragma once

#include <set>
#include <string>
#include <vector>

namespace harbex {

// The system's named sounds ("Glass", "Radar", …), each played once at its own
// volume. Simulated: a played sound is recorded in order, and only the names
// the system ships can be loaded. Main thread only.
class SystemSounds {
public:
    static SystemSounds& shared();

    SystemSounds();

    // Plays the named sound once; false (and nothing recorded) when no sound
    // of that name can be loaded.
    bool play(const std::string& name);
    bool canLoad(const std::string& name) const { return available.count(name) > 0; }
    // Tests narrow or widen what the system has.
    void setAvailable(std::set<std::string> names) { available = std::move(names); }

    // Oldest first.
    const std::vector<std::string>& played() const { return playedList; }
    void clearPlayed() { playedList.clear(); }

private:
    std::set<std::string> available;
    std::vector<std::string> playedList;
};

} // namespace harbex
