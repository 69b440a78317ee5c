#include "Usage/History/ClaudeTranscriptParser.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <memory>

namespace harbex {

namespace {

constexpr std::string_view usageMarker = "\"usage\"";

// Above this a line gets a parser of its own, freed afterwards: simdjson keeps
// about six bytes of index per byte of its largest document, and one huge line
// should not pin that for the rest of the run.
constexpr std::size_t sharedParserLimit = 4 * 1024 * 1024; // bytes

// The members of a record that make a request. Both decoders fill this and
// one function applies the rules, so the two can't drift apart. The views
// point into the decoder's own storage and live as long as the decoded line.
struct RecordFields {
    bool isAssistant = false;
    std::optional<std::string_view> timestamp;
    std::optional<std::string_view> requestID;
    std::optional<std::string_view> session;
    bool hasMessage = false;
    bool hasUsage = false;
    std::optional<std::string_view> messageID;
    std::optional<std::string_view> model;
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t cacheWrite = 0;
    std::int64_t cacheRead = 0;
    std::int64_t cacheWrite1h = 0;
};

std::int64_t clampedCount(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value); // cuts toward zero
}

std::optional<ClaudeRequest> requestFrom(const RecordFields& fields, const std::optional<std::string>& project) {
    if (!fields.isAssistant || !fields.hasMessage || !fields.hasUsage)
        return std::nullopt;
    if (!fields.messageID || fields.messageID->empty() || !fields.timestamp)
        return std::nullopt;
    // parseISO8601 takes the form with and without fractional seconds.
    const auto timestamp = parseISO8601(*fields.timestamp);
    if (!timestamp)
        return std::nullopt;
    const std::string_view model = fields.model.value_or("unknown");
    if (model == "<synthetic>")
        return std::nullopt;
    // The one-hour part is inside cacheWrite, so it is not added again. Counts
    // are held at the largest 64-bit value, so their sum is taken wider.
    const __int128 total = static_cast<__int128>(fields.input) + fields.output + fields.cacheWrite + fields.cacheRead;
    if (total < 1)
        return std::nullopt;

    ClaudeRequest request;
    request.messageID = std::string(*fields.messageID);
    request.requestID = std::string(fields.requestID.value_or(""));
    request.timestamp = *timestamp;
    request.model = std::string(model);
    request.inputTokens = fields.input;
    request.outputTokens = fields.output;
    request.cacheWriteTokens = fields.cacheWrite;
    request.cacheWrite1hTokens = std::min(fields.cacheWrite1h, fields.cacheWrite);
    request.cacheReadTokens = fields.cacheRead;
    if (fields.session)
        request.session = std::string(*fields.session);
    request.project = project;
    return request;
}

// MARK: simdjson, for the lines of a chunk

using namespace simdjson;

// Deeper than this below a record's member a line is taken as malformed
// rather than walked. The on-demand iterator must never go past its parser's
// maximum depth (1024 levels, counted from the line's top), and the members
// we read sit a few levels down already.
constexpr int maxDepth = 512;

// The number grammar of JSON: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool isJsonNumber(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (digits() == 0)
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (digits() == 0)
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (digits() == 0)
            return false;
    }
    return at == text.size();
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A string token as the structural index found it: quotes and UTF-8 were
// checked then, so what is left are the escapes.
bool isJsonString(std::string_view token) {
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return false;
    const char* at = token.data() + 1;
    const char* const end = token.data() + token.size() - 1;
    while ((at = static_cast<const char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at))))) {
        if (++at == end)
            return false;
        switch (*at) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': ++at; break;
        case 'u':
            if (end - at < 5 || !isHexDigit(at[1]) || !isHexDigit(at[2]) || !isHexDigit(at[3]) || !isHexDigit(at[4]))
                return false;
            at += 5;
            break;
        default: return false;
        }
    }
    return true;
}

