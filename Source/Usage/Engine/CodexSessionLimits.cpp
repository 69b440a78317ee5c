/*
 * Finds the most recent rate limits in the session logs without reading whole files. newest sorts
 * the files by modification time, tail loads the end of each, and its lines are tried from the
 * last one backwards through fromLine until one yields limits. fromLine filters by record type and
 * hands both limit objects to window, which turns each into a ProviderWindow. Nothing is kept
 * between calls, and a file that can't be read counts as one without limits.
 */
#include "Usage/Engine/CodexSessionLimits.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Foundation/LenientJson.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace harbex::CodexSessionLimits {

namespace {

// How many of the newest files are read before giving up: a session that was
// opened and closed without a request carries no limits.
constexpr std::size_t filesLooked = 5;

// Only used_percent is required; the length and the reset time stay empty when their fields are
// missing or out of range. `limits` may be null.
std::optional<ProviderWindow> window(const Json* limits, std::string_view key, ProviderWindow::Kind kind, Date at) {
    const Json* entry = limits ? lenient::objectMember(*limits, key) : nullptr;
    if (!entry)
        return std::nullopt;
    const auto used = lenient::number(*entry, "used_percent");
    if (!used)
        return std::nullopt;
    std::optional<double> seconds;
    if (const auto minutes = lenient::number(*entry, "window_minutes"); minutes && *minutes > 0)
        seconds = *minutes * 60;
    std::optional<Date> resetsAt;
    // An absolute reset time wins over a relative one. The relative one counts from the event's
    // time, not from the moment of reading: an event of 10:00 with resets_in_seconds 3600 resets
    // at 11:00, however late it is read.
    if (const auto at1970 = lenient::number(*entry, "resets_at"); at1970 && *at1970 > 0)
        resetsAt = Date(*at1970);
    else if (const auto in = lenient::number(*entry, "resets_in_seconds"); in && *in >= 0)
        resetsAt = at + *in;
    return ProviderWindow(std::move(kind), *used, resetsAt, seconds);
}

// The last `bytes` of a file (all of a smaller one).
std::string tail(const std::string& path, std::size_t bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return {};
    const long size = std::ftell(file.get());
    if (size <= 0)
        return {};
    // With 600,000 bytes and a tail of 524,288, reading starts at 75,712, which may be inside a
    // line; newest tries that fragment last.
    const long start = size > long(bytes) ? size - long(bytes) : 0;
    if (std::fseek(file.get(), start, SEEK_SET) != 0)
        return {};
    std::string text(std::size_t(size - start), '\0');
    // fread may deliver less than asked, so the text shrinks to what arrived instead of ending in
    // zero bytes.
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    return text;
}

} // namespace

std::optional<Found> fromLine(std::string_view line) {
    // A plain text search comes first, so lines without limits skip the JSON parser.
    if (line.find("\"rate_limits\"") == std::string_view::npos)
        return std::nullopt;
    const auto record = parseJsonObject(line);
    if (!record || lenient::string(*record, "type") != "event_msg")
        return std::nullopt;
    const Json* payload = lenient::objectMember(*record, "payload");
    if (!payload || lenient::string(*payload, "type") != "token_count")
        return std::nullopt;
    const auto timestamp = lenient::date(*record, "timestamp");
    const Json* limits = lenient::objectMember(*payload, "rate_limits");
    if (!timestamp || !limits)
        return std::nullopt;
    Found found{*timestamp, window(limits, "primary", ProviderWindow::Kind::session(), *timestamp),
                window(limits, "secondary", ProviderWindow::Kind::weekly(), *timestamp)};
    // One window is enough; the other may stay empty.
    if (!found.primary && !found.secondary)
        return std::nullopt;
    return found;
}

std::optional<Found> newest(const std::string& folder, std::size_t tailBytes) {
    struct Candidate {
        std::string path;
        Date modified;
    };
    std::vector<Candidate> files;
    for (std::string& path : ClaudeTranscriptIngestor::transcriptFiles(folder))
        if (const auto info = FileSystem::fileInfo(path); info && info->isRegularFile)
            files.push_back({std::move(path), info->modificationDate});
    std::sort(files.begin(), files.end(),
              [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    if (files.size() > filesLooked)
        files.resize(filesLooked);
    for (const Candidate& file : files) {
        const std::string text = tail(file.path, tailBytes);
        // From the end: the last complete line that carries limits.
        std::size_t end = text.size();
        // `end` is where the current line stops, its line feed excluded. For "a\nb\n" it goes 4,
        // 3, 1, which tries an empty piece, then "b", then "a".
        while (end > 0) {
            const std::size_t start = text.rfind('\n', end - 1);
            const std::size_t from = start == std::string::npos ? 0 : start + 1;
            if (auto found = fromLine(std::string_view(text).substr(from, end - from)))
                return found;
            if (start == std::string::npos)
                break;
            end = start;
        }
    }
    return std::nullopt;
}

} // namespace harbex::CodexSessionLimits
