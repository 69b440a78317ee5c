/*
 * Lists a folder on a background thread and publishes the result on the main queue. show() starts
 * a read and a watch, and each change the watch reports starts another read. Every read takes a
 * new generation number, and its result is dropped if the number has moved on or the listing is
 * gone by the time it arrives. list() does the disk work and touches no member, which is why it
 * can run off the main thread.
 */
#include "Dock/Folders/FolderListing.h"

#include "Foundation/DirectoryEntries.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/MainQueue.h"
#include "Search/FileIndexRules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace harbex {

namespace {

// Trailing slashes are dropped first, so "/a/b/" gives "b" rather than an empty name.
std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::optional<Date> dateOf(const struct statx_timestamp& stamp) {
    return Date(static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) / 1e9);
}

// A short type description from what the file is and its extension.
std::string kindOf(const FolderEntry& entry) {
    if (entry.isFolder)
        return "Folder";
    auto dot = entry.name.rfind('.');
    // A leading dot does not start an extension. "notes.txt" becomes "TXT document", while a name
    // without a dot, or ending in one, becomes "Document".
    std::string extension = (dot == std::string::npos || dot == 0) ? std::string() : entry.name.substr(dot + 1);
    if (entry.isPackage)
        return extension == "app" ? "Application" : "Package";
    if (extension.empty())
        return "Document";
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension + " document";
}

FolderEntry entryAt(int directory, const std::string& folder, const char* name) {
    FolderEntry entry;
    // The root already ends in a slash, so joining it the usual way would give "//name".
    entry.path = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
    entry.name = name;
    struct statx attributes {};
    // Links are shown as what they point at; a broken one keeps only its name.
    if (::statx(directory, name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &attributes) != 0)
        return entry;
    const bool isDirectory = S_ISDIR(attributes.stx_mode);
    entry.isPackage = isDirectory && FileIndexRules::isPackageExtension(entry.name);
    entry.isFolder = isDirectory && !entry.isPackage;
    entry.kind = kindOf(entry);
    entry.modified = dateOf(attributes.stx_mtime);
    // The mask tells whether the file system supplied a birth time; without this test a zeroed
    // field would pass for a date in 1970.
    if (attributes.stx_mask & STATX_BTIME)
        entry.created = dateOf(attributes.stx_btime);
    entry.added = entry.created ? entry.created : dateOf(attributes.stx_ctime);
    // Folders and packages get no size, so sorting by size treats them as missing values.
    if (!isDirectory)
        entry.size = static_cast<std::int64_t>(attributes.stx_size);
    return entry;
}

} // namespace

FolderListing::FolderListing() : alive(std::make_shared<FolderListing*>(this)) {}

// Defined here because the header only declares FileWatcher, and the unique_ptr needs the full
// type to delete it.
FolderListing::~FolderListing() = default;

void FolderListing::show(const std::string& folder) {
    url_ = folder;
    // Entries already on screen stay there with their state until the new read lands, so the
    // progress indicator appears only when there is nothing to show.
    if (entries.get().empty())
        state = State::loading();
    read();
    watch(folder);
}

void FolderListing::fail(State failure) {
    // A read still under way must not bring entries back over the failure.
    ++generation_;
    watcher.reset();
    entries = std::vector<FolderEntry>();
    state = std::move(failure);
}

void FolderListing::stopWatching() { watcher.reset(); }

void FolderListing::read() {
    if (!url_)
        return;
    const int g = ++generation_;
    std::weak_ptr<FolderListing*> owner = alive;
    // The thread gets its own copy of the path and only a weak handle to the listing, since it is
    // detached and may outlive it.
    std::thread([owner, g, folder = *url_] {
        auto result = list(folder);
        MainQueue::shared().post([owner, g, result = std::move(result)]() mutable {
            auto self = owner.lock();
            // Checked on the main queue, where the listing is also used and destroyed, so neither
            // answer can change before the result is stored.
            if (!self || (*self)->generation_ != g)
                return;
            FolderListing& listing = **self;
            if (result) {
                listing.entries = std::move(result).value();
                listing.state = State::ready();
                return;
            }
            // Any failure clears the entries and uses the notAllowed state, with the error's
            // sentence telling the causes apart.
            listing.entries = std::vector<FolderEntry>();
            listing.state = State::notAllowed(result.error().message);
        });
    }).detach();
}

void FolderListing::watch(const std::string& folder) {
    watcher.reset();
    std::weak_ptr<FolderListing*> owner = alive;
    // Every change starts a read at once; the generation keeps the last one.
    auto made = FileWatcher::watch({folder}, 0, [owner](std::vector<std::string>) {
        if (auto self = owner.lock())
            (*self)->read();
    });
    // If the watch cannot be made, the listing still shows what the read finds but does not follow
    // later changes.
    if (made)
        watcher = std::move(made).value();
}

Expected<std::vector<FolderEntry>> FolderListing::list(const std::string& folder) {
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        if (errno == EACCES || errno == EPERM)
            return makeError("Harbex isn't allowed to read \u201c" + lastComponent(folder) + "\u201d.");
        return makeError(std::strerror(errno));
    }
    std::vector<std::string> names;
    const int failure = forEachDirectoryEntry(directory, [&](const char* name, unsigned char) {
        if (name[0] != '.') // hidden files are never listed
            names.emplace_back(name);
    });
    if (failure != 0) {
        ::close(directory);
        if (failure == EACCES || failure == EPERM)
            return makeError("Harbex isn't allowed to read \u201c" + lastComponent(folder) + "\u201d.");
        return makeError(std::strerror(failure));
    }
    // Attributes of a large folder are read in a few slices at once: each entry
    // costs a system call, and a folder of thousands must still list at once.
    std::vector<FolderEntry> found(names.size());
    // Each thread writes its own range of a vector already at full size, so no lock is needed and
    // the order of names is kept.
    auto fill = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            found[i] = entryAt(directory, folder, names[i].c_str());
    };
    constexpr std::size_t slice = 1024;
    // One slice per 1024 names begun, at most 4: 1500 names make 2 slices of 750, and 10000 make 4
    // of 2500. An empty folder gives 0 and takes the single-threaded branch.
    const std::size_t slices = std::min<std::size_t>(4, (names.size() + slice - 1) / slice);
    if (slices <= 1) {
        fill(0, names.size());
    } else {
        std::vector<std::thread> helpers;
        const std::size_t per = (names.size() + slices - 1) / slices;
        // The calling thread takes the first slice itself. The end is capped because rounding up
        // can overshoot: 1025 names give 513 per slice, and 2 * 513 is 1026.
        for (std::size_t k = 1; k < slices; ++k)
            helpers.emplace_back(fill, k * per, std::min(names.size(), (k + 1) * per));
        fill(0, per);
        // All helpers must be done before the directory is closed and the locals they refer to go
        // away.
        for (auto& helper : helpers)
            helper.join();
    }
    ::close(directory);
    return found;
}

} // namespace harbex
