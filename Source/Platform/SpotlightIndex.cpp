/*
 * Keeps a searchable SQLite record of the small text files under a home folder, together with the
 * dates on which items were used or added. collectTextFiles() reads files without the lock, then
 * storeTextFile() writes them inside one transaction. followHome() queues a full indexHome() on a
 * serial queue, and file watchers queue indexPaths() for what changes later. search() merges name
 * hits, full-text hits and settings panes into one map keyed by path. Queries and writes after
 * construction run under the mutex, and the changed signal is emitted once it is released.
 */
#include "Platform/SpotlightIndex.h"

#include "Foundation/FileSystem.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/UnicodeText.h"
#include "Platform/SystemPaths.h"
#include "Platform/UniformTypes.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sqlite3.h>

namespace harbex {

namespace {

const Log& indexLog() {
    static const Log indexLog = Log::make("Spotlight");
    return indexLog;
}

// The shared index is asked from background scans as well as from the main thread. It is never
// destroyed: a scan still running at exit keeps its connection while the program's statics go.
struct SharedIndex {
    // Guards the pointer alone; the index has a mutex of its own for its database.
    std::mutex mutex;
    std::unique_ptr<SpotlightIndex> index;
};

SharedIndex& sharedIndex() {
    static auto* shared = new SharedIndex;
    return *shared;
}

// 1,048,576 bytes; a file of exactly this size is still read.
constexpr std::size_t largestIndexedFile = 1 << 20; // bytes
constexpr std::size_t sniffedBytes = 4096;

// The panes of the system's settings, found by name as Spotlight finds them.
constexpr std::array settingsPanes{
    "Appearance",  "Battery", "Bluetooth",     "Desktop & Dock",     "Displays", "Focus",    "General",   "Keyboard",
    "Lock Screen", "Network", "Notifications", "Privacy & Security", "Sound",    "Trackpad", "Wallpaper", "Wi-Fi",
};

// Drops spaces and ampersands from the name: "Desktop & Dock" gives
// "/System/Settings/DesktopDock.prefPane", while "Wi-Fi" keeps its hyphen.
std::string panePath(const char* name) {
    std::string file = name;
    std::erase_if(file, [](char c) { return c == ' ' || c == '&'; });
    // Outside any Library folder, which search results leave out as clutter.
    return "/System/Settings/" + file + ".prefPane";
}

// A statement that finalizes itself; text is bound, never joined into the SQL.
class Statement {
public:
    // A null database or SQL that does not compile leaves the statement null. SQLite refuses to
    // bind to a null statement, and step() and run() then return false, so callers may chain the
    // calls and look at the end result alone.
    Statement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            indexLog().error(std::string("A statement did not compile: ") + sqlite3_errmsg(db));
            statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement != nullptr; }
    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as a freshly
        // folded name may die before the statement runs. Parameters count from 1, result columns
        // from 0.
        sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::optional<Date> date) {
        if (date)
            sqlite3_bind_double(statement, index, date->secondsSince1970);
        else
            sqlite3_bind_null(statement, index);
        return *this;
    }
    // False means the end of the rows or an error alike, so a loop over step() stops in both
    // cases.
    bool step() { return statement && sqlite3_step(statement) == SQLITE_ROW; }
    bool run() {
        if (!statement)
            return false;
        // A single step completes an INSERT, UPDATE or DELETE.
        const int rc = sqlite3_step(statement);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    std::string text(int column) const {
        // The text is fetched before its length, because sqlite3_column_bytes() then reports the
        // size of that same UTF-8 form. A NULL column reads as an empty string.
        const auto* bytes = sqlite3_column_text(statement, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   std::size_t(sqlite3_column_bytes(statement, column)))
                     : std::string();
    }
    std::optional<Date> date(int column) const {
        if (sqlite3_column_type(statement, column) == SQLITE_NULL)
            return std::nullopt;
        return Date(sqlite3_column_double(statement, column));
    }

private:
    sqlite3_stmt* statement = nullptr;
};

// Compares whole path components: "/home/me/a" is under "/home/me", but "/home/media" is not, as
// the character after the prefix is "d" and not a slash. A folder is under itself. Apart from "/",
// the folder must come without a trailing slash.
bool isUnder(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return true;
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Text that a person wrote: valid UTF-8 without NUL bytes at its start.
bool bytesLookLikeText(const std::string& bytes) {
    std::size_t end = std::min(bytes.size(), sniffedBytes);
    if (end < bytes.size()) {
        // Moves the cut back to the start of a character, so that a split one is not taken for
        // invalid UTF-8. If a three-byte character starts at 4094, bytes 4096 and 4095 are
        // continuation bytes and the head ends at 4094.
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
    }
    const std::string head = bytes.substr(0, end);
    if (head.find('\0') != std::string::npos)
        return false;
    // Invalid UTF-8 comes back from normalising with replacement characters in it.
    const bool hadReplacement = head.find("\xEF\xBF\xBD") != std::string::npos;
    // A head that already holds the replacement character is accepted unchecked, since finding one
    // after normalising would then prove nothing.
    return hadReplacement || UnicodeText::nfc(head).find("\xEF\xBF\xBD") == std::string::npos;
}

// An FTS5 phrase that matches words beginning with the text: the text goes in
// as one quoted string (its quotes doubled), so no character of it is syntax.
std::string prefixPhrase(const std::string& text) {
    // The text say "hi becomes "say ""hi"*, which asks for the word "say" followed by a word that
    // begins with "hi". The star stands outside the quotes, where FTS5 reads it as the prefix
    // mark.
    std::string phrase = "\"";
    for (char c : text) {
        if (c == '"')
            phrase += "\"\"";
        else
            phrase += c;
    }
    return phrase + "\"*";
}

} // namespace

SpotlightIndex& SpotlightIndex::shared() {
    SharedIndex& shared = sharedIndex();
    // Held while the index is built, so two threads asking first at the same time do not open two
    // connections.
    std::lock_guard lock(shared.mutex);
    if (!shared.index) {
        const std::string folder = SystemPaths::dataFolder();
        (void)FileSystem::createPrivateDirectory(folder);
        shared.index = std::make_unique<SpotlightIndex>(folder + "/Spotlight.sqlite", SystemPaths::home());
    }
    return *shared.index;
}

void SpotlightIndex::resetSharedForTesting(std::unique_ptr<SpotlightIndex> index) {
    SharedIndex& shared = sharedIndex();
    std::lock_guard lock(shared.mutex);
    // The index held before is destroyed here, which ends the life of references that shared()
    // gave out. After a null index, the next shared() opens the one in the data folder again.
    shared.index = std::move(index);
}

SpotlightIndex::SpotlightIndex(std::string databasePath, std::string home) : homeFolder(std::move(home)) {
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so two threads must
    // not use it at once; the member mutex sees to that.
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        indexLog().error("The Spotlight database could not be opened: " +
                         std::string(db ? sqlite3_errmsg(db) : "no memory"));
        // SQLite usually hands out a connection even when opening fails, and it has to be closed.
        // Clearing db afterwards is what makes the later calls answer nothing.
        sqlite3_close(db);
        db = nullptr;
        return;
    }
    // Every indexed path and an index of the files' contents: the user's alone.
    // SQLite has made a missing file, still empty, and gives the journals it
    // makes later the file's mode. By name only: a descriptor opened and closed
    // here would drop the locks another connection of ours holds on the file.
    if (databasePath.starts_with("/")) {
        (void)FileSystem::closeToOthers(databasePath);
        // Journals left by an earlier run keep the mode they were made with, so those present are
        // closed to others as well.
        for (const char* journal : {"-wal", "-shm", "-journal"}) {
            if (FileSystem::exists(databasePath + journal))
                (void)FileSystem::closeToOthers(databasePath + journal);
        }
    }
    // Another connection to the same file may hold a lock. Waiting up to 2000 milliseconds comes
    // first, so that the statements below already profit from it.
    sqlite3_busy_timeout(db, 2000);
    execute("PRAGMA journal_mode=WAL");
    // has_content is 1 for a text file whose body is in the contents table. A row with 0 is there
    // for its dates and is not found by name.
    execute("CREATE TABLE IF NOT EXISTS items(path TEXT PRIMARY KEY, name TEXT NOT NULL, folded TEXT NOT NULL, "
            "modified REAL, last_used REAL, added REAL, has_content INTEGER NOT NULL DEFAULT 0)");
    execute("CREATE VIRTUAL TABLE IF NOT EXISTS contents USING fts5(path UNINDEXED, body, "
            "tokenize=\"unicode61 remove_diacritics 2\")");
}

