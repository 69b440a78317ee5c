#pragma once

#include "Dock/Folders/FolderEntry.h"
#include "Foundation/Expected.h"
#include "Foundation/Published.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harbex {

class FileWatcher;

// What a folder on disk holds, kept current while it changes. The directory is
// read off the main thread; a result is taken only when no later read started.
// Main thread only.
class FolderListing {
public:
    struct State {
        enum class Kind { diskMissing, notAllowed, loading, ready, missing };
        Kind kind = Kind::loading;
        std::optional<std::string> volume; // diskMissing: the volume's name, when known
        std::string sentence;              // notAllowed: what to tell the user

        static State loading() { return {}; }
        static State ready() { return {Kind::ready, {}, {}}; }
        static State missing() { return {Kind::missing, {}, {}}; }
        static State diskMissing(std::optional<std::string> volume) {
            return {Kind::diskMissing, std::move(volume), {}};
        }
        static State notAllowed(std::string sentence) { return {Kind::notAllowed, {}, std::move(sentence)}; }
        bool operator==(const State&) const = default;
    };

    FolderListing();
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    Published<std::vector<FolderEntry>> entries;
    Published<State> state;

    const std::optional<std::string>& url() const { return url_; }
    int generation() const { return generation_; }
    bool isWatching() const { return watcher != nullptr; }

    // Lists and watches `folder` from now on.
    void show(const std::string& folder);
    // Stops watching and shows no entries, with `failure` as the state.
    void fail(State failure);
    // Ends the watch alone, keeping entries and state (the browser disappearing).
    void stopWatching();

    // The folder's entries in the file system's order, dot-files left out, or
    // a sentence saying why they cannot be read. Runs on any thread.
    static Expected<std::vector<FolderEntry>> list(const std::string& folder);

private:
    void read();
    void watch(const std::string& folder);

    std::optional<std::string> url_;
    std::unique_ptr<FileWatcher> watcher;
    int generation_ = 0;
    // Reads in flight hold this weakly, so a result that arrives after the
    // listing is gone is dropped.
    std::shared_ptr<FolderListing*> alive;
};

} // namespace harbex
