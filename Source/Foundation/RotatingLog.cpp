/*
 * Keeps a line-based text log that several processes may append to, plus one older generation
 * beside it. Each append opens the file afresh, moves it aside first if it has outgrown the limit,
 * then writes one stamped line and closes it. No descriptor or lock is held between calls, so the
 * path on disk is the only shared state. Reading back joins the older generation to the current
 * file when the current one alone is too short.
 */
#include "Foundation/RotatingLog.h"

#include "Foundation/FileSystem.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex {

namespace {

// A log can name the user's projects and sessions: the user's alone.
int openForAppending(const std::string& path) {
    // The 0600 applies only when this call creates the file; one that already exists keeps its
    // mode, hence the narrowing below, which turns 0644 into 0600.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    struct stat info {};
    // Only a log file of ours is narrowed: never a device it may have been pointed at.
    if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        (void)::fchmod(descriptor, info.st_mode & 07700);
    return descriptor;
}

// Reads errno, so call it straight after the failing call, before anything else can overwrite it.
Error fileError(const std::string& path, std::string_view what) {
    return makeError("The log file " + path + " could not be " + std::string(what) + ": " + std::strerror(errno) + ".");
}

// A file that cannot be opened yields no lines rather than an error.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

RotatingLog::RotatingLog(std::string path, std::uint64_t limitBytes, std::string processName)
    : path_(std::move(path)), limitBytes_(limitBytes),
      processName_(processName.empty() ? std::string(program_invocation_short_name) : std::move(processName)) {}

std::string RotatingLog::timestamp(Date date) {
    // Rounds down rather than toward zero, so -0.5 becomes -1, the second that holds it.
    const time_t seconds = static_cast<time_t>(std::floor(date.secondsSince1970));
    tm parts{};
    localtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// "app.log" becomes "app.1.log", and "app" becomes "app.1".
std::string RotatingLog::rotatedPath() const {
    const std::string extension = FileSystem::pathExtension(path_);
    const std::string stem = FileSystem::deletingPathExtension(path_);
    return stem + ".1" + (extension.empty() ? "" : "." + extension);
}

Status RotatingLog::append(std::string_view message, Date date) const {
    const auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty())
        (void)FileSystem::createDirectories(folder.string(), 0700);

    int file = openForAppending(path_);
    if (file < 0)
        return fileError(path_, "opened");

    // The size is checked before writing, so a file may end up past the limit by its last line.
    // With a limit of 100, 100 bytes stay and 101 rotate.
    struct stat opened {};
    if (::fstat(file, &opened) == 0 && opened.st_size > 0 && static_cast<std::uint64_t>(opened.st_size) > limitBytes_) {
        // Another process may have rotated it a moment ago; only the file this
        // descriptor still names is moved, so a fresh file is never rotated away.
        struct stat named {};
        if (::stat(path_.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
            std::rename(path_.c_str(), rotatedPath().c_str());
        ::close(file);
        // If the rename failed, this reopens the same file and logging goes on there.
        file = openForAppending(path_);
        if (file < 0)
            return fileError(path_, "opened");
    }

    // One write() per line: with O_APPEND, lines from several processes never interleave.
    const std::string line = timestamp(date) + " [" + processName_ + "] " + std::string(message) + "\n";
    std::string_view remaining = line;
    while (!remaining.empty()) {
        const ssize_t written = ::write(file, remaining.data(), remaining.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Built before the close, which could change errno.
            Error error = fileError(path_, "written");
            ::close(file);
            return error;
        }
        // After a short write, the loop carries on with the unwritten rest.
        remaining.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(file);
    return {};
}

std::vector<std::string> RotatingLog::tail(std::size_t lines) const {
    std::vector<std::string> result = readLines(path_);
    if (result.size() < lines) {
        // Older lines go first to keep time order: asked for 3 with 5 older and 2 current, the 7
        // lose their first 4.
        std::vector<std::string> older = readLines(rotatedPath());
        older.insert(older.end(), std::make_move_iterator(result.begin()), std::make_move_iterator(result.end()));
        result = std::move(older);
    }
    if (result.size() > lines)
        result.erase(result.begin(), result.end() - static_cast<std::ptrdiff_t>(lines));
    return result;
}

} // namespace harbex
