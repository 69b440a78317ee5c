/*
 * Builds JSONL transcript trees from a seeded generator: sizes, text, ids, token counts and
 * timestamps all come from one stream of random draws, with no clock or system randomness. write()
 * fixes a byte target per session, then appends assistant messages and other records until each
 * file reaches it, keeping a short pool of recent assistant lines that later sessions may begin
 * with. appendTurn() uses the same line builders to grow an existing file. Because the draws are
 * shared, adding, removing or reordering one changes everything generated after it.
 */
#include "SyntheticProjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

class Random {
public:
    // The + 1 gives seed 0 a state of 1; a zero state would stay zero under the shifts and xors in
    // next().
    explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Keeps the top 53 bits and divides by 2^53, so the result is at least 0 and below 1, and each
    // value fits a double exactly.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // For n = 0 this returns 0 without drawing, so the state doesn't advance.
    std::uint64_t below(std::uint64_t n) { return n ? next() % n : 0; }
    bool chance(double p) { return unit() < p; }
    // Box-Muller transform: two uniform draws give one value with mean 0 and deviation 1. The
    // lower bound on u keeps log() away from zero.
    double normal() {
        const double u = std::max(unit(), 1e-12), v = unit();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    }

private:
    std::uint64_t state;
};

// Words to cut text from; no quotes or backslashes, so any slice is valid
// inside a JSON string.
const std::string& prose() {
    // Built once, on the first call, from a generator of its own with a fixed seed, so the text is
    // the same whatever seed the tree uses. It stays in memory (16 MiB) for the rest of the
    // process.
    static const std::string text = [] {
        static const char* words[] = {
            "the",    "function", "returns", "a",    "value",  "when", "file",   "is",    "read",   "let",
            "me",     "check",    "error",   "in",   "config", "test", "passes", "build", "update", "const",
            "auto",   "struct",   "we",      "need", "to",     "fix",  "this",   "line",  "import", "from",
            "module", "{",        "}",       "(",    ")",      "=",    ";",      "0",     "42",     "path/to/x"};
        Random random(99);
        std::string out;
        out.reserve(16 << 20);
        while (out.size() < (16u << 20)) {
            out += words[random.below(std::size(words))];
            out += random.chance(0.08) ? ". " : " ";
        }
        return out;
    }();
    return text;
}

// Returns a view into the static text, so nothing is copied and it stays valid. Capping the length
// at one less than the text leaves at least one start position to draw.
std::string_view slice(Random& random, std::size_t length) {
    const auto& text = prose();
    length = std::min(length, text.size() - 1);
    return std::string_view(text).substr(random.below(text.size() - length), length);
}

std::string hex(Random& random, int digits) {
    static const char alphabet[] = "0123456789abcdef";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (auto& c : out)
        c = alphabet[random.below(16)];
    return out;
}

std::string uuid(Random& random) {
    return hex(random, 8) + "-" + hex(random, 4) + "-" + hex(random, 4) + "-" + hex(random, 4) + "-" + hex(random, 12);
}

std::string timestamp(std::uint64_t seconds, int millis) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

// The median is the length at a normal draw of 0, and sigma sets the spread: with 600 and 1.0, a
// draw of 1 gives about 1630 and a draw of -1 about 220. The bounds cut off the long tail.
std::size_t lognormalLength(Random& random, double median, double sigma, std::size_t low, std::size_t high) {
    const double value = median * std::exp(sigma * random.normal());
    return std::clamp(static_cast<std::size_t>(value), low, high);
}

// The line builders take a session by reference and move its clock forward, so the timestamps they
// generate for it never go back.
struct Session {
    std::string id;
    std::string cwd;
    std::uint64_t clock = 0; // seconds
};

// assistantLines() picks among the first five evenly and takes index 5 in 1 % of messages, so the
// last entry must stay at that index.
const char* models[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-haiku-4-5-20251001",
                        "claude-opus-4-5-20251101",   "claude-sonnet-4-20250514", "<synthetic>"};

// Leaves the JSON object open after a trailing comma; the caller must add at least one field and
// the closing brace. The parent id is a fresh random one and links to no earlier record.
std::string header(Random& random, const Session& session, const char* parentKey = "parentUuid") {
    return std::string("{\"") + parentKey + "\":\"" + uuid(random) +
           "\",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"" + session.cwd + "\",\"sessionId\":\"" +
           session.id + "\",\"version\":\"2.0.14\",\"gitBranch\":\"main\",";
}

