#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// A plain-text log file that several processes may append to. Each line reads
// "2026-12-17 06:31:10 [processName] message" in local time. Once the file has
// grown past its size limit, the next append moves it to the rotated path
// ("AI Usage.log" becomes "AI Usage.1.log", replacing the older copy) and starts
// a new file, so at most two files exist.
class RotatingLog {
public:
    static constexpr std::uint64_t defaultLimitBytes = 512 * 1024;

    // An empty `processName` stands for the name of the running program.
    explicit RotatingLog(std::string path, std::uint64_t limitBytes = defaultLimitBytes, std::string processName = {});

    const std::string& path() const { return path_; }
    std::string rotatedPath() const;
    const std::string& processName() const { return processName_; }

    Status append(std::string_view message, Date date) const;

    // A line's time stamp: "yyyy-MM-dd HH:mm:ss" in local time.
    static std::string timestamp(Date date);

    // The last `lines` lines, oldest first, reaching into the rotated file when the
    // current one holds fewer.
    std::vector<std::string> tail(std::size_t lines) const;

private:
    std::string path_;
    std::uint64_t limitBytes_;
    std::string processName_;
};

} // namespace harbex
