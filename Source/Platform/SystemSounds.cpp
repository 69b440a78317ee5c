/*
 * Finds a playable file for a sound name and hands it to an output on a serial queue, or, until
 * useDesktop is called, just keeps a record of the names. In desktop mode play translates the
 * system's name with themeName, themeFile searches the data folders and theme parents on disk, and
 * the file goes through output to the sink. The record and the desktop flag belong to the main
 * thread, while the sink does its work on the queue. The default sink connects to the sound server
 * when it gets its first file.
 */
#include "Platform/SystemSounds.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/RuntimeLibrary.h"
#include "Foundation/SerialQueue.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <canberra.h>
#include <cstdlib>
#include <map>
#include <sstream>

namespace harbex {

namespace {

// The data folders sounds are looked up in, most personal first.
std::vector<std::string> dataFolders() {
    std::vector<std::string> folders;
    // The variable counts only as an absolute path; unset, empty or relative, it gives way to
    // ~/.local/share.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && home[0] == '/')
        folders.push_back(home);
    else
        folders.push_back(SystemPaths::home() + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share");
    std::string folder;
    // Empty and relative entries are dropped, so "/a::b:/c" adds "/a" and "/c".
    while (std::getline(list, folder, ':'))
        if (!folder.empty() && folder[0] == '/')
            folders.push_back(folder);
    return folders;
}

// A theme's parents, from its index.theme ("Inherits=a,b").
std::vector<std::string> parentsOf(const std::string& theme, const std::vector<std::string>& folders) {
    // The first folder whose index.theme has an Inherits line decides. An index without one does
    // not end the search: the next folder is tried.
    for (const auto& folder : folders) {
        auto text = FileSystem::readFile(folder + "/sounds/" + theme + "/index.theme");
        if (!text)
            continue;
        std::stringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.starts_with("Inherits="))
                continue;
            std::vector<std::string> parents;
            // "Inherits=" is 9 characters long, so the rest of the line is the comma-separated
            // list.
            std::stringstream names(line.substr(9));
            std::string name;
            while (std::getline(names, name, ','))
                if (!name.empty())
                    parents.push_back(name);
            return parents;
        }
    }
    return {};
}

// libcanberra, opened by the first sound instead of with the program: it and
// the sound-file libraries it brings would add to the dynamic linker's work
// before the dock's first frame, for a sound that may never play.
struct Canberra {
    // These signatures must match the library's own, because the functions are bound by name at
    // run time and the compiler cannot compare them.
    int (*context_create)(ca_context** context);
    int (*context_destroy)(ca_context* context);
    int (*context_change_props)(ca_context* context, ...);
    int (*context_play)(ca_context* context, uint32_t id, ...);
};

// Loaded once; null when the library is missing.
const Canberra* loadedCanberra() {
    // A failed load is remembered as well: later calls get null without trying again. The table is
    // static, so the returned pointer stays valid.
    static const Canberra* loaded = []() -> const Canberra* {
        RuntimeLibrary library("libcanberra.so.0");
        static Canberra functions;
        library.bind(functions.context_create, "ca_context_create");
        library.bind(functions.context_destroy, "ca_context_destroy");
        library.bind(functions.context_change_props, "ca_context_change_props");
        library.bind(functions.context_play, "ca_context_play");
        return library.complete() ? &functions : nullptr;
    }();
    return loaded;
}

// Creates its context with the first sound and keeps it for later ones. A non-null context implies
// a non-null library, which the destructor relies on.
class CanberraOutput final : public SoundOutput {
public:
    ~CanberraOutput() override {
        if (context)
            library->context_destroy(context);
    }
    bool playFile(const std::string& path, const std::string& description) override {
        if (!context) {
            library = loadedCanberra();
            if (!library || library->context_create(&context) != CA_SUCCESS)
                return false;
            // Set once for the context, so later sounds carry the same application name. The
            // result is not checked: a sound can play without these properties.
            library->context_change_props(context, CA_PROP_APPLICATION_NAME, "Harbex", CA_PROP_APPLICATION_ID,
                                          "QZ.Harbex", nullptr);
        }
        // The call does not wait for the sound to end, so success means the request was accepted.
        // The closing nullptr ends the variable argument list and must stay last.
        return library->context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_EVENT_DESCRIPTION,
                                     description.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "volatile",
                                     nullptr) == CA_SUCCESS;
    }

private:
    const Canberra* library = nullptr;
    ca_context* context = nullptr;
};

} // namespace

std::unique_ptr<SoundOutput> makeDesktopSoundOutput() { return std::make_unique<CanberraOutput>(); }

SystemSounds& SystemSounds::shared() {
    // Never deleted, so sounds asked for during program exit do not meet a destroyed object.
    static SystemSounds* sounds = new SystemSounds();
    return *sounds;
}

// The names the simulated mode starts with, the same fifteen that themeName can translate. A name
// added to one list needs an entry in the other to work in both modes.
SystemSounds::SystemSounds()
    : available{"Basso", "Blow", "Bottle", "Frog",  "Funk",   "Glass",     "Hero", "Morse",
                "Ping",  "Pop",  "Purr",   "Radar", "Sosumi", "Submarine", "Tink"} {}