// One assistant message, possibly written several times with growing counts.
std::vector<std::string> assistantLines(Random& random, Session& session) {
    const std::string messageID = "msg_01" + hex(random, 22);
    const std::string requestID = "req_011" + hex(random, 21);
    const char* model = models[random.chance(0.01) ? 5 : random.below(5)];
    const std::uint64_t input = 1 + random.below(30);
    const std::uint64_t cacheWrite = random.below(20000);
    // At most cacheWrite, so the five-minute part, cacheWrite - oneHour, can't wrap below zero and
    // the two parts add up to the cache creation total.
    const std::uint64_t oneHour = random.chance(0.2) ? random.below(cacheWrite + 1) : 0;
    const std::uint64_t cacheRead = random.below(200000);
    const std::uint64_t finalOutput = 1 + random.below(4000);
    const bool toolUse = random.chance(0.5);
    const std::size_t textLength = lognormalLength(random, 600, 1.0, 20, 40000);
    const int writes = random.chance(0.3) ? 2 + static_cast<int>(random.below(2)) : 1;
    std::vector<std::string> lines;
    // Every write repeats the message id, request id, model and input counts; the content, record
    // uuid and timestamp are new. Output grows to its final value on the last write: 1000 tokens
    // in three writes give 333, 666 and 1000.
    for (int i = 1; i <= writes; ++i) {
        session.clock += 1 + random.below(20);
        const std::uint64_t output = finalOutput * static_cast<std::uint64_t>(i) / static_cast<std::uint64_t>(writes);
        std::string content =
            toolUse ? "{\"type\":\"tool_use\",\"id\":\"toolu_01" + hex(random, 22) +
                          "\",\"name\":\"Edit\",\"input\":{\"file_path\":\"" + session.cwd +
                          "/src/main.cpp\",\"old_string\":\"" + std::string(slice(random, textLength / 2)) +
                          "\",\"new_string\":\"" + std::string(slice(random, textLength / 2)) + "\"}}"
                    : "{\"type\":\"text\",\"text\":\"" + std::string(slice(random, textLength)) + "\"}";
        lines.push_back(header(random, session) + "\"message\":{\"id\":\"" + messageID +
                        "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"" + model + "\",\"content\":[" +
                        content + "],\"stop_reason\":null,\"stop_sequence\":null,\"usage\":{\"input_tokens\":" +
                        std::to_string(input) + ",\"cache_creation_input_tokens\":" + std::to_string(cacheWrite) +
                        ",\"cache_read_input_tokens\":" + std::to_string(cacheRead) +
                        ",\"cache_creation\":{\"ephemeral_5m_input_tokens\":" + std::to_string(cacheWrite - oneHour) +
                        ",\"ephemeral_1h_input_tokens\":" + std::to_string(oneHour) + "},\"output_tokens\":" +
                        std::to_string(output) + ",\"service_tier\":\"standard\"}},\"requestId\":\"" + requestID +
                        "\",\"type\":\"assistant\",\"uuid\":\"" + uuid(random) + "\",\"timestamp\":\"" +
                        timestamp(session.clock, static_cast<int>(random.below(1000))) + "\"}\n");
    }
    return lines;
}

// Of these records about 6 % are summaries, 8 % snapshots and the rest tool results. `roomLeft` is
// the number of bytes still missing from the file's target size.
std::string otherLine(Random& random, Session& session, std::uint64_t roomLeft) {
    session.clock += random.below(30);
    const double kind = random.unit();
    if (kind < 0.06)
        return "{\"type\":\"summary\",\"summary\":\"" + std::string(slice(random, 60)) + "\",\"leafUuid\":\"" +
               uuid(random) + "\"}\n";
    if (kind < 0.14)
        return "{\"type\":\"file-history-snapshot\",\"messageId\":\"" + uuid(random) +
               "\",\"snapshot\":{\"trackedFileBackups\":{},\"timestamp\":\"" + timestamp(session.clock, 0) +
               "\"},\"isSnapshotUpdate\":false}\n";
    // Tool results: mostly a few kilobytes, now and then a whole file of megabytes.
    std::size_t length = lognormalLength(random, 1800, 1.3, 30, 300000);
    // A large result is 1 MiB to just under 5 MiB, so requiring more than 6 MiB of room keeps it
    // from overshooting the file's target. appendTurn() passes 0 and therefore never gets one.
    if (random.chance(0.0015) && roomLeft > (6u << 20))
        length = (1u << 20) + random.below(4u << 20);
    // Results of sub-agents carry their own usage: the marker, on a line that is no request.
    const std::string agentUsage =
        random.chance(0.01)
            ? "\"toolUseResult\":{\"totalTokens\":1234,\"usage\":{\"input_tokens\":5,\"output_tokens\":7}},"
            : "";
    return header(random, session) + agentUsage +
           "\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"toolu_01" +
           hex(random, 22) + "\",\"type\":\"tool_result\",\"content\":\"" + std::string(slice(random, length)) +
           "\"}]},\"uuid\":\"" + uuid(random) + "\",\"timestamp\":\"" + timestamp(session.clock, 0) + "\"}\n";
}

} // namespace

