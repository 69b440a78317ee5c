#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace harbex {

class FileWatcher;
class SerialQueue;
class Workspace;

// What Spotlight would answer about one item.
struct MetadataItem {
    std::string path;
    std::string displayName;
    std::vector<std::string> contentTypeTree; // kMDItemContentTypeTree
    std::optional<Date> lastUsed;             // kMDItemLastUsedDate
    std::optional<Date> contentChanged;       // kMDItemFSContentChangeDate

    bool operator==(const MetadataItem&) const = default;
};

struct MetadataAttributes {
    std::optional<Date> lastUsed;  // kMDItemLastUsedDate
    std::optional<Date> dateAdded; // kMDItemDateAdded
};

// The Spotlight stand-in: an SQLite database (with an FTS5 table) of the text
// files under the home, their contents, the items' last-used and added dates,
// and the settings panes. Names of everything else come from the file index.
// Every statement binds its values; a searched text never becomes SQL. Safe to
// use from any thread (one connection behind a mutex).
class SpotlightIndex {
public:
    static SpotlightIndex& shared(); // "Spotlight.sqlite" in Application Support/Harbex, for the real home
    static void resetSharedForTesting(std::unique_ptr<SpotlightIndex> index = nullptr);

    // The database file is made when missing; on failure the index answers nothing.
    SpotlightIndex(std::string databasePath, std::string homeFolder);
    ~SpotlightIndex();
    SpotlightIndex(const SpotlightIndex&) = delete;
    SpotlightIndex& operator=(const SpotlightIndex&) = delete;

    const std::string& home() const { return homeFolder; }

    // Dates the files do not hold. Nothing known gives empty attributes.
    MetadataAttributes attributes(const std::string& path) const;
    void noteUsed(const std::string& path, Date when);
    void noteAdded(const std::string& path, Date when);
    // Records every activation of an app with a bundle as a use of the bundle.
    void followWorkspace(Workspace& workspace);

    // Walks the home for text files (not into "Library" or hidden folders, at
    // most 1 MiB each) and makes the content table match them. Slow: call it
    // off the main thread.
    Status indexHome();

    // Keeps the index current, as Spotlight does: indexes the home, then
    // follows it, so that a text file made, changed or removed later (in a
    // folder made later too) is found or forgotten `coalesceSeconds` after.
    // Main thread; the walking and reading run on the index's own queue.
    void followHome(double coalesceSeconds = 1);
    // Stops following and waits for the work already queued. Main thread.
    void stopFollowingHome();
    // Brings the index up to date for these files or folders under the home:
    // what exists is read again, what is gone is forgotten. Slow: off the main thread.
    void indexPaths(const std::vector<std::string>& paths);

    // Items whose display name contains `text` or whose text holds a word that
    // begins with it, ignoring case and diacritics; no application bundles;
    // only under one of `scopes`. Most recently used first, then by path.
    std::vector<MetadataItem> search(const std::string& text, const std::vector<std::string>& scopes,
                                     std::size_t limit) const;

    // After each indexHome() and noteUsed(), on the thread that made the change.
    Signal<> changed;

private:
    struct TextFile;
    bool execute(const char* sql) const;
    bool isFollowed(const std::string& path) const;
    void collectTextFiles(const std::string& folder, std::vector<TextFile>& found) const;
    void storeTextFile(const TextFile& file);
    std::vector<std::string> followedFolders() const;
    void watchFolders();

    std::string homeFolder;
    mutable std::mutex mutex;
    sqlite3* db = nullptr;
    std::vector<Subscription> subscriptions;
    // Following the home: its own entries, and every folder in it that is indexed.
    std::unique_ptr<SerialQueue> work;
    std::unique_ptr<FileWatcher> homeWatcher;
    std::unique_ptr<FileWatcher> foldersWatcher;
    std::vector<std::string> watchedFolders;
    double coalesce = 1;
};

} // namespace harbex