// Walks a value that no field reads, so that damage inside it still makes the
// line malformed: on demand, simdjson would skip it by bracket matching alone.
bool validate(ondemand::value value, int depth = 0) {
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (depth >= maxDepth || value.get_object().get(object))
            return false;
        for (auto field : object) {
            std::string_view key;
            if (field.unescaped_key().get(key) || !validate(field.value(), depth + 1))
                return false;
        }
        return true;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (depth >= maxDepth || value.get_array().get(array))
            return false;
        for (auto element : array) {
            ondemand::value item;
            if (element.get(item) || !validate(item, depth + 1))
                return false;
        }
        return true;
    }
    // Scalars are checked where they lie, without unescaping or converting
    // them; a scalar left unread is stepped over.
    case ondemand::json_type::string: return isJsonString(value.raw_json_token());
    case ondemand::json_type::number: return isJsonNumber(value.raw_json_token());
    case ondemand::json_type::boolean: {
        bool flag = false;
        return !value.get_bool().get(flag);
    }
    case ondemand::json_type::null: {
        bool isNull = false;
        return !value.is_null().get(isNull) && isNull;
    }
    }
    return false;
}

// False when the line is not valid JSON: the caller counts it as malformed.
// A value that is valid but of another type only leaves its field unset.
bool readCount(ondemand::value value, std::int64_t& out) {
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    if (type == ondemand::json_type::boolean) {
        bool flag = false;
        if (value.get_bool().get(flag))
            return false;
        out = flag ? 1 : 0;
        return true;
    }
    if (type != ondemand::json_type::number)
        return validate(value);
    ondemand::number number;
    if (value.get_number().get(number) == SUCCESS) {
        if (number.is_int64())
            out = number.get_int64();
        else if (number.is_uint64())
            out = std::numeric_limits<std::int64_t>::max();
        else
            out = clampedCount(number.get_double());
        return true;
    }
    // Integers beyond 64 bits still read as a double.
    double wide = 0;
    if (value.get_double().get(wide))
        return false;
    out = clampedCount(wide);
    return true;
}

bool readString(ondemand::value value, std::optional<std::string_view>& out) {
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    if (type != ondemand::json_type::string)
        return validate(value);
    std::string_view text;
    if (value.get_string().get(text))
        return false;
    out = text;
    return true;
}

bool readCacheCreation(ondemand::object object, RecordFields& fields) {
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        const bool ok = key == "ephemeral_1h_input_tokens" ? readCount(field.value(), fields.cacheWrite1h)
                                                           : validate(field.value());
        if (!ok)
            return false;
    }
    return true;
}

bool readUsage(ondemand::object object, RecordFields& fields) {
    fields.hasUsage = true;
    // A repeated "usage" replaces the earlier one whole, as a dictionary would.
    fields.input = fields.output = fields.cacheWrite = fields.cacheRead = fields.cacheWrite1h = 0;
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        bool ok = true;
        if (key == "input_tokens") {
            ok = readCount(field.value(), fields.input);
        } else if (key == "output_tokens") {
            ok = readCount(field.value(), fields.output);
        } else if (key == "cache_creation_input_tokens") {
            ok = readCount(field.value(), fields.cacheWrite);
        } else if (key == "cache_read_input_tokens") {
            ok = readCount(field.value(), fields.cacheRead);
        } else if (key == "cache_creation") {
            ondemand::value value = field.value();
            ondemand::json_type type;
            if (value.type().get(type))
                return false;
            fields.cacheWrite1h = 0;
            if (type == ondemand::json_type::object) {
                ondemand::object inner;
                ok = !value.get_object().get(inner) && readCacheCreation(inner, fields);
            } else {
                ok = validate(value);
            }
        } else {
            ok = validate(field.value());
        }
        if (!ok)
            return false;
    }
    return true;
}

