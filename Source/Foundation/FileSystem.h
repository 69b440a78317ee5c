#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace harbex {

// What stat says about one item.
struct FileInfo {
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::int64_t size = 0; // bytes
    Date modificationDate;
    Date creationDate; // the birth time where the file system keeps one, else the modification date
    mode_t mode = 0;   // permission bits only (07777)
    bool isDirectory = false;
    bool isRegularFile = false;
    bool isSymlink = false; // the path itself is a symbolic link, even when it was followed
};

// Files, folders and path strings. Paths are plain UTF-8 strings as the system
// takes them; nothing here throws.
struct FileSystem {
    // Replaces `path` with `bytes` so that a reader sees the old file or the new
    // one, never a part: a temporary file next to it, fsync, rename over, fsync
    // of the folder. The file keeps its permissions unless `mode` is given (0644
    // for a new file). A symbolic link is kept and its target replaced. On
    // failure the old file is untouched and no temporary file is left.
    static Status writeAtomically(const std::string& path, std::string_view bytes,
                                  std::optional<mode_t> mode = std::nullopt);
    static Expected<std::string> readFile(const std::string& path);
    // Reads at most `maxBytes` from the start of the file.
    static Expected<std::string> readFile(const std::string& path, std::size_t maxBytes);
    // Reads a whole regular file (a link to one is followed) of at most
    // `maxBytes`, and never waits: a device, a FIFO or a socket at the path,
    // or a larger file, is an error and nothing of it is read.
    static Expected<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);
    // Writes all of `bytes` to the descriptor, again after an interruption or a
    // short write. Returns 0, or the errno that stopped it.
    static int writeAll(int fd, std::string_view bytes);
    // Appends in one write with O_APPEND; creates the file with `mode` (less the umask).
    static Status appendToFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
    // Creates the folder and any missing parents; an existing folder is fine.
    static Status createDirectories(const std::string& path, mode_t mode = 0755);
    // For the user's own data, on a system whose home others may read: the
    // folder is created 0700 (its missing parents too) and an existing one
    // loses the group's and others' access.
    static Status createPrivateDirectory(const std::string& path);
    // The file loses the group's and others' access; a missing one is created
    // empty as 0600, so that whatever writes it later starts closed. It opens
    // and closes the file, which drops every POSIX record lock this process
    // holds on it: never for a file a database of ours may have open.
    static Status makePrivateFile(const std::string& path);
    // What the path names (a link is followed) loses the group's and others'
    // access, by name alone: no descriptor is opened or closed, so the locks
    // this process holds on the file stay. A missing file is an error; a
    // device or socket is left alone.
    static Status closeToOthers(const std::string& path);

    // These follow symbolic links: a dangling link does not exist.
    static bool exists(const std::string& path);
    static bool isDirectory(const std::string& path);
    static bool isRegularFile(const std::string& path);

    // Removes a file, a link (never what it points to) or a whole folder tree.
    // A missing item is an error.
    static Status removeItem(const std::string& path);
    // Moves a file or folder, across file systems too. An existing destination is an error.
    static Status moveItem(const std::string& from, const std::string& to);

    static std::optional<FileInfo> fileInfo(const std::string& path, bool followSymlinks = true);

    // The names in a folder, sorted, without "." and "..". Empty when it cannot be read.
    static std::vector<std::string> contentsOfDirectory(const std::string& path);

    enum class WalkDecision { continueWalking, skipDescendants, stop };
    struct WalkEntry {
        std::string path;
        std::string name;
        int depth = 1;            // 1 for the root's own children
        bool isDirectory = false; // false for a link to a folder
        bool isSymlink = false;
    };
    // Visits everything below `root`, depth first, a folder before its contents,
    // names sorted within a folder. Never enters a linked folder; folders that
    // cannot be read are passed over.
    static void walkDirectory(const std::string& root, const std::function<WalkDecision(const WalkEntry&)>& visit);

    // Path strings. These never touch the disk.

    // $HOME, else the account's home folder.
    static std::string homeDirectory();
    // "/a/b.txt" -> "b.txt"; "/a/b/" -> "b"; "/" -> "/".
    static std::string lastPathComponent(std::string_view path);
    // "/a/b.txt" -> "/a"; "/a" -> "/"; "b.txt" -> "".
    static std::string deletingLastPathComponent(std::string_view path);
    // "/a/b.tar.gz" -> "gz"; "/a/.profile" -> "" (a leading dot does not start an extension).
    static std::string pathExtension(std::string_view path);
    // "/a/b.tar.gz" -> "/a/b.tar"; "Name.app/" -> "Name".
    static std::string deletingPathExtension(std::string_view path);
    // Joins with exactly one slash: ("/a/", "/b") -> "/a/b".
    static std::string appendingPathComponent(std::string_view path, std::string_view component);
    // Collapses "//", "/./" and "x/../", and drops a trailing slash. Symbolic
    // links are not resolved, so "a/../b" may differ from what the disk says.
    static std::string standardizedPath(std::string_view path);
    // "~" and "~/x" use homeDirectory(); "~name/x" uses that account's home.
    static std::string expandingTilde(std::string_view path);
};

} // namespace harbex
