#pragma once

#include "Foundation/Date.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace harbex {

// The AI-usage feature's plain-text journal, one line per event:
// "2026-03-03 09:05:07 [app] scan: …". Any thread may write. At 512 KiB the
// file moves aside to "AI Usage.1.log" before the next line, so at most two
// generations exist. Nothing reports a failure: a line that can't be written is lost.
class AIUsageLog {
public:
    static constexpr std::uint64_t rotationBytes = 512 * 1024;

    // The user's log, process "app".
    static AIUsageLog& shared();

    AIUsageLog(std::string url, std::string process);

    const std::string& url() const { return url_; }
    std::string rotatedURL() const;

    std::string process() const;
    void setProcess(std::string process);

    // The time of each line; the wall clock unless a test sets it.
    void setClock(std::function<Date()> clock);

    void write(const std::string& message);

    // The last `count` non-empty lines of the current file, oldest first; empty
    // when the file is missing or not UTF-8 (and for a negative count).
    std::vector<std::string> recent(int count) const;

    // "yyyy-MM-dd HH:mm:ss" in the local time zone.
    static std::string stamp(Date date);

private:
    std::string url_;
    std::string process_;
    std::function<Date()> clock_;
    mutable std::mutex lock;
};

} // namespace harbex
