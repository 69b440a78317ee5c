#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Signal.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace harbex {

// What one app publishes about itself for docks and task lists.
struct LauncherEntryState {
    std::optional<std::int64_t> count;
    bool countVisible = false;
    std::optional<double> progress; // 0…1
    bool progressVisible = false;
    bool urgent = false;
    std::string sender; // the bus name that published it; it goes when that name leaves the bus

    bool operator==(const LauncherEntryState&) const = default;
};

// The counts and progress that Linux apps publish with the
// "com.canonical.Unity.LauncherEntry" signal "Update" on the session bus, by
// desktop file id. A thread of its own listens; readers ask from any thread.
class LauncherEntries {
public:
    static LauncherEntries& shared();

    LauncherEntries();
    ~LauncherEntries();
    LauncherEntries(const LauncherEntries&) = delete;
    LauncherEntries& operator=(const LauncherEntries&) = delete;

    // Listens on the user's session bus, or the bus at `address` ("unix:path=…").
    Status start(const std::string& address = {});
    void stop();
    bool isListening() const { return listening; }

    std::map<std::string, LauncherEntryState> entries() const;
    // Something changed; emitted on the listening thread.
    Signal<> changed;

    // The badge a dock shows for an entry: the count while it is visible and
    // above 0; none otherwise (progress is drawn as a bar, not as a badge).
    static std::optional<std::string> badgeText(const LauncherEntryState& state);
    // The progress a dock draws as a bar (0…1) while it is visible.
    static std::optional<double> shownProgress(const LauncherEntryState& state);
    // "application://org.example.App.desktop" → "org.example.App.desktop".
    static std::optional<std::string> desktopID(const std::string& appURI);

    struct Bus;
    // What the listener hands over: one Update of an app, or a bus name that left.
    void apply(const std::string& desktopID, const std::string& sender, const std::map<std::string, double>& values);
    void forgetSender(const std::string& sender);

private:
    void run();

    std::unique_ptr<Bus> bus;
    std::thread thread;
    int wake = -1;
    std::atomic<bool> listening{false};
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::map<std::string, LauncherEntryState> states;
};

} // namespace harbex