bool readMessage(ondemand::object object, RecordFields& fields) {
    fields.hasMessage = true;
    fields.hasUsage = false;
    fields.messageID.reset();
    fields.model.reset();
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        bool ok = true;
        if (key == "id") {
            fields.messageID.reset();
            ok = readString(field.value(), fields.messageID);
        } else if (key == "model") {
            fields.model.reset();
            ok = readString(field.value(), fields.model);
        } else if (key == "usage") {
            ondemand::value value = field.value();
            ondemand::json_type type;
            if (value.type().get(type))
                return false;
            fields.hasUsage = false;
            if (type == ondemand::json_type::object) {
                ondemand::object usage;
                ok = !value.get_object().get(usage) && readUsage(usage, fields);
            } else {
                ok = validate(value);
            }
        } else {
            ok = validate(field.value());
        }
        if (!ok)
            return false;
    }
    return true;
}

// Decodes one line in place. The whole top-level object is walked and every
// value is either read or validated, so a line that is not JSON fails wherever
// the damage is. Only lines with the usage marker get here.
bool decodeRecord(ondemand::parser& parser, const char* line, std::size_t length, std::size_t capacity,
                  RecordFields& fields) {
    ondemand::document document;
    if (parser.iterate(line, length, capacity).get(document))
        return false;
    ondemand::object object;
    if (document.get_object().get(object))
        return false;
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        bool ok = true;
        if (key == "type") {
            std::optional<std::string_view> type;
            ok = readString(field.value(), type);
            fields.isAssistant = type == std::string_view("assistant");
        } else if (key == "timestamp") {
            fields.timestamp.reset();
            ok = readString(field.value(), fields.timestamp);
        } else if (key == "requestId") {
            fields.requestID.reset();
            ok = readString(field.value(), fields.requestID);
        } else if (key == "sessionId") {
            fields.session.reset();
            ok = readString(field.value(), fields.session);
        } else if (key == "message") {
            ondemand::value value = field.value();
            ondemand::json_type type;
            if (value.type().get(type))
                return false;
            fields.hasMessage = false;
            if (type == ondemand::json_type::object) {
                ondemand::object message;
                ok = !value.get_object().get(message) && readMessage(message, fields);
            } else {
                ok = validate(value);
            }
        } else {
            ok = validate(field.value());
        }
        if (!ok)
            return false;
    }
    // Anything after the object ("{…} x", "{…}{…}") makes the line invalid JSON.
    return document.current_location().error() == OUT_OF_BOUNDS;
}

bool isBlank(const char* begin, const char* end) {
    for (const char* at = begin; at < end; ++at)
        if (*at != ' ' && *at != '\t' && *at != '\r')
            return false;
    return true;
}

// The first marker in [from, end), or `end`. Most of a transcript is long
// text without one, so this search is most of what the parser spends on it.
// Sixteen places are tested at once for the marker's 'u' and the 'g' three
// bytes after it, a pair rare in text, and only where both match is the
// whole marker compared; the library's general search was several times slower.
const char* findMarker(const char* from, const char* end) {
    const char* at = from;
#if defined(__SSE2__)
    constexpr std::size_t block = 16;
    const __m128i u = _mm_set1_epi8('u');
    const __m128i g = _mm_set1_epi8('g');
    // Each block reads up to block + 4 bytes past its start and a match needs
    // the marker's 7 bytes before `end`, so blocks stop short of it.
    while (end - at >= static_cast<std::ptrdiff_t>(block + usageMarker.size())) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, u), _mm_cmpeq_epi8(fourth, g))));
        while (mask != 0) {
            const char* candidate = at + __builtin_ctz(mask);
            if (std::memcmp(candidate, usageMarker.data(), usageMarker.size()) == 0)
                return candidate;
            mask &= mask - 1;
        }
        at += block;
    }
#endif
    const void* found = ::memmem(at, static_cast<std::size_t>(end - at), usageMarker.data(), usageMarker.size());
    return found ? static_cast<const char*>(found) : end;
}

// MARK: nlohmann, for callers that already hold a decoded object

std::int64_t jsonCount(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return 0;
    if (found->is_boolean())
        return found->get<bool>() ? 1 : 0;
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_number_unsigned())
        return std::numeric_limits<std::int64_t>::max();
    if (found->is_number_float())
        return clampedCount(found->get<double>());
    return 0;
}

std::optional<std::string_view> jsonString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

} // namespace

