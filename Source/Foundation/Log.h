#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

enum class LogLevel { debug, info, notice, error, fault };

// "debug", "info", "notice", "error", "fault".
std::string_view logLevelName(LogLevel level);

struct LogEntry {
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string message;
    std::string line; // as written, without the newline
};

class LogCapture;

// The application's log: one Log per subsystem and category, each line written as
// "2026-12-17 06:31:10.123 [QZ.Harbex:Dock] notice: message" (local time) to
// standard error and, when set, to a file. Every value is written as it is, so a
// secret must never be passed in. Safe to use from any thread.
class Log {
public:
    static constexpr std::string_view defaultSubsystem = "QZ.Harbex";

    Log(std::string subsystem, std::string category);
    // A log of the application's own subsystem.
    static Log make(std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void debug(std::string_view message) const { write(LogLevel::debug, message); }
    void info(std::string_view message) const { write(LogLevel::info, message); }
    void notice(std::string_view message) const { write(LogLevel::notice, message); }
    void error(std::string_view message) const { write(LogLevel::error, message); }
    void fault(std::string_view message) const { write(LogLevel::fault, message); }
    void write(LogLevel level, std::string_view message) const;

    // Lets a caller skip building a message that would not be written.
    static bool isEnabled(LogLevel level);

    struct Destination {
        bool standardError = true;
        std::optional<std::string> filePath; // appended to; its folders are created
    };
    static void setDestination(Destination destination);

    // Lines below the minimum level are dropped. It starts at defaultMinimumLevel().
    static void setMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
    // Debug when the environment has HARBEX_LOG_DEBUG=1, otherwise info.
    static LogLevel defaultMinimumLevel();

    // While the returned object lives, lines that pass the level filter are kept in
    // it instead of going to standard error and the file.
    static LogCapture captureForTesting();

private:
    std::string subsystem_;
    std::string category_;
};

class LogCapture {
public:
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    std::vector<std::string> lines() const;
    // True when a captured line contains `text`.
    bool contains(std::string_view text) const;

    struct Buffer;

private:
    friend class Log;
    LogCapture();

    std::shared_ptr<Buffer> buffer;
};

} // namespace harbex
