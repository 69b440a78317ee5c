#include "StatusLineBridge.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Usage/History/ClaudeBridgeStatus.h"
#include "Usage/History/ClaudeSnapshotStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace harbex {

namespace {

// The tool must not hold up Claude Code's status line for long.
constexpr double lockTimeout = 0.08; // seconds
// Claude Code sends about 2 KB. Larger input is still handed to the chained
// command, but not decoded: however it is shaped, decoding it could cost many
// times its size.
constexpr std::size_t largestDecodedInput = 1024 * 1024; // bytes

// A command that will be run must come from a file and folder that only the
// user can change: anyone else able to write either could run code as them.
bool isOwnAndPrivate(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Apart from readTrustedFile, so that its buffer is on the stack only when
// there is a file to read: each page of stack a run touches is a page fault.
[[gnu::noinline]] std::optional<std::string> readWhole(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> readTrustedFile(const std::string& path, const std::string& folder) {
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !isOwnAndPrivate(folderInfo))
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && isOwnAndPrivate(info))
        contents = readWhole(fd);
    ::close(fd);
    return contents;
}

} // namespace

StatusLineBridge::StatusLineBridge(const std::string& home, std::string input) : paths(home), input(std::move(input)) {}

namespace {

// Apart from homeFromEnvironment, so that the folder's buffer is on the stack
// only when it is needed: each page of stack a run touches is a page fault.
[[gnu::noinline]] std::string inWorkingFolder(const std::string& value) {
    char workingFolder[4096];
    if (!::getcwd(workingFolder, sizeof workingFolder))
        return value;
    return value.empty() ? std::string(workingFolder) : FileSystem::appendingPathComponent(workingFolder, value);
}

} // namespace

std::string StatusLineBridge::homeFromEnvironment() {
    const char* override = std::getenv("HARBEX_CLAUDE_HOME");
    if (!override)
        return FileSystem::homeDirectory();
    const std::string value = override;
    if (!value.empty() && value.front() == '/')
        return value;
    return inWorkingFolder(value);
}

std::string StatusLineBridge::run() {
    if (input.size() <= largestDecodedInput)
        payload = ClaudeStatusPayload::parse(input);
    const bool hadLimits = payload && payload->hasLimits();
    if (hadLimits)
        snapshot = ClaudeSnapshotStore(paths, lockTimeout).record(*payload, Date::systemNow());
    // Recorded whether or not the lock was had: the run did carry limits.
    ClaudeBridgeStatus::recordRun(paths, hadLimits, Date::systemNow());

    if (auto chained = runChained())
        return std::move(*chained);

    std::optional<ClaudeLimitSnapshot> shown = snapshot;
    if (!shown) {
        if (const auto file = ClaudeSnapshotStore(paths, lockTimeout).read())
            shown = file->snapshot;
    }
    return (shown ? shown->statusText(Date::systemNow()) : std::string("Claude")) + "\n";
}

std::optional<std::string> StatusLineBridge::runChained() {
    const auto bytes = readTrustedFile(paths.chainedStatusLine(), paths.bridgeFolder());
    if (!bytes)
        return std::nullopt;
    const auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    const auto command = json.find("command");
    if (command == json.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
        return std::nullopt;

    // Running the user's own previous status-line command through the shell
    // is the point; no time limit of ours, as long as it runs, we wait.
    ProcessOptions options;
    options.arguments = {"-c", command->get<std::string>()};
    // Lent to the child for the run rather than copied: the input can be
    // large, and this tool must stay within a small multiple of it.
    options.standardInput = std::move(input);
    // Nothing of the command's standard error is shown, so none is kept.
    options.discardStandardError = true;
    auto result = Process::run("/bin/sh", options);
    input = std::move(options.standardInput);
    if (!result)
        return std::nullopt;
    return std::move(result->standardOutput);
}

} // namespace harbex