bool containsSubsequence(std::string_view bytes, std::string_view needle) {
    if (needle.empty() || bytes.size() < needle.size())
        return false;
    return ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size()) != nullptr;
}

ClaudeTranscriptParser::Chunk ClaudeTranscriptParser::parse(std::string_view bytes,
                                                            const std::optional<std::string>& project,
                                                            std::size_t readablePadding) {
    Chunk chunk;
    const char* lastFeed = static_cast<const char*>(::memrchr(bytes.data(), '\n', bytes.size()));
    if (!lastFeed)
        return chunk;
    const char* const begin = bytes.data();
    const char* const end = lastFeed + 1;
    chunk.consumed = static_cast<std::size_t>(end - begin);
    const char* const readableEnd = begin + bytes.size() + readablePadding;

    thread_local ondemand::parser sharedParser;
    thread_local std::unique_ptr<char[]> scratch;
    thread_local std::size_t scratchSize = 0;

    // One search for the marker runs ahead over the whole chunk instead of one
    // per line: most lines are long and have none.
    const char* marker = findMarker(begin, end);
    for (const char* line = begin; line < end;) {
        const char* feed = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const char* next = feed + 1;
        if (feed == line) {
            line = next;
            continue;
        }
        if (marker < line)
            marker = findMarker(line, end);
        // The marker holds no line feed, so one that starts in the line ends in it.
        if (marker >= feed) {
            if (*line != '{' && !isBlank(line, feed))
                ++chunk.malformedLines;
            line = next;
            continue;
        }

        const std::size_t length = static_cast<std::size_t>(feed - line);
        const char* text = line;
        std::size_t capacity = static_cast<std::size_t>(readableEnd - line);
        if (capacity < length + SIMDJSON_PADDING) {
            if (scratchSize < length + SIMDJSON_PADDING) {
                scratchSize = length + SIMDJSON_PADDING;
                scratch = std::make_unique<char[]>(scratchSize);
            }
            std::memcpy(scratch.get(), line, length);
            std::memset(scratch.get() + length, ' ', SIMDJSON_PADDING);
            text = scratch.get();
            capacity = scratchSize;
        }

        RecordFields fields;
        std::optional<ondemand::parser> ownParser;
        ondemand::parser& parser = length > sharedParserLimit ? ownParser.emplace() : sharedParser;
        const bool decoded = decodeRecord(parser, text, length, capacity, fields);
        if (decoded)
            if (auto request = requestFrom(fields, project))
                chunk.requests.push_back(std::move(*request));
        if (!decoded)
            ++chunk.malformedLines;
        if (length > sharedParserLimit && scratchSize > sharedParserLimit) {
            scratch.reset();
            scratchSize = 0;
        }
        line = next;
    }
    return chunk;
}

std::optional<ClaudeRequest> ClaudeTranscriptParser::request(const nlohmann::json& object,
                                                             const std::optional<std::string>& project) {
    if (!object.is_object())
        return std::nullopt;
    RecordFields fields;
    fields.isAssistant = jsonString(object, "type") == std::string_view("assistant");
    fields.timestamp = jsonString(object, "timestamp");
    fields.requestID = jsonString(object, "requestId");
    fields.session = jsonString(object, "sessionId");
    const auto message = object.find("message");
    if (message != object.end() && message->is_object()) {
        fields.hasMessage = true;
        fields.messageID = jsonString(*message, "id");
        fields.model = jsonString(*message, "model");
        const auto usage = message->find("usage");
        if (usage != message->end() && usage->is_object()) {
            fields.hasUsage = true;
            fields.input = jsonCount(*usage, "input_tokens");
            fields.output = jsonCount(*usage, "output_tokens");
            fields.cacheWrite = jsonCount(*usage, "cache_creation_input_tokens");
            fields.cacheRead = jsonCount(*usage, "cache_read_input_tokens");
            const auto creation = usage->find("cache_creation");
            if (creation != usage->end() && creation->is_object())
                fields.cacheWrite1h = jsonCount(*creation, "ephemeral_1h_input_tokens");
        }
    }
    return requestFrom(fields, project);
}

} // namespace harbex
