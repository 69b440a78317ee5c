/*
 * Wraps the POSIX and std::filesystem calls for reading, replacing, appending, moving, removing
 * and listing files, and handles paths as text. Failures of operations come back as an Error built
 * from the action, the path and the system's reason, while queries answer with false, nullopt or
 * an empty list. The public methods lean on the local helpers above them: reads meet in
 * readOpenFile, writes in writeAll, listings in readDirectory. The path functions split and join
 * strings without touching the disk, except that expanding a tilde looks up a home folder.
 */
#include "Foundation/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace harbex {

namespace {

std::string describe(int error) { return std::system_category().message(error); }

// Takes the error number as an argument, so callers pass errno before building the message can
// change it.
Error failure(std::string_view what, const std::string& path, int error) {
    return makeError(std::string(what) + " \"" + path + "\": " + describe(error) + ".");
}

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    // Hands the descriptor to the caller, who must close it. The destructor then sees -1 and
    // doesn't close a number that another thread may have been given since.
    int release() { return std::exchange(fd, -1); }
};

// Appends what is left to read of `fd` to `contents`, up to `maxBytes` in all.
// Apart from readOpenFile, so that its buffer is on the stack only when a file
// outgrows the length it had: a page of stack touched is a page fault, which
// short-lived tools feel.
[[gnu::noinline]] Status readRest(int fd, const std::string& path, std::string& contents, std::size_t maxBytes) {
    char buffer[4096];
    while (contents.size() < maxBytes) {
        // Never asks for more than the limit leaves, so `contents` can reach `maxBytes` but not
        // pass it.
        const std::size_t want = std::min(sizeof buffer, maxBytes - contents.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure("Could not read", path, errno);
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return {};
}

// Reads what is left of an open file, up to `maxBytes` in all.
Expected<std::string> readOpenFile(int fd, const std::string& path, std::size_t maxBytes) {
    // Read straight into a string of the length the file says it has, one
    // byte more so the read that finds the end lands there too, and anything
    // past that (a file still growing, or one whose length the system doesn't
    // know) through a small buffer: growing the string by large zero-filled
    // chunks cost short-lived tools more than the read.
    std::string contents;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        // A 10-byte file gets an 11-byte string: the first read fills 10, the next returns 0 and
        // the string shrinks to 10. With a limit of 4 the string has 4 bytes, and once they are
        // filled readRest returns without reading.
        contents.resize(std::min(static_cast<std::size_t>(info.st_size) + 1, maxBytes));
        std::size_t filled = 0;
        while (filled < contents.size()) {
            const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failure("Could not read", path, errno);
            if (got == 0) {
                contents.resize(filled);
                return contents;
            }
            filled += static_cast<std::size_t>(got);
        }
    }
    // Reached when the string was filled before the end of the file was seen, or when the reported
    // length was 0 or unknown, as for files under /proc.
    if (auto rest = readRest(fd, path, contents, maxBytes); !rest)
        return rest.error();
    return contents;
}

Expected<std::string> readUpTo(const std::string& path, std::size_t maxBytes) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return failure("Could not open", path, errno);
    return readOpenFile(file.fd, path, maxBytes);
}

Error tooLarge(const std::string& path, std::size_t maxBytes) {
    return makeError("Did not read \"" + path + "\": it is larger than " + std::to_string(maxBytes) + " bytes.");
}

// Where a chain of symbolic links ends, even when the last target does not exist yet.
std::string followingLinks(std::string path) {
    // The hop limit ends the loop when links point at each other in a circle.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        // A path that can't be examined counts as the end of the chain, which is how a link to a
        // file not yet created yields that file's path.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        // Some file systems report a length of 0 for a link, so the buffer has room for at least
        // 256 bytes. readlink adds no terminator; its result gives the length.
        std::string target(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return path;
        target.resize(static_cast<std::size_t>(length));
        if (target.empty())
            return path;
        // A relative target starts from the folder that holds the link, not from the working
        // directory: "/a/link" pointing to "b/c" leads to "/a/b/c".
        path = target.front() == '/'
                   ? target
                   : FileSystem::appendingPathComponent(FileSystem::deletingLastPathComponent(path), target);
    }
    return path;
}

