/*
 * Edits top-level members of a JSON object by splicing its text, and uses the parser just to
 * validate and decode. Lookups and edits scan the text afresh through members(), which finds byte
 * offsets with endOfString and endOfValue; set and remove then splice at those offsets. No offset
 * outlives a call, since a splice shifts what follows it. The scanners check little themselves and
 * lean on make having accepted the text, so the json given to set must be valid too.
 */
#include "Usage/History/JSONObjectText.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace harbex {

namespace {

// Byte length of the white-space character starting at `at` (0 when there is
// none). Besides ASCII white space, the Unicode white-space characters that
// UTF-8 spells in two or three bytes count too.
std::size_t whitespaceAt(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return 0;
    // Reads past the end give 0, which matches no pattern below, so a sequence cut off by the end
    // of the text is not white space.
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const unsigned char c = byte(0);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2;
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80)
        return 3;
    if (c == 0xE2 && byte(1) == 0x80 &&
        ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF))
        return 3;
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F)
        return 3;
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80)
        return 3;
    return 0;
}

// Byte length of the white-space character that ends just before `at`.
std::size_t whitespaceBefore(std::string_view text, std::size_t at) {
    // Tries one, two, then three bytes back, and accepts a length only if the character found
    // there fills it exactly. For E2 80 A8 the first two tries land on continuation bytes and give
    // 0; the third matches.
    for (std::size_t length = 1; length <= 3 && length <= at; ++length) {
        if (whitespaceAt(text, at - length) == length)
            return length;
    }
    return 0;
}

std::size_t skipWhitespace(std::string_view text, std::size_t at) {
    while (const std::size_t length = whitespaceAt(text, at))
        at += length;
    return at;
}

bool isBlank(std::string_view text) { return skipWhitespace(text, 0) == text.size(); }

} // namespace

Expected<JSONObjectText, JSONObjectText::Failure> JSONObjectText::make(std::string text) {
    if (isBlank(text))
        return JSONObjectText("{}\n");
    // JSON text never holds a raw zero byte, and the parser would take one
    // as the end of the input: "{}" followed by a zero and anything at all
    // would pass as an object, and edits would land inside the garbage.
    if (text.find('\0') != std::string::npos)
        return Failure::notAnObject;
    // With exceptions off, a syntax error yields a discarded value, which is not an object and so
    // fails below. Comments count as syntax errors.
    const auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (!parsed.is_object())
        return Failure::notAnObject;
    return JSONObjectText(std::move(text));
}

