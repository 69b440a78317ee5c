/*
 * Appends redacted, single-line messages to a rotating log file and reads its newest lines back.
 * Writing and changing the process name or the clock take the same lock, so neither changes while
 * a message is being written. Reading covers the current file only, not the rotated one, and gives
 * nothing when that file isn't valid UTF-8.
 */
#include "Usage/Engine/AIUsageLog.h"

#include "Foundation/RotatingLog.h"
#include "Platform/SystemPaths.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Usage/Engine/AIUsageRedaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace harbex {

namespace {

// The lead byte tells how many continuation bytes follow, and each of those adds six bits. For C3
// A9, `extra` is 1 and the code point starts at 0x03, then becomes 0xE9.
bool isUTF8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t codePoint = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if ((byte & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = byte & 0x07;
        } else {
            // A continuation byte where a lead byte belongs, or a byte from 0xF8 up.
            return false;
        }
        // `i + extra` is the index of the sequence's last byte, so a sequence cut off by the end
        // of the text is refused before the loop reads past it.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Indexed by `extra`, this refuses overlong forms: C0 AF decodes to 0x2F, below the 0x80
        // that two bytes must reach. Surrogates and values above 0x10FFFF are refused too.
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

AIUsageLog& AIUsageLog::shared() {
    // Built on the first call; the language makes that initialisation safe when threads race to
    // it.
    static AIUsageLog log(AIUsagePaths(SystemPaths::home()).log(), "app");
    return log;
}

AIUsageLog::AIUsageLog(std::string url, std::string process)
    : url_(std::move(url)), process_(std::move(process)), clock_([] { return Date::systemNow(); }) {}

std::string AIUsageLog::rotatedURL() const { return RotatingLog(url_, rotationBytes, process_).rotatedPath(); }

std::string AIUsageLog::process() const {
    std::lock_guard guard(lock);
    return process_;
}

void AIUsageLog::setProcess(std::string process) {
    std::lock_guard guard(lock);
    process_ = std::move(process);
}

void AIUsageLog::setClock(std::function<Date()> clock) {
    std::lock_guard guard(lock);
    clock_ = std::move(clock);
}

void AIUsageLog::write(const std::string& message) {
    std::lock_guard guard(lock);
    // Provider errors can quote a request or an answer; no secret reaches the file.
    std::string oneLine = AIUsageRedaction::redact(message);
    // `recent` splits at newlines, so a message has to fill one line to come back as one entry.
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    const RotatingLog file(url_, rotationBytes, process_);
    (void)file.append(oneLine, clock_());
}

std::vector<std::string> AIUsageLog::recent(int count) const {
    // Also keeps a negative count from turning into a huge number in the cast below.
    if (count <= 0)
        return {};
    std::ifstream file(url_, std::ios::binary);
    if (!file)
        return {};
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!isUTF8(text))
        return {};
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    // Drops from the front: of 10 lines with a count of 3 the first 7 go, and the rest stay in
    // file order.
    if (lines.size() > static_cast<std::size_t>(count))
        lines.erase(lines.begin(), lines.end() - count);
    return lines;
}

std::string AIUsageLog::stamp(Date date) { return RotatingLog::timestamp(date); }

} // namespace harbex