// Needs `files` to be at least 1, since the first session's size is set unconditionally. The
// returned counts cover only files that could be opened, and copied lines count like new ones.
SyntheticProjects::Written SyntheticProjects::write() const {
    Random random(seed);
    Written written;
    std::filesystem::create_directories(root);

    // Session sizes spread over orders of magnitude; one session takes a sixth of everything.
    std::vector<double> weights(static_cast<std::size_t>(files));
    for (auto& weight : weights)
        weight = std::exp(1.6 * random.normal());
    double sum = 0;
    // Starts at 1 because session 0 has a fixed share; the others split the rest by weight. For
    // 1.1 GB, session 0 gets about 183 MB and the others share about 917 MB.
    for (std::size_t i = 1; i < weights.size(); ++i)
        sum += weights[i];
    std::vector<std::uint64_t> sizes(weights.size());
    sizes[0] = totalBytes / 6;
    for (std::size_t i = 1; i < weights.size(); ++i)
        sizes[i] = static_cast<std::uint64_t>(static_cast<double>(totalBytes - sizes[0]) * weights[i] / sum);

    std::vector<std::string> recentAssistant; // copied into resumed sessions
    std::string buffer;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int project = static_cast<int>(random.below(static_cast<std::uint64_t>(projects)));
        // The folder name is the session's working directory with its slashes turned into dashes.
        const std::string folder = root + "/-Users-me-work-project-" + std::to_string(project);
        std::filesystem::create_directories(folder);
        Session session{uuid(random), "/Users/me/work/project-" + std::to_string(project),
                        1735689600 + random.below(300 * 86400)};
        const std::string path = folder + "/" + session.id + ".jsonl";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            continue;
        std::uint64_t size = 0;
        // The last write of the previous file leaves its bytes in the buffer, so it must be
        // emptied here.
        buffer.clear();
        // `size` counts buffered bytes too, so the loop below can compare it with the target
        // before anything reaches the disk. The buffer is written out once it passes 4 MiB.
        const auto put = [&](const std::string& line) {
            buffer += line;
            size += line.size();
            ++written.lines;
            if (buffer.size() > (4u << 20)) {
                std::fwrite(buffer.data(), 1, buffer.size(), file);
                buffer.clear();
            }
        };
        // About one session in ten starts with the newest 20 to 99 pooled lines, or fewer if the
        // pool is smaller. They are copied unchanged, so their message, request and session ids
        // also appear in an earlier file. Session 0 finds the pool empty.
        if (!recentAssistant.empty() && random.chance(0.1)) {
            const std::size_t copies = std::min<std::size_t>(recentAssistant.size(), 20 + random.below(80));
            for (std::size_t c = recentAssistant.size() - copies; c < recentAssistant.size(); ++c) {
                put(recentAssistant[c]);
                ++written.assistantLines;
            }
        }
        const double assistantShare = 0.1 + 0.2 * random.unit(); // of the lines
        // The target is a minimum: the record that crosses it is still written whole. The second
        // condition gives even a session with a target of 0 one record.
        while (size < sizes[i] || size == 0) {
            if (random.chance(assistantShare)) {
                for (auto& line : assistantLines(random, session)) {
                    put(line);
                    ++written.assistantLines;
                    // Dropping the oldest 200 at once keeps the pool at 401 lines or fewer without
                    // shifting it on every push.
                    if (recentAssistant.size() > 400)
                        recentAssistant.erase(recentAssistant.begin(), recentAssistant.begin() + 200);
                    // The move empties the line, so it has to come after put().
                    recentAssistant.push_back(std::move(line));
                }
            } else {
                put(otherLine(random, session, sizes[i] - std::min(size, sizes[i])));
            }
        }
        std::fwrite(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        written.files.push_back(path);
        written.bytes += size;
    }
    return written;
}

// Adds three other records and one assistant message of one to three lines, under a new session
// id, after the file's existing content. Returns the bytes generated, or 0 if the file can't be
// opened; the same seed gives the same turn.
std::uint64_t SyntheticProjects::appendTurn(const std::string& path, std::uint64_t seed) {
    Random random(seed);
    Session session{uuid(random), "/Users/me/work/appended", 1767225600 + random.below(86400)};
    std::string turn;
    for (int i = 0; i < 3; ++i)
        turn += otherLine(random, session, 0);
    for (const auto& line : assistantLines(random, session))
        turn += line;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        return 0;
    std::fwrite(turn.data(), 1, turn.size(), file);
    std::fclose(file);
    return turn.size();
}