nlohmann::json JSONObjectText::object() const {
    auto parsed = nlohmann::json::parse(text_, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

// Takes the offset of the opening quote and returns the one just past the closing quote, or the
// text's size when the string never ends.
std::size_t JSONObjectText::endOfString(std::size_t from) const {
    std::size_t at = from + 1;
    while (at < text_.size()) {
        if (text_[at] == '\\') {
            at = std::min(at + 2, text_.size());
            continue;
        }
        if (text_[at] == '"')
            return at + 1;
        ++at;
    }
    return text_.size();
}

std::size_t JSONObjectText::endOfValue(std::size_t from) const {
    if (from >= text_.size())
        return from;
    if (text_[from] == '"')
        return endOfString(from);
    if (text_[from] == '{' || text_[from] == '[') {
        // One counter serves both bracket kinds, because validated text nests them properly.
        // Strings are skipped whole, so in {"a":["}"]} the depth runs 1, 2, 1 and the quoted brace
        // is not counted.
        int depth = 0;
        std::size_t at = from;
        while (at < text_.size()) {
            const char c = text_[at];
            if (c == '"') {
                at = endOfString(at);
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 1)
                    return at + 1;
                --depth;
            }
            ++at;
        }
        return text_.size();
    }
    // Numbers, true, false and null have no closing mark and end before the first delimiter.
    const auto end = text_.find_first_of(",}] \n\r\t", from);
    return end == std::string::npos ? text_.size() : end;
}

std::vector<JSONObjectText::Member> JSONObjectText::members() const {
    std::vector<Member> found;
    const auto open = text_.find('{');
    if (open == std::string::npos)
        return found;
    std::size_t at = open + 1;
    while (true) {
        at = skipWhitespace(text_, at);
        if (at >= text_.size() || text_[at] != '"')
            break;
        Member member;
        member.keyStart = at;
        const std::size_t keyEnd = endOfString(at);
        const auto name = nlohmann::json::parse(std::string_view(text_).substr(at, keyEnd - at), nullptr, false);
        if (name.is_string())
            member.key = name.get<std::string>();
        if (keyEnd >= text_.size())
            break;
        at = skipWhitespace(text_, keyEnd);
        if (at >= text_.size() || text_[at] != ':')
            break;
        member.valueStart = skipWhitespace(text_, at + 1);
        member.valueEnd = endOfValue(member.valueStart);
        // A repeated key gives one entry per occurrence, in text order; rawValue, set and remove
        // act on the first.
        found.push_back(member);
        if (member.valueEnd >= text_.size())
            break;
        at = skipWhitespace(text_, member.valueEnd);
        if (at >= text_.size() || text_[at] != ',')
            break;
        at += 1;
        if (at >= text_.size())
            break;
    }
    return found;
}

// Walks back over white space to just after the nearest line feed. If something else shares the
// line, `before` comes back unchanged: the key is at 4 in "{\n  \"a\": 1}" and gives 2, but in
// {"a":1} it is at 1 and gives 1, an empty indentation.
std::size_t JSONObjectText::lineStart(std::size_t before) const {
    std::size_t at = before;
    while (at > 0) {
        if (text_[at - 1] == '\n')
            return at;
        const std::size_t length = whitespaceBefore(text_, at);
        if (length == 0)
            return before;
        at -= length;
    }
    return 0;
}

std::string JSONObjectText::indentation(std::size_t before) const {
    return text_.substr(lineStart(before), before - lineStart(before));
}

std::optional<std::string> JSONObjectText::rawValue(std::string_view name) const {
    for (const auto& member : members()) {
        if (member.key == name)
            return text_.substr(member.valueStart, member.valueEnd - member.valueStart);
    }
    return std::nullopt;
}

void JSONObjectText::set(std::string_view name, std::string_view json, bool exact) {
    const auto all = members();
    const auto existing = std::find_if(all.begin(), all.end(), [&](const Member& m) { return m.key == name; });
    if (existing != all.end()) {
        // Only the value's bytes are replaced; the key, the colon and the spacing around them
        // stay.
        const std::string value = exact ? std::string(json) : reindent(json, indentation(existing->keyStart));
        text_.replace(existing->valueStart, existing->valueEnd - existing->valueStart, value);
        return;
    }

    // A new member copies the first member's indentation, so it lines up with the file's own
    // style.
    const std::string indent = all.empty() ? std::string("  ") : indentation(all.front().keyStart);
    const std::string entry = indent + quote(name) + ": " + (exact ? std::string(json) : reindent(json, indent));
    const auto close = text_.rfind('}');
    if (close == std::string::npos)
        return;
    if (!all.empty()) {
        // The comma goes right after the last value, which leaves the white space before the
        // closing brace in place. Adding b to {"a":1} gives {"a":1,\n"b": 2}.
        text_.insert(all.back().valueEnd, ",\n" + entry);
        return;
    }
    const auto open = text_.find('{');
    if (open > close)
        return;
    // Replaces from brace to brace only, so "{}\n" keeps its final line feed.
    text_.replace(open, close + 1 - open, "{\n" + entry + "\n}");
}

void JSONObjectText::remove(std::string_view name) {
    const auto all = members();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Member& m) { return m.key == name; });
    if (found == all.end())
        return;
    const auto index = static_cast<std::size_t>(found - all.begin());
    if (index + 1 < all.size()) {
        // Erasing up to the next member's line start takes this member's comma along. Removing a
        // from {"a":1, "b":2} erases offsets 1 to 8 and leaves {"b":2}.
        const std::size_t from = lineStart(found->keyStart);
        text_.erase(from, lineStart(all[index + 1].keyStart) - from);
        return;
    }
    if (all.size() > 1) {
        // The last member has no comma after it, so the one before it must go, or a trailing comma
        // would make the JSON invalid.
        const std::size_t from = all[index - 1].valueEnd;
        text_.erase(from, found->valueEnd - from);
        return;
    }
    const auto open = text_.find('{');
    const auto close = text_.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return;
    text_.replace(open + 1, close - open - 1, "\n");
}

std::string JSONObjectText::json(const nlohmann::json& value) {
    try {
        // dump throws on a string that is not valid UTF-8.
        return value.dump(2);
    } catch (const nlohmann::json::exception&) {
        return "null";
    }
}

std::string JSONObjectText::quote(std::string_view text) {
    try {
        return nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::exception&) {
        return "\"" + std::string(text) + "\"";
    }
}

// The first line gets no indentation because it follows the key on the same line; with two spaces,
// "{\n  \"x\": 1\n}" puts x at four and the brace at two.
std::string JSONObjectText::reindent(std::string_view text, std::string_view indentation) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        if (start > 0) {
            result += '\n';
            result += indentation;
        }
        result += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return result;
}

} // namespace harbex