// Defined here because the header only declares SerialQueue, and unique_ptr needs the complete
// type to delete it.
SystemSounds::~SystemSounds() = default;

std::string SystemSounds::themeName(const std::string& systemName) {
    static const std::map<std::string, std::string> names{
        {"Radar", "alarm-clock-elapsed"},
        {"Glass", "complete"},
        {"Ping", "message-new-instant"},
        {"Hero", "dialog-information"},
        {"Basso", "dialog-error"},
        {"Funk", "dialog-warning"},
        {"Sosumi", "dialog-warning"},
        {"Blow", "window-attention"},
        {"Submarine", "message"},
        {"Bottle", "message"},
        {"Frog", "message"},
        {"Morse", "message"},
        {"Pop", "message"},
        {"Purr", "message"},
        {"Tink", "bell"},
    };
    // An unknown name gives an empty string, which themeFile turns down, so play and canLoad
    // answer false for it.
    auto found = names.find(systemName);
    return found == names.end() ? std::string() : found->second;
}

std::optional<std::string> SystemSounds::themeFile(const std::string& themeName) {
    // The name becomes part of a file name, so a slash would lead the lookup out of the theme's
    // folder.
    if (themeName.empty() || themeName.find('/') != std::string::npos)
        return std::nullopt;
    const auto folders = dataFolders();
    std::vector<std::string> themes{"freedesktop"};
    // The list grows while it is walked, hence the index instead of iterators. Skipping themes
    // already listed ends circular inheritance, and parents are read for at most 8 themes.
    for (std::size_t i = 0; i < themes.size() && i < 8; ++i)
        for (const auto& parent : parentsOf(themes[i], folders))
            if (std::find(themes.begin(), themes.end(), parent) == themes.end())
                themes.push_back(parent);
    // A name is tried in all themes and folders before it is shortened at its last dash:
    // "alarm-clock-elapsed", then "alarm-clock", then "alarm", then nothing is left and the loop
    // ends.
    for (std::string name = themeName; !name.empty();) {
        for (const auto& theme : themes)
            for (const auto& folder : folders)
                for (const char* kind : {"/stereo/", "/"})
                    for (const char* extension : {".oga", ".ogg", ".wav"}) {
                        // For example "/usr/share/sounds/freedesktop/stereo/complete.oga".
                        const std::string file = folder + "/sounds/" + theme + kind + name + extension;
                        if (FileSystem::isRegularFile(file))
                            return file;
                    }
        const auto dash = name.rfind('-');
        name = dash == std::string::npos ? std::string() : name.substr(0, dash);
    }
    return std::nullopt;
}

// With the desktop on, the set of available names plays no part and the disk is searched on each
// call, so newly installed sounds are found.
bool SystemSounds::canLoad(const std::string& name) const {
    if (!desktop)
        return available.count(name) > 0;
    return themeFile(themeName(name)).has_value();
}

bool SystemSounds::hasThemeSound(const std::string& themeName) const { return desktop && themeFile(themeName); }

bool SystemSounds::play(const std::string& name) {
    assertMainThread();
    if (!desktop) {
        if (!canLoad(name))
            return false;
        playedList.push_back(name);
        return true;
    }
    auto file = themeFile(themeName(name));
    if (!file)
        return false;
    // Recorded once a file is found, before it is played. A failure in the sink changes neither
    // the record nor the result.
    playedList.push_back(name);
    output(*file, name);
    return true;
}

// Takes the theme's own name and skips the themeName translation. In simulated mode it records
// nothing.
bool SystemSounds::playThemeSound(const std::string& name) {
    if (!desktop)
        return false;
    assertMainThread();
    auto file = themeFile(name);
    if (!file)
        return false;
    playedList.push_back(name);
    output(*file, name);
    return true;
}

// May be called again to change the sink. The queue is kept, and sounds already waiting in it
// still go to the sink they were queued with.
void SystemSounds::useDesktop(std::unique_ptr<SoundOutput> output) {
    desktop = true;
    sink = output ? std::shared_ptr<SoundOutput>(std::move(output))
                  : std::shared_ptr<SoundOutput>(makeDesktopSoundOutput());
    if (!queue)
        queue = std::make_unique<SerialQueue>("Harbex.sounds");
}

// The block holds its own reference to the sink and copies of the strings, and does not capture
// this, so a later useDesktop cannot pull the sink away from under it.
void SystemSounds::output(const std::string& file, const std::string& description) {
    if (!queue || !sink)
        return;
    // The sound server may take a moment to answer; the main thread never waits for it.
    queue->async([sink = sink, file, description] { sink->playFile(file, description); });
}

// The queue runs its blocks in order, so an empty synchronous block returns after the earlier ones
// are done. Without a queue there is nothing to wait for.
void SystemSounds::waitForOutput() {
    if (queue)
        queue->sync([] {});
}

} // namespace harbex