SpotlightIndex::~SpotlightIndex() {
    // Cut first, as the observer calls noteUsed() on this object.
    subscriptions.clear();
    // No change may arrive, and no queued work may run, once the database is closed.
    if (work)
        stopFollowingHome();
    sqlite3_close(db);
}

// Runs SQL that has no values to bind. The caller holds the mutex, except in the constructor,
// where no other thread knows the object yet. Without a database it returns false and logs
// nothing.
bool SpotlightIndex::execute(const char* sql) const {
    char* message = nullptr;
    if (!db || sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return db != nullptr;
    indexLog().error(std::string("Spotlight database: ") + (message ? message : "unknown error"));
    sqlite3_free(message);
    return false;
}

MetadataAttributes SpotlightIndex::attributes(const std::string& path) const {
    std::lock_guard lock(mutex);
    Statement query(db, "SELECT last_used, added FROM items WHERE path = ?1");
    // An unknown path gives no row and a closed database no statement; both end in empty
    // attributes.
    if (!query || !query.bind(1, path).step())
        return {};
    return {query.date(0), query.date(1)};
}

void SpotlightIndex::noteUsed(const std::string& path, Date when) {
    {
        // The block ends before the signal: the mutex is not recursive, so a listener that calls
        // search() on this thread would otherwise wait for itself.
        std::lock_guard lock(mutex);
        const std::string name = FileSystem::lastPathComponent(path);
        // A path not yet known gets a row with has_content 0, which keeps the date without making
        // the item a search hit. For a known path last_used alone changes; its contents flag and
        // other dates stay.
        Statement upsert(db, "INSERT INTO items(path, name, folded, last_used) VALUES(?1, ?2, ?3, ?4) "
                             "ON CONFLICT(path) DO UPDATE SET last_used = excluded.last_used");
        upsert.bind(1, path).bind(2, name).bind(3, UnicodeText::foldedForSearch(name)).bind(4, when).run();
    }
    changed.emit();
}

// Works like noteUsed() on the other date, but emits no signal; search() does not return the added
// date.
void SpotlightIndex::noteAdded(const std::string& path, Date when) {
    std::lock_guard lock(mutex);
    const std::string name = FileSystem::lastPathComponent(path);
    Statement upsert(db, "INSERT INTO items(path, name, folded, added) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(path) DO UPDATE SET added = excluded.added");
    upsert.bind(1, path).bind(2, name).bind(3, UnicodeText::foldedForSearch(name)).bind(4, when).run();
}

void SpotlightIndex::followWorkspace(Workspace& workspace) {
    // The observer captures this object, so the subscription is kept in a member and dropped at
    // the start of the destructor.
    subscriptions.push_back(workspace.notificationCenter.observe(
        WorkspaceNotification::didActivateApplication, [this](const Notification& note) {
            const auto* app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
            if (app && *app && (*app)->bundlePath())
                noteUsed(*(*app)->bundlePath(), MainQueue::shared().now());
        }));
}

// A file read from disk without the lock, on its way to storeTextFile().
struct SpotlightIndex::TextFile {
    std::string path;
    Date modified;
    std::string body;
};

// What the index holds: files under the home, outside hidden folders and the
// home's "Library".
bool SpotlightIndex::isFollowed(const std::string& path) const {
    // The home itself is not an item of the index, with or without a trailing slash.
    if (!isUnder(path, homeFolder) || path.size() <= homeFolder.size() + 1)
        return false;
    const std::string relative = path.substr(homeFolder == "/" ? 1 : homeFolder.size() + 1);
    // Only the home's own "Library" is left out; a folder of that name deeper down is followed.
    if (relative == "Library" || relative.starts_with("Library/"))
        return false;
    // Looks at the first character of each component. With "docs/.git/config" the slash at 4 moves
    // start to 5, where the dot rejects the path.
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t slash = relative.find('/', start);
        if (relative.compare(start, 1, ".") == 0)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// Appends to found and touches no database, so it runs without the lock. Files that cannot be
// read, are too large or do not look like text are left out silently.
void SpotlightIndex::collectTextFiles(const std::string& folder, std::vector<TextFile>& found) const {
    FileSystem::walkDirectory(folder, [&](const FileSystem::WalkEntry& entry) {
        // Turning back here keeps the walk out of the whole hidden or "Library" tree, not just its
        // top entry.
        if (!isFollowed(entry.path))
            return FileSystem::WalkDecision::skipDescendants;
        if (entry.isDirectory || entry.isSymlink)
            return FileSystem::WalkDecision::continueWalking;
        // The size is checked before reading, so a huge file is not loaded merely to be refused.
        auto info = FileSystem::fileInfo(entry.path, false);
        if (!info || !info->isRegularFile || std::size_t(info->size) > largestIndexedFile)
            return FileSystem::WalkDecision::continueWalking;
        auto bytes = FileSystem::readFile(entry.path);
        if (bytes && bytesLookLikeText(*bytes))
            found.push_back({entry.path, info->modificationDate, std::move(*bytes)});
        return FileSystem::WalkDecision::continueWalking;
    });
}

// With the lock held.
void SpotlightIndex::storeTextFile(const TextFile& file) {
    // The upsert keeps last_used and added of a row that exists. The contents table has no unique
    // path, so the caller must have deleted the file's old body first, or it would be there twice.
    const std::string name = FileSystem::lastPathComponent(file.path);
    Statement item(db, "INSERT INTO items(path, name, folded, modified, has_content) VALUES(?1, ?2, ?3, ?4, 1) "
                       "ON CONFLICT(path) DO UPDATE SET name = excluded.name, folded = excluded.folded, "
                       "modified = excluded.modified, has_content = 1");
    item.bind(1, file.path).bind(2, name).bind(3, UnicodeText::foldedForSearch(name)).bind(4, file.modified).run();
    Statement content(db, "INSERT INTO contents(path, body) VALUES(?1, ?2)");
    content.bind(1, file.path).bind(2, UnicodeText::nfc(file.body)).run();
}

Status SpotlightIndex::indexHome() {
    std::vector<TextFile> found;
    // The slow walk comes before the lock, so searches still answer from the old rows meanwhile.
    collectTextFiles(homeFolder, found);
    {
        std::lock_guard lock(mutex);
        if (!db)
            return makeError("The Spotlight database is not open.");
        // One transaction makes the emptying and refilling a single change on disk: an
        // interruption leaves the earlier index, not a half-filled one.
        execute("BEGIN");
        execute("DELETE FROM contents");
        // Marks every file as gone; storeTextFile() sets the flag again for those found. What
        // still has 0 is deleted below unless it has a date, so a vanished file that was once used
        // keeps its row but is no longer found.
        Statement clear(db, "UPDATE items SET has_content = 0 WHERE has_content = 1");
        clear.run();
        for (const auto& file : found)
            storeTextFile(file);
        // Files that went away are forgotten; dates of apps and other items stay.
        Statement gone(db, "DELETE FROM items WHERE has_content = 0 AND last_used IS NULL AND added IS NULL");
        gone.run();
        if (!execute("COMMIT"))
            return makeError("The Spotlight index could not be saved.");
    }
    changed.emit();
    return {};
}

void SpotlightIndex::indexPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> within;
    for (const auto& path : paths)
        if (isFollowed(path))
            within.push_back(path);
    if (within.empty())
        return;
    // Read before the lock: searches go on meanwhile.
    std::vector<TextFile> found;
    for (const auto& path : within) {
        // A path that no longer exists adds nothing to found, yet its rows are still deleted
        // below; that is how a removed file is forgotten.
        auto info = FileSystem::fileInfo(path, false);
        if (info && info->isDirectory) {
            collectTextFiles(path, found);
            continue;
        }
        if (!info || !info->isRegularFile || std::size_t(info->size) > largestIndexedFile)
            continue;
        auto bytes = FileSystem::readFile(path);
        if (bytes && bytesLookLikeText(*bytes))
            found.push_back({path, info->modificationDate, std::move(*bytes)});
    }
    {
        std::lock_guard lock(mutex);
        if (!db)
            return;
        execute("BEGIN");
        // Each changed path, and everything that was below it, is read afresh.
        for (const auto& path : within) {
            // The slash keeps siblings apart: for "/home/me/a" the rows of "/home/me/a/x.txt" go
            // and those of "/home/me/ab.txt" stay. Comparing with substr() rather than LIKE means
            // that "%" and "_" in a name are plain characters.
            const std::string below = path + "/";
            Statement dropContents(db, "DELETE FROM contents WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2");
            dropContents.bind(1, path).bind(2, below).run();
            Statement clear(db, "UPDATE items SET has_content = 0 WHERE has_content = 1 AND "
                                "(path = ?1 OR substr(path, 1, length(?2)) = ?2)");
            clear.bind(1, path).bind(2, below).run();
        }
        for (const auto& file : found)
            storeTextFile(file);
        Statement gone(db, "DELETE FROM items WHERE has_content = 0 AND last_used IS NULL AND added IS NULL");
        gone.run();
        if (!execute("COMMIT")) {
            indexLog().error("The Spotlight index could not be brought up to date.");
            return;
        }
    }
    changed.emit();
}

// The folders in the home whose contents the index holds; the home's own
// entries are followed apart, so that a folder made later joins them.
std::vector<std::string> SpotlightIndex::followedFolders() const {
    std::vector<std::string> folders;
    for (const auto& name : FileSystem::contentsOfDirectory(homeFolder)) {
        const std::string path = FileSystem::appendingPathComponent(homeFolder, name);
        const auto info = FileSystem::fileInfo(path, false);
        if (isFollowed(path) && info && info->isDirectory)
            folders.push_back(path);
    }
    // Sorted so that watchFolders() can compare two lists whatever order the directory was read
    // in.
    std::sort(folders.begin(), folders.end());
    return folders;
}

void SpotlightIndex::watchFolders() {
    auto folders = followedFolders();
    // An unchanged list keeps the running watcher. If the last attempt to watch failed there is
    // none, so the next change in the home tries again.
    if (foldersWatcher && folders == watchedFolders)
        return;
    watchedFolders = std::move(folders);
    foldersWatcher.reset();
    if (watchedFolders.empty())
        return;
    auto watcher = FileWatcher::watch(
        watchedFolders, coalesce,
        [this](std::vector<std::string> paths) {
            // The callback only queues; reading and storing happen on the serial queue, one batch
            // after another.
            work->async([this, paths = std::move(paths)] { indexPaths(paths); });
        },
        true);
    if (!watcher) {
        indexLog().error(watcher.error().message);
        return;
    }
    foldersWatcher = std::move(*watcher);
}

void SpotlightIndex::stopFollowingHome() {
    // The watchers go first because their callbacks use the queue. The queue goes last and
    // finishes what it holds, so this must not be called with the mutex held, which that work
    // needs.
    homeWatcher.reset();
    foldersWatcher.reset();
    watchedFolders.clear();
    work.reset();
}

void SpotlightIndex::followHome(double coalesceSeconds) {
    assertMainThread();
    // The queue exists exactly while the home is followed, so a second call changes nothing, not
    // even the delay.
    if (work)
        return;
    coalesce = coalesceSeconds;
    // Made before the watchers, whose callbacks queue work on it.
    work = std::make_unique<SerialQueue>("Harbex.Spotlight");
    // Watching starts before the first walk: what changes during it arrives after it, as a change.
    auto watcher = FileWatcher::watch({homeFolder}, coalesce, [this](std::vector<std::string> paths) {
        // A folder made in the home is watched before it is read, so that
        // a file made in it meanwhile is read too.
        watchFolders();
        work->async([this, paths = std::move(paths)] { indexPaths(paths); });
    });
    if (watcher)
        homeWatcher = std::move(*watcher);
    else
        indexLog().error(watcher.error().message);
    // Runs even if the home itself cannot be watched; changes inside the present folders are then
    // still followed.
    watchFolders();
    work->async([this] {
        if (auto indexed = indexHome(); !indexed)
            indexLog().error(indexed.error().message);
    });
}

std::vector<MetadataItem> SpotlightIndex::search(const std::string& text, const std::vector<std::string>& scopes,
                                                 std::size_t limit) const {
    if (text.empty())
        return {};
    const std::string folded = UnicodeText::foldedForSearch(text);
    // Keyed by path, so a file found both by name and by content appears once, and the items come
    // out in path order.
    std::map<std::string, MetadataItem> items;
    auto inScope = [&](const std::string& path) {
        return std::any_of(scopes.begin(), scopes.end(),
                           [&](const std::string& scope) { return isUnder(path, scope); });
    };
    auto add = [&](MetadataItem item) {
        // With no scopes no file passes. Settings panes do not go through here.
        if (FileSystem::pathExtension(item.path) == "app" || !inScope(item.path))
            return;
        if (item.contentTypeTree.empty())
            item.contentTypeTree = UniformTypes::typeTree(FileSystem::pathExtension(item.path));
        // The first hit for a path stays; a later one is dropped.
        items.try_emplace(item.path, std::move(item));
    };

    {
        std::lock_guard lock(mutex);
        // instr() finds the text anywhere in the name, so "port" finds "report.txt"; has_content =
        // 1 leaves out rows kept for their dates.
        Statement byName(db, "SELECT path, name, last_used, modified FROM items "
                             "WHERE has_content = 1 AND instr(folded, ?1) > 0");
        if (byName) {
            byName.bind(1, folded);
            while (byName.step())
                add({byName.text(0), byName.text(1), {}, byName.date(2), byName.date(3)});
        }
        Statement byContent(db, "SELECT items.path, items.name, items.last_used, items.modified FROM contents "
                                "JOIN items ON items.path = contents.path WHERE contents MATCH ?1");
        if (byContent) {
            // The text goes in unfolded, as the table's tokenizer folds case and diacritics in the
            // query just as it did in the bodies.
            byContent.bind(1, prefixPhrase(text));
            while (byContent.step())
                add({byContent.text(0), byContent.text(1), {}, byContent.date(2), byContent.date(3)});
        }
    }
    // Settings panes live in the system; they are found by name wherever the search looks.
    for (const char* pane : settingsPanes) {
        if (UnicodeText::foldedForSearch(pane).find(folded) == std::string::npos)
            continue;
        // resolve() turns the "/System" path into one under the simulated system root.
        MetadataItem item{SystemPaths::resolve(panePath(pane)), pane, {"com.apple.systempreference.prefpane"}, {}, {}};
        items.try_emplace(item.path, std::move(item));
    }

    std::vector<MetadataItem> result;
    for (auto& [path, item] : items)
        result.push_back(std::move(item));
    // The sort is stable, so items with equal dates, or none, keep the map's path order. With "/a"
    // never used, "/b" used at 100 and "/c" at 200, the result is "/c", "/b", "/a".
    std::stable_sort(result.begin(), result.end(), [](const MetadataItem& a, const MetadataItem& b) {
        if (a.lastUsed.has_value() != b.lastUsed.has_value())
            return a.lastUsed.has_value();
        return a.lastUsed && *a.lastUsed > *b.lastUsed;
    });
    // Cut after sorting, so the limit drops the least recently used items and not arbitrary ones.
    if (result.size() > limit)
        result.resize(limit);
    return result;
}

} // namespace harbex
