/*
 * Formats messages into log lines and sends them to standard error, a file or in-memory captures.
 * Log::write filters by level, builds the entry before taking a lock, and then, under the state's
 * mutex, hands it either to the live captures or to the outputs. One process-wide state holds the
 * outputs, the captures and the minimum level, which the filter reads without locking. Where both
 * locks are needed, the state's is taken before a buffer's; keep that order, or two threads could
 * deadlock.
 */
#include "Foundation/Log.h"

#include "Foundation/Date.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex {

// Shared by a LogCapture and the list in LogState. Its own mutex lets a capture be read without
// taking the log's.
struct LogCapture::Buffer {
    std::mutex mutex;
    std::vector<LogEntry> entries;
};

namespace {

// `mutex` guards the outputs and the captures, while the atomic level is read without it. A
// descriptor of -1 means no file; an open one belongs to this state until setDestination replaces
// it. The environment is consulted once, when the state is built.
struct LogState {
    std::mutex mutex;
    bool standardError = true;
    int fileDescriptor = -1;
    std::atomic<int> minimumLevel{static_cast<int>(Log::defaultMinimumLevel())};
    std::vector<std::shared_ptr<LogCapture::Buffer>> captures;
};

LogState& logState() {
    static LogState* state = new LogState(); // never destroyed: code may log during exit
    return *state;
}

// One write() per line, so that lines from several threads or processes never interleave.
void writeLine(int fileDescriptor, std::string_view text) {
    // A further pass happens only after an interrupted or partial write. On other errors the rest
    // of the line is dropped without a report.
    while (!text.empty()) {
        const ssize_t written = ::write(fileDescriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string localTimestamp(Date date) {
    // Rounding down, not toward zero, keeps the fraction positive before 1970: -0.25 gives the
    // whole second -1 and 750 milliseconds.
    double whole = std::floor(date.secondsSince1970);
    const int millis = std::clamp(static_cast<int>((date.secondsSince1970 - whole) * 1000), 0, 999);
    const time_t seconds = static_cast<time_t>(whole);
    tm parts{};
    localtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return text;
}

int openLogFile(const std::string& path) {
    // A failure to create the folders is not reported here; it shows when the open below fails.
    std::error_code ignored;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    // A log can name the user's files and projects: the user's alone.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The mode given to open() applies only to a file it creates. An existing log keeps its old
    // bits, so they are checked here and those for group and others cleared: 0644 becomes 0600.
    struct stat info {};
    // Only a log file of ours is narrowed: never a device it may have been pointed at.
    if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        (void)::fchmod(descriptor, info.st_mode & 07700);
    return descriptor;
}

} // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    // Reached only by a value cast from outside the enumerators.
    return "info";
}

Log::Log(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

Log Log::make(std::string category) { return Log(std::string(defaultSubsystem), std::move(category)); }

// Relies on the enumerators being declared from least to most severe.
bool Log::isEnabled(LogLevel level) { return static_cast<int>(level) >= logState().minimumLevel.load(); }

void Log::write(LogLevel level, std::string_view message) const {
    if (!isEnabled(level))
        return;
    // `line` starts empty because it is put together from the entry's own message just below.
    LogEntry entry{level, subsystem_, category_, std::string(message), {}};
    entry.line = localTimestamp(Date::systemNow()) + " [" + subsystem_ + ":" + category_ + "] " +
                 std::string(logLevelName(level)) + ": " + entry.message;

    auto& state = logState();
    // Held until the output is done, so setDestination cannot close the descriptor between the
    // check and the write, and standard error and the file get lines in the same order.
    std::lock_guard lock(state.mutex);
    if (!state.captures.empty()) {
        for (const auto& buffer : state.captures) {
            std::lock_guard bufferLock(buffer->mutex);
            buffer->entries.push_back(entry);
        }
        return;
    }
    const std::string text = entry.line + "\n";
    if (state.standardError)
        writeLine(STDERR_FILENO, text);
    if (state.fileDescriptor >= 0)
        writeLine(state.fileDescriptor, text);
}

void Log::setDestination(Destination destination) {
    int fileDescriptor = -1;
    if (destination.filePath) {
        // Opened before the lock is taken, so slow file work does not hold up threads that are
        // logging.
        fileDescriptor = openLogFile(*destination.filePath);
        // The note goes straight to standard error, even when the new destination turns that off.
        // The descriptor stays negative, so the previous file is still closed below and logging
        // goes on without one.
        if (fileDescriptor < 0) {
            const std::string note = "Harbex: the log file " + *destination.filePath +
                                     " could not be opened: " + std::strerror(errno) + ".\n";
            writeLine(STDERR_FILENO, note);
        }
    }
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    if (state.fileDescriptor >= 0)
        ::close(state.fileDescriptor);
    state.fileDescriptor = fileDescriptor;
    state.standardError = destination.standardError;
}

void Log::setMinimumLevel(LogLevel level) { logState().minimumLevel = static_cast<int>(level); }

LogLevel Log::minimumLevel() { return static_cast<LogLevel>(logState().minimumLevel.load()); }

LogLevel Log::defaultMinimumLevel() {
    const char* value = std::getenv("HARBEX_LOG_DEBUG");
    return value && std::string_view(value) == "1" ? LogLevel::debug : LogLevel::info;
}

// A LogCapture can be neither copied nor moved; returning a temporary builds it directly in the
// caller's object.
LogCapture Log::captureForTesting() { return LogCapture(); }

LogCapture::LogCapture() : buffer(std::make_shared<Buffer>()) {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.captures.push_back(buffer);
}

// Matches by pointer, so other live captures stay registered. Once the last one is gone, lines
// reach the outputs again.
LogCapture::~LogCapture() {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    std::erase(state.captures, buffer);
}

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard lock(buffer->mutex);
    return buffer->entries;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    // entries() returns a copy that lives for the whole loop, so moving lines out of it leaves the
    // buffer intact.
    for (auto& entry : entries())
        result.push_back(std::move(entry.line));
    return result;
}

// Searches the complete line, so a level name or a category matches as well as the message. Empty
// text matches as soon as one line has been captured.
bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(buffer->mutex);
    return std::any_of(buffer->entries.begin(), buffer->entries.end(),
                       [&](const LogEntry& entry) { return entry.line.find(text) != std::string::npos; });
}

} // namespace harbex