// Names a hidden file in the target's own folder, so that the later rename stays within one file
// system. The process id separates processes and the counter separates calls that read the same
// clock value. A clash is still possible, so the caller must create the file exclusively and try
// again.
std::string temporarySibling(const std::string& folder, const std::string& name) {
    static std::atomic<unsigned> counter{0};
    // Keeps the whole name under NAME_MAX however long the target's name is.
    const std::string stem = name.substr(0, 180);
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned salt = static_cast<unsigned>(now) ^ (counter.fetch_add(1) * 2654435761u);
    return FileSystem::appendingPathComponent(folder, "." + stem + ".tmp-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(salt));
}

std::string_view trimmingTrailingSlashes(std::string_view path) {
    // Stops at one character, so "/" and "///" both end as "/" and an empty path stays empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Position of the dot that starts the extension of `name`, or npos.
std::size_t extensionDot(std::string_view name) {
    if (name == "/")
        return std::string_view::npos;
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file rather than an extension, so ".profile" has none, while
    // "a.tar.gz" splits at its last dot and gives "gz".
    if (dot == std::string_view::npos || dot == 0)
        return std::string_view::npos;
    return dot;
}

struct DirectoryItem {
    std::string name;
    unsigned char type;
};

std::optional<std::vector<DirectoryItem>> readDirectory(const std::string& path) {
    DIR* directory = ::opendir(path.c_str());
    if (!directory)
        return std::nullopt;
    std::vector<DirectoryItem> items;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        items.push_back({std::string(name), entry->d_type});
    }
    ::closedir(directory);
    // readdir returns entries in no fixed order; sorting by bytes makes listings and walks
    // repeatable.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return items;
}

// Returns false when the walk must stop.
bool walk(const std::string& folder, int depth,
          const std::function<FileSystem::WalkDecision(const FileSystem::WalkEntry&)>& visit) {
    auto items = readDirectory(folder);
    // A folder that can't be opened is passed over and the walk goes on with its siblings.
    if (!items)
        return true;
    for (auto& item : *items) {
        FileSystem::WalkEntry entry;
        entry.path = FileSystem::appendingPathComponent(folder, item.name);
        entry.depth = depth;
        unsigned char type = item.type;
        // Some file systems don't fill in the entry type, so it is looked up. lstat keeps a link a
        // link; other kinds than folders and links may pass as DT_REG, since only those two are
        // told apart below.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat(entry.path.c_str(), &info) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        entry.isDirectory = type == DT_DIR;
        entry.isSymlink = type == DT_LNK;
        // The name is moved out only after the path has been built from it.
        entry.name = std::move(item.name);
        const auto decision = visit(entry);
        if (decision == FileSystem::WalkDecision::stop)
            return false;
        // A link to a folder has type DT_LNK, so it is visited but not entered, which keeps links
        // from leading the walk in circles.
        if (decision == FileSystem::WalkDecision::skipDescendants || !entry.isDirectory)
            continue;
        // A stop deep in the tree travels up as false through each level of the recursion.
        if (!walk(entry.path, depth + 1, visit))
            return false;
    }
    return true;
}

Date dateFrom(const struct statx_timestamp& stamp) {
    return Date(static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9);
}

} // namespace

