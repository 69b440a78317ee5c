#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class SerialQueue;

// Where a played sound goes: the desktop's sound server.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Plays a sound file once; false when it could not be played. May block briefly.
    virtual bool playFile(const std::string& path, const std::string& description) = 0;
};

// The system's named sounds ("Glass", "Radar", …), each played once at its own
// volume, and the sounds of the desktop's sound theme ("trash-empty", "bell").
// Simulated (tests, and until the application turns the desktop on): a played
// sound is recorded in order, and only the names the system ships can be
// loaded. With the desktop, a name is loadable when the desktop's sound theme
// has a sound for it, and it plays through the desktop's sound server, off the
// main thread. Main thread only.
class SystemSounds {
public:
    static SystemSounds& shared();

    SystemSounds();
    ~SystemSounds();

    // Plays the named sound once; false (and nothing recorded) when no sound
    // of that name can be loaded.
    bool play(const std::string& name);
    bool canLoad(const std::string& name) const;
    // A sound of the desktop's theme by the theme's own name; false when there is none.
    bool playThemeSound(const std::string& themeName);
    bool hasThemeSound(const std::string& themeName) const;

    // Tests narrow or widen what the simulated system has.
    void setAvailable(std::set<std::string> names) { available = std::move(names); }
    // From now on sounds come from the desktop's sound theme (through the given
    // output; none: the desktop's sound server).
    void useDesktop(std::unique_ptr<SoundOutput> output = nullptr);
    bool usesDesktop() const { return desktop; }
    // Returns once the sounds asked for so far have been handed to the output (tests).
    void waitForOutput();

    // The theme's name for a system sound: "Glass" is "complete", "Radar" "alarm-clock-elapsed".
    static std::string themeName(const std::string& systemName);
    // The file of a theme sound, looked up the freedesktop way: the data folders'
    // "sounds/<theme>/stereo/<name>.oga|.ogg|.wav", the theme's parents, then the
    // "freedesktop" theme, and shorter names ("trash-empty", then "trash").
    static std::optional<std::string> themeFile(const std::string& themeName);

    // Oldest first.
    const std::vector<std::string>& played() const { return playedList; }
    void clearPlayed() { playedList.clear(); }

private:
    void output(const std::string& file, const std::string& description);

    std::set<std::string> available;
    std::vector<std::string> playedList;
    bool desktop = false;
    std::shared_ptr<SoundOutput> sink;
    std::unique_ptr<SerialQueue> queue;
};

// The desktop's sound server through libcanberra.
std::unique_ptr<SoundOutput> makeDesktopSoundOutput();

} // namespace harbex
