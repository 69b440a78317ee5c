#include "Platform/SystemSounds.h"

#include "Foundation/MainQueue.h"

namespace harbex {

SystemSounds& SystemSounds::shared() {
    static SystemSounds sounds;
    return sounds;
}

SystemSounds::SystemSounds()
    : available{"Basso", "Blow", "Bottle", "Frog", "Funk", "Glass", "Hero", "Morse",
                "Ping", "Pop", "Purr", "Radar", "Sosumi", "Submarine", "Tink"} {}

bool SystemSounds::play(const std::string& name) {
    assertMainThread();
    if (!canLoad(name))
        return false;
    playedList.push_back(name);
    return true;
}

} // namespace harbex