// Returns 0 or the errno of the failed write. One write may take only part of the bytes, so the
// loop drops what was taken and carries on; after a failure, earlier parts may already be in the
// file.
int FileSystem::writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Writes a temporary file beside the target and renames it into place, so that a reader opening
// the path finds either the old contents or the new, not a half-written file. Failures up to and
// including the rename remove the temporary file and leave the target as it was.
Status FileSystem::writeAtomically(const std::string& requestedPath, std::string_view bytes,
                                   std::optional<mode_t> mode) {
    // Renaming over a link would replace the link itself and cut it off from
    // the file it stands for (dotfiles kept in another folder, say).
    const std::string path = followingLinks(requestedPath);
    struct stat existing {};
    const bool existed = ::stat(path.c_str(), &existing) == 0;
    // An explicit mode wins; otherwise an existing file keeps its permissions, and a new one gets
    // 0644.
    const mode_t finalMode = mode ? *mode : existed ? (existing.st_mode & 07777) : 0644;

    std::string folder = deletingLastPathComponent(path);
    // A bare file name has no folder part, and opening "" would fail, so the working directory is
    // named explicitly.
    if (folder.empty())
        folder = ".";
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporarySibling(folder, lastPathComponent(path));
        // O_EXCL refuses a name already in use, and only that failure is worth another name. Mode
        // 0600 keeps the contents private until fchmod sets the final mode, which, unlike a mode
        // given to open, isn't cut down by the umask.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure("Could not create a temporary file to write", path, errno);
    FileDescriptor file(fd);

    // `error` is evaluated by the caller before unlink runs, so the reported reason is that of the
    // failed step and not of the clean-up.
    auto abandon = [&](int error, std::string_view what) -> Status {
        ::unlink(temporary.c_str());
        return failure(what, path, error);
    };
    if (const int error = FileSystem::writeAll(file.fd, bytes))
        return abandon(error, "Could not write");
    if (::fchmod(file.fd, finalMode) != 0)
        return abandon(errno, "Could not set the permissions of");
    if (existed && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        (void)::fchown(file.fd, existing.st_uid, existing.st_gid); // only root may; others keep their own
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file whose contents were never stored.
    if (::fsync(file.fd) != 0)
        return abandon(errno, "Could not write");
    // Some file systems report a failed write only at close, so its result is checked while the
    // old file is still in place.
    if (::close(file.release()) != 0)
        return abandon(errno, "Could not write");
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return abandon(errno, "Could not replace");

    // The rename is durable only once the folder is on disk; some file systems
    // refuse to fsync a folder, and the new file is in place either way.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd >= 0)
        (void)::fsync(directory.fd);
    return {};
}

Expected<std::string> FileSystem::readFile(const std::string& path) { return readUpTo(path, std::string().max_size()); }

Expected<std::string> FileSystem::readFile(const std::string& path, std::size_t maxBytes) {
    return readUpTo(path, maxBytes);
}

Expected<std::string> FileSystem::readRegularFile(const std::string& path, std::size_t maxBytes) {
    // Leaves room for the `maxBytes + 1` below, which could otherwise overflow or pass the longest
    // string allowed.
    maxBytes = std::min(maxBytes, std::string().max_size() - 1);
    // Opening a FIFO waits for a writer that may never come, unless it may not wait.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0)
        return failure("Could not open", path, errno);
    // The checks use the open descriptor, so they describe the very file that is read even if the
    // path is replaced meanwhile.
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return failure("Could not read", path, errno);
    if (!S_ISREG(info.st_mode))
        return makeError("Did not read \"" + path + "\": it is not a regular file.");
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return tooLarge(path, maxBytes);
    // One byte past the limit tells a file that grew while it was read.
    auto contents = readOpenFile(file.fd, path, maxBytes + 1);
    // With a limit of 100, a file that grew to 150 bytes yields 101 here and is refused rather
    // than returned cut short.
    if (contents && contents->size() > maxBytes)
        return tooLarge(path, maxBytes);
    return contents;
}

Status FileSystem::appendToFile(const std::string& path, std::string_view bytes, mode_t mode) {
    // O_APPEND makes the system place each write at the current end of the file, wherever other
    // writers have moved it. `mode` matters only when the file is created, and the umask narrows
    // it.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
    if (file.fd < 0)
        return failure("Could not open", path, errno);
    if (const int error = FileSystem::writeAll(file.fd, bytes))
        return failure("Could not append to", path, error);
    if (::close(file.release()) != 0)
        return failure("Could not append to", path, errno);
    return {};
}

// Tries the folder itself first, so the usual case costs one call, and climbs to the parent only
// when the system says that part of the path is missing. For "a/b/c" with only "a" present, "a/b"
// is made by the recursion and then "a/b/c". `mode` applies to the parents made on the way as
// well.
Status FileSystem::createDirectories(const std::string& path, mode_t mode) {
    if (path.empty())
        return makeError("Could not create a folder: the path is empty.");
    if (::mkdir(path.c_str(), mode) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST) {
        if (isDirectory(path))
            return {};
        // mkdir only says that something exists; ENOTDIR tells the caller that it isn't a folder.
        return failure("Could not create the folder", path, ENOTDIR);
    }
    if (error != ENOENT)
        return failure("Could not create the folder", path, error);
    const std::string parent = deletingLastPathComponent(path);
    // Ends the recursion where there is no higher folder to create.
    if (parent.empty() || parent == path)
        return failure("Could not create the folder", path, error);
    if (auto status = createDirectories(parent, mode); !status)
        return status;
    // Another process may have created the folder in the meantime, which counts as success.
    if (::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && isDirectory(path)))
        return {};
    return failure("Could not create the folder", path, errno);
}

