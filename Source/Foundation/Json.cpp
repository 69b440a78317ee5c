/*
 * Turns JSON values into text and text back into JSON values, and keeps byte-exact paths inside
 * JSON objects. The three public writers differ only in the Layout they hand to text(), which
 * starts write() at depth 0; write() chooses by value type and comes back to itself through
 * writeArray and writeObject, with one output string passed along by reference. Reading runs the
 * other way: parseJson measures the nesting of the raw text first, and only then lets the library
 * parse it, turning exceptions into an error result. No state is kept between calls.
 */
#include "Foundation/Json.h"

#include "Foundation/Base64.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace harbex {

namespace {

// Deeper documents are refused before parsing: the parser recurses, and text
// from another program must not be able to exhaust the stack.
constexpr int maximumDepth = 512;

// Passed by value and unchanged down the recursion, so nested containers are laid out like the top
// one.
struct Layout {
    bool sortKeys = false;
    bool pretty = false;
};

// Wrapping the text in a Json value leaves quoting and escaping to the library. The replace
// handler matters: the default strict one throws on bytes that are not UTF-8, so one bad string
// would lose the whole document.
void appendString(std::string& out, const std::string& text) {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendDouble(std::string& out, double value) {
    constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
    // JSON has no spelling for NaN or infinity, so both become null and read back as null, not as
    // a number.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The magnitude test guards the cast, which would be undefined for a value such as 1e300. So
    // 2.0 prints as "2" and -0.0 as "0", while 2.5 and integral values from 2^53 up are left to
    // the library.
    if (value == std::trunc(value) && std::fabs(value) < exactIntegerLimit) {
        out += std::to_string(static_cast<long long>(value));
        return;
    }
    out += Json(value).dump();
}

void appendIndent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

void write(std::string& out, const Json& value, Layout layout, int depth);

void writeArray(std::string& out, const Json& array, Layout layout, int depth) {
    out += '[';
    if (layout.pretty)
        out += '\n';
    // The separator goes before each element except the first, so no trailing comma can appear.
    bool first = true;
    for (const Json& element : array) {
        if (!first)
            out += layout.pretty ? ",\n" : ",";
        first = false;
        if (layout.pretty)
            appendIndent(out, depth + 1);
        write(out, element, layout, depth + 1);
    }
    // Not skipped for an empty array: this newline follows the one after the opening bracket,
    // which is where the blank line in empty containers comes from. The closing bracket sits at
    // the container's own depth, so at depth 1 it has two spaces and its elements four.
    if (layout.pretty) {
        out += '\n';
        appendIndent(out, depth);
    }
    out += ']';
}

void writeObject(std::string& out, const Json& object, Layout layout, int depth) {
    // Pointers are sorted instead of the members, so no value is copied and the const object keeps
    // its insertion order. They stay valid because nothing changes the object while it is written.
    std::vector<const std::pair<const std::string, Json>*> members;
    members.reserve(object.size());
    for (const auto& member : object.get_ref<const Json::object_t&>())
        members.push_back(&member);
    if (layout.sortKeys)
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });

    out += '{';
    if (layout.pretty)
        out += '\n';
    bool first = true;
    for (const auto* member : members) {
        if (!first)
            out += layout.pretty ? ",\n" : ",";
        first = false;
        if (layout.pretty)
            appendIndent(out, depth + 1);
        appendString(out, member->first);
        out += layout.pretty ? " : " : ":";
        write(out, member->second, layout, depth + 1);
    }
    if (layout.pretty) {
        out += '\n';
        appendIndent(out, depth);
    }
    out += '}';
}

void write(std::string& out, const Json& value, Layout layout, int depth) {
    // Signed and unsigned integers have separate cases so that a value above 2^63 - 1 is not
    // printed as a negative number.
    switch (value.type()) {
    case Json::value_t::object: writeObject(out, value, layout, depth); return;
    case Json::value_t::array: writeArray(out, value, layout, depth); return;
    case Json::value_t::string: appendString(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: appendDouble(out, value.get<double>()); return;
    // The library writes this in its own compact form, so neither sorting nor indentation reaches
    // inside it.
    case Json::value_t::binary: out += value.dump(); return;
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; return;
    }
}

std::string text(const Json& value, Layout layout) {
    std::string out;
    write(out, value, layout, 0);
    return out;
}

// Walks the text in a loop, not by recursion, so its own stack use does not grow with the input.
// 512 open brackets pass and the 513th is refused. It does not check validity: stray closers may
// take the count below zero, but the parser rejects such text at the first of them.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets inside strings must not count. In "a\"[" the backslash marks the next quote as
        // escaped, so the string goes on and the bracket after it is skipped.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > maximumDepth)
            return true;
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string readableReason(const char* what) {
    std::string_view reason = what;
    if (!reason.empty() && reason.front() == '[') {
        const std::size_t end = reason.find("] ");
        if (end != std::string_view::npos)
            reason.remove_prefix(end + 2);
    }
    return std::string(reason);
}

} // namespace

std::string compactText(const Json& value) { return text(value, {}); }

std::string sortedCompactText(const Json& value) { return text(value, {.sortKeys = true}); }

std::string prettySortedText(const Json& value) { return text(value, {.sortKeys = true, .pretty = true}); }

namespace {

// The text JSON can hold for `text`: itself when it is UTF-8, else with U+FFFD for each byte that is not.
std::string asUTF8(const std::string& text, bool& changed) {
    // The strict dump serves only as a UTF-8 check: its result is dropped, and it throws when a
    // byte does not fit.
    try {
        (void)Json(text).dump(-1, ' ', false, Json::error_handler_t::strict);
        changed = false;
        return text;
    } catch (const Json::exception&) {
        changed = true;
        // Dumping with replacement gives quoted, escaped JSON text; parsing that again undoes the
        // escaping and leaves the repaired string.
        return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
    }
}

} // namespace

// `object` must be an object or null, which becomes an object on the first assignment; other types
// make the library throw. For the path bytes 2F 61 FF the text is "/a" followed by U+FFFD, and the
// three original bytes go into the second member.
void setPathMember(Json& object, const std::string& key, const std::string& path) {
    bool changed = false;
    object[key] = asUTF8(path, changed);
    if (changed)
        object[key + "Bytes"] = Base64::encode(std::vector<std::uint8_t>(path.begin(), path.end()));
}

std::optional<std::string> pathMember(const Json& object, const std::string& key) {
    if (!object.is_object())
        return std::nullopt;
    const auto text = object.find(key);
    if (text == object.end() || !text->is_string())
        return std::nullopt;
    // The bytes win over the text, since they exist where the text is only an approximation. If
    // they do not decode, the readable text is still returned.
    if (const auto bytes = object.find(key + "Bytes"); bytes != object.end() && bytes->is_string())
        if (auto decoded = Base64::decode(bytes->get_ref<const std::string&>()))
            return std::string(decoded->begin(), decoded->end());
    return text->get<std::string>();
}

Expected<Json> parseJson(std::string_view text) {
    // Has to come before the parse, because the parser is what would recurse.
    if (nestsTooDeep(text))
        return makeError("The text is not valid JSON: it nests deeper than " + std::to_string(maximumDepth) +
                         " levels.");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        return makeError("The text is not valid JSON (" + readableReason(error.what()) + ").");
    }
}

std::optional<Json> parseJsonObject(std::string_view text) {
    auto parsed = parseJson(text);
    // A parse failure and a top level of another type look the same to the caller; the reason for
    // the failure is dropped here.
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(parsed).value();
}

} // namespace harbex