namespace {

// Drops the group's and others' bits of what the path names (a link is followed).
Status narrowToOwner(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return failure("Could not read", path, errno);
    // Only our own files and folders: never a device or socket a path may name.
    if ((info.st_mode & 077) == 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return {};
    // Keeps the owner's bits and the special bits above them: 0644 becomes 0600 and 0755 becomes
    // 0700.
    if (::chmod(path.c_str(), info.st_mode & 07700) != 0)
        return failure("Could not close to other users", path, errno);
    return {};
}

} // namespace

Status FileSystem::createPrivateDirectory(const std::string& path) {
    if (auto made = createDirectories(path, 0700); !made)
        return made;
    // createDirectories leaves the mode of a folder that already exists alone, so it is narrowed
    // here. Parents that already existed are not changed.
    return narrowToOwner(path);
}

Status FileSystem::makePrivateFile(const std::string& path) {
    // Without O_TRUNC an existing file keeps its contents. The 0600 affects only a new file, so an
    // older one with wider permissions is narrowed afterwards.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return failure("Could not create", path, errno);
    ::close(descriptor);
    return narrowToOwner(path);
}

Status FileSystem::closeToOthers(const std::string& path) { return narrowToOwner(path); }

// Follows links, so a link whose target is missing counts as not existing.
bool FileSystem::exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool FileSystem::isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSystem::isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status FileSystem::removeItem(const std::string& path) {
    struct stat info {};
    // remove_all treats a missing path as success; this check turns it into an error. lstat also
    // finds a link whose target is gone, so such a link can be removed.
    if (::lstat(path.c_str(), &info) != 0)
        return failure("Could not remove", path, errno);
    std::error_code error;
    std::filesystem::remove_all(path, error); // never follows links
    if (error)
        return failure("Could not remove", path, error.value());
    return {};
}

Status FileSystem::moveItem(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0)
        return failure("Could not move", from, errno);
    // rename would silently replace an existing file. lstat makes a dangling link count as an
    // existing item too.
    if (::lstat(to.c_str(), &info) == 0)
        return makeError("Could not move \"" + from + "\" to \"" + to + "\": an item with that name already exists.");
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    if (errno != EXDEV)
        return makeError("Could not move \"" + from + "\" to \"" + to + "\": " + describe(errno) + ".");

    // Another file system: copy, then remove the original.
    std::error_code error;
    // Links are copied as links, so the move doesn't pull in what they point to.
    std::filesystem::copy(
        from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error) {
        std::error_code ignored;
        // Clears away a partial copy; the original is still whole, and the error reported is that
        // of the copy.
        std::filesystem::remove_all(to, ignored);
        return makeError("Could not move \"" + from + "\" to \"" + to + "\": " + describe(error.value()) + ".");
    }
    std::filesystem::remove_all(from, error);
    // The copy is complete at this point, so it is kept, and the message says that both places may
    // now hold the item.
    if (error)
        return makeError("Moved \"" + from + "\" to \"" + to +
                         "\" but could not remove the original: " + describe(error.value()) + ".");
    return {};
}

std::optional<FileInfo> FileSystem::fileInfo(const std::string& path, bool followSymlinks) {
    struct statx status {};
    const int flags = followSymlinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    FileInfo info;
    info.inode = status.stx_ino;
    info.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    info.size = static_cast<std::int64_t>(status.stx_size);
    info.modificationDate = dateFrom(status.stx_mtime);
    // Not every file system records a creation time; the result mask tells whether it was
    // supplied, and the modification date stands in when it wasn't.
    info.creationDate = (status.stx_mask & STATX_BTIME) ? dateFrom(status.stx_btime) : info.modificationDate;
    info.mode = status.stx_mode & 07777;
    info.isDirectory = S_ISDIR(status.stx_mode);
    info.isRegularFile = S_ISREG(status.stx_mode);
    if (!followSymlinks) {
        info.isSymlink = S_ISLNK(status.stx_mode);
    } else {
        // When links are followed, statx describes the target, so the path itself needs a second
        // look to tell whether it is a link.
        struct stat link {};
        info.isSymlink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    }
    return info;
}

// An empty result means either an empty folder or one that couldn't be opened; callers that need
// to know must check separately.
std::vector<std::string> FileSystem::contentsOfDirectory(const std::string& path) {
    std::vector<std::string> names;
    if (auto items = readDirectory(path)) {
        names.reserve(items->size());
        for (auto& item : *items)
            names.push_back(std::move(item.name));
    }
    return names;
}

void FileSystem::walkDirectory(const std::string& root, const std::function<WalkDecision(const WalkEntry&)>& visit) {
    // The root itself isn't visited; its direct entries have depth 1.
    walk(root, 1, visit);
}

std::string FileSystem::homeDirectory() {
    // An empty HOME counts as unset, and the account database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    struct passwd account {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16 * 1024);
    // `pw_dir` points into `buffer`, so the returned string has to be a copy made before the
    // buffer goes away.
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string FileSystem::lastPathComponent(std::string_view path) {
    path = trimmingTrailingSlashes(path);
    if (path == "/")
        return "/";
    // "/a/b/" gives "b", and a path without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileSystem::deletingLastPathComponent(std::string_view path) {
    path = trimmingTrailingSlashes(path);
    if (path == "/")
        return "/";
    const std::size_t slash = path.rfind('/');
    // A bare name such as "a" gives an empty string, unlike "/a", which gives "/".
    if (slash == std::string_view::npos)
        return "";
    path = path.substr(0, slash);
    // Drops repeated separators too, so "a//b" gives "a". If nothing is left, the parent was the
    // root.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return path.empty() ? "/" : std::string(path);
}

std::string FileSystem::pathExtension(std::string_view path) {
    const std::string name = lastPathComponent(path);
    const std::size_t dot = extensionDot(name);
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string FileSystem::deletingPathExtension(std::string_view path) {
    const std::string_view trimmed = trimmingTrailingSlashes(path);
    const std::string name = lastPathComponent(trimmed);
    const std::size_t dot = extensionDot(name);
    if (dot == std::string::npos)
        return std::string(trimmed);
    // The name is the tail of the trimmed path, so cutting from its dot is cutting from the end:
    // "/a/b.txt" loses 4 characters (5 minus dot position 1) and gives "/a/b".
    return std::string(trimmed.substr(0, trimmed.size() - (name.size() - dot)));
}

std::string FileSystem::appendingPathComponent(std::string_view path, std::string_view component) {
    // Leading slashes are dropped, so an absolute component is still placed beneath `path`: "/a"
    // and "/b" give "/a/b".
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    if (path.empty())
        return std::string(component);
    path = trimmingTrailingSlashes(path);
    if (component.empty())
        return std::string(path);
    std::string joined(path);
    // Only the root still ends in a slash after trimming, and it must not get a second one.
    if (joined.back() != '/')
        joined += '/';
    joined += component;
    return joined;
}

// Works on the text alone and doesn't resolve links. "/a/./b//../c" becomes "/a/c", "a/../../b"
// becomes "../b", and ".." directly under the root is dropped, so "/../a" becomes "/a".
std::string FileSystem::standardizedPath(std::string_view path) {
    if (path.empty())
        return "";
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The last part ends at path.size(), which sets `start` one past it and ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part); // a relative path may climb above its start
            continue;
        }
        parts.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            result += '/';
        result += parts[index];
    }
    // A relative path that cancels out, such as "a/..", means the current folder.
    return result.empty() ? "." : result;
}

std::string FileSystem::expandingTilde(std::string_view path) {
    if (path.empty() || path.front() != '~')
        return std::string(path);
    const std::size_t slash = path.find('/');
    // The user name lies between the tilde and the first slash: for "~user/x" the slash is at 5,
    // so 4 characters are taken. "~" and "~/x" leave it empty, meaning the current user.
    const std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    std::string home;
    if (user.empty()) {
        home = homeDirectory();
    } else {
        struct passwd account {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16 * 1024);
        const std::string name(user);
        // An unknown user leaves the path as it was, tilde included.
        if (::getpwnam_r(name.c_str(), &account, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
            return std::string(path);
        home = found->pw_dir;
    }
    return rest.empty() ? home : appendingPathComponent(home, rest);
}

} // namespace harbex
