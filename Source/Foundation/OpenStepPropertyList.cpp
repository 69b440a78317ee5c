/*
 * Parses an old-style property list into a value tree by recursive descent. The entry function
 * drops a byte order mark and checks the encoding, then a reader walks the text with a single
 * position, choosing dictionary, array, data or string by the first character. Unquoted words stay
 * strings, numbers included. The first failure ends the parse and is passed up through every level
 * with its line number.
 */
#include "Foundation/OpenStepPropertyList.h"

#include "Foundation/Hex.h"

#include <cstdint>
#include <string>

namespace harbex {

namespace {

// The characters a string may hold without quotes. A slash is among them, so two slashes inside a
// word such as a//b belong to the word; they open a comment only where blanks are being skipped.
bool isBareCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-';
}

// Writes one character as one to four bytes: 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
// Surrogates are not checked here, so callers must pass whole characters.
void appendUTF8(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t scalar = 0;
        // C0 and C1 could only start overlong forms, so the two-byte range begins at C2. Leads
        // above F4 would pass U+10FFFF, and 80 to BF are continuation bytes; both fall through to
        // the rejection.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            scalar = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            scalar = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            scalar = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below the
        // 0x800 a three-byte form must reach, and F4 90 80 80 decodes to 0x110000.
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (scalar < smallest || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Each parsing method starts with the position on the first character of its item and leaves it
// just past the last one. The text is only viewed, so it must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text(text) {}

    Expected<PlistValue> document() {
        if (!skipBlanks())
            return failure;
        if (atEnd())
            return fail("it holds no value");
        auto root = value(0);
        if (!root)
            return root;
        if (!skipBlanks())
            return failure;
        // Only blanks and comments may follow the root value, so a second value is an error.
        if (!atEnd())
            return fail("there is more text after its value");
        return root;
    }

private:
    std::string_view text;
    std::size_t at = 0;
    Error failure;

    bool atEnd() const { return at >= text.size(); }
    char current() const { return text[at]; }

    // Counts from the start of the text, which is affordable because it runs only when a parse
    // fails. Only line feeds count.
    int line() const {
        int lines = 1;
        for (std::size_t i = 0; i < at && i < text.size(); ++i)
            lines += text[i] == '\n' ? 1 : 0;
        return lines;
    }

    // The error is both stored and returned: skipping blanks reports just a bool, so its callers
    // return the stored copy.
    Error fail(const std::string& why) {
        failure = Error("The old-style property list is not valid: " + why + " (line " + std::to_string(line()) + ").");
        return failure;
    }

    // Skips white space and comments; false (with `failure` set) for a comment left open.
    bool skipBlanks() {
        while (!atEnd()) {
            const char c = current();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at;
            } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
                while (!atEnd() && current() != '\n' && current() != '\r')
                    ++at;
            } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
                const auto close = text.find("*/", at + 2);
                if (close == std::string_view::npos) {
                    fail("a comment is not closed");
                    return false;
                }
                at = close + 2;
            } else {
                return true;
            }
        }
        // Running out of text is not a failure here; callers test for the end themselves and give
        // a message that fits.
        return true;
    }

    // Callers must make sure that text remains, since the first character is read without a check.
    // The root has depth 0 and each array or dictionary passes one more, so the limit bounds the
    // recursion on the stack.
    Expected<PlistValue> value(int depth) {
        if (depth >= maximumOpenStepDepth)
            return fail("it is nested too deeply");
        const char c = current();
        if (c == '{')
            return dictionary(depth);
        if (c == '(')
            return array(depth);
        if (c == '<')
            return data();
        auto string = this->string();
        if (!string)
            return string.error();
        return PlistValue(std::move(*string));
    }

    Expected<std::string> string() {
        if (atEnd())
            return fail("a value is missing at the end");
        const char c = current();
        if (c == '"' || c == '\'')
            return quoted(c);
        // Letters outside ASCII need quotes. The message shows a question mark for control and
        // non-ASCII bytes, because one byte of a longer character would make the message itself
        // invalid UTF-8. Past this test the word has at least one character.
        if (!isBareCharacter(c))
            return fail(std::string("unexpected character '") +
                        (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F
                             ? std::string("?")
                             : std::string(1, c)) +
                        "'");
        const std::size_t start = at;
        while (!atEnd() && isBareCharacter(current()))
            ++at;
        return std::string(text.substr(start, at - start));
    }

    // The text ends only at the kind of quote that opened it, so the other kind can appear
    // unescaped. Bytes of longer characters are copied singly, which is sound because the encoding
    // was checked beforehand.
    Expected<std::string> quoted(char quote) {
        ++at;
        std::string out;
        while (true) {
            if (atEnd())
                return fail("a quoted text is not closed");
            const char c = current();
            ++at;
            if (c == quote)
                return out;
            if (c == '\0')
                return fail("a text holds a zero character");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return fail("a quoted text is not closed");
            const char escaped = current();
            ++at;
            switch (escaped) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                auto scalar = unicodeEscape();
                if (!scalar)
                    return scalar.error();
                appendUTF8(out, *scalar);
                break;
            }
            default:
                if (escaped >= '0' && escaped <= '7') {
                    // Up to three octal digits, read as a Latin-1 character.
                    std::uint32_t code = static_cast<std::uint32_t>(escaped - '0');
                    // The first digit is already in the code, so at most two more are taken: \351
                    // goes 3, 29, 233 and is written as C3 A9, while in \1019 the 9 is left as
                    // ordinary text.
                    for (int digits = 1; digits < 3 && !atEnd() && current() >= '0' && current() <= '7'; ++digits)
                        code = code * 8 + static_cast<std::uint32_t>(current() - '0'), ++at;
                    if (code == 0)
                        return fail("a text holds a zero character");
                    appendUTF8(out, code);
                } else {
                    // Any other escaped character stands for itself, which is how quotes and
                    // backslashes are written.
                    out += escaped;
                }
            }
        }
    }

    // After "\U": one to four hex digits naming a UTF-16 unit; a high surrogate
    // must be followed by an escaped low one, and the pair names one character.
    Expected<std::uint32_t> unicodeEscape() {
        auto unit = hexUnit();
        if (!unit)
            return unit;
        if (*unit >= 0xDC00 && *unit <= 0xDFFF)
            return fail("a text holds half of a surrogate pair");
        if (*unit < 0xD800 || *unit > 0xDBFF) {
            if (*unit == 0)
                return fail("a text holds a zero character");
            return *unit;
        }
        // Near the end the slice is merely shorter and fails the comparison, so no separate length
        // check is needed.
        if (text.substr(at, 2) != "\\U" && text.substr(at, 2) != "\\u")
            return fail("a text holds half of a surrogate pair");
        at += 2;
        auto low = hexUnit();
        if (!low)
            return low;
        if (*low < 0xDC00 || *low > 0xDFFF)
            return fail("a text holds half of a surrogate pair");
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
        // 0x1F600.
        return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    }

    Expected<std::uint32_t> hexUnit() {
        std::uint32_t unit = 0;
        int digits = 0;
        // Stops at four digits or the first other character, so \U00e9a is the character E9
        // followed by the letter a.
        while (digits < 4 && !atEnd()) {
            const int digit = hexDigitValue(current());
            if (digit < 0)
                break;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
            ++digits;
            ++at;
        }
        if (digits == 0)
            return fail("a \\U escape has no hexadecimal digits");
        return unit;
    }

    // Blanks may separate pairs of digits but not split one: <0a 1b> is two bytes, while <0 a>
    // fails. Comments are not accepted inside, and <> gives empty data.
    Expected<PlistValue> data() {
        ++at;
        PlistValue::Data bytes;
        while (true) {
            while (!atEnd() && (current() == ' ' || current() == '\t' || current() == '\n' || current() == '\r'))
                ++at;
            if (atEnd())
                return fail("a data value is not closed");
            if (current() == '>') {
                ++at;
                return PlistValue(std::move(bytes));
            }
            const int high = hexDigitValue(current());
            // The -1 stands in when the text ends after one digit, so the pair is refused without
            // reading past the end.
            const int low = at + 1 < text.size() ? hexDigitValue(text[at + 1]) : -1;
            if (high < 0 || low < 0)
                return fail("a data value holds something other than pairs of hexadecimal digits");
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
            at += 2;
        }
    }

    Expected<PlistValue> array(int depth) {
        ++at;
        PlistValue::Array items;
        while (true) {
            if (!skipBlanks())
                return failure;
            if (atEnd())
                return fail("an array is not closed");
            if (current() == ')') {
                ++at;
                return PlistValue(std::move(items));
            }
            auto item = value(depth + 1);
            if (!item)
                return item;
            items.push_back(std::move(*item));
            if (!skipBlanks())
                return failure;
            if (atEnd())
                return fail("an array is not closed");
            // A comma returns to the top of the loop, where a closing bracket is accepted, so (a,
            // b,) holds two items. In (,) the comma is read as a value and refused. The bracket is
            // left in place for the top of the loop to consume.
            if (current() == ',')
                ++at;
            else if (current() != ')')
                return fail("expected ',' or ')' in an array");
        }
    }

    Expected<PlistValue> dictionary(int depth) {
        ++at;
        PlistValue::Dictionary entries;
        while (true) {
            if (!skipBlanks())
                return failure;
            if (atEnd())
                return fail("a dictionary is not closed");
            if (current() == '}') {
                ++at;
                return PlistValue(std::move(entries));
            }
            // Keys go straight to the string reader, so they may be bare or quoted but not data or
            // containers.
            auto key = string();
            if (!key)
                return key.error();
            if (!skipBlanks())
                return failure;
            if (atEnd() || current() != '=')
                return fail("expected '=' after the key \"" + *key + "\"");
            ++at;
            if (!skipBlanks())
                return failure;
            if (atEnd())
                return fail("the key \"" + *key + "\" has no value");
            auto item = value(depth + 1);
            if (!item)
                return item;
            if (!skipBlanks())
                return failure;
            // The semicolon is required after the last entry too: {a = 1;} is accepted and {a = 1}
            // is not. The key is moved away only after this message can no longer need it.
            if (atEnd() || current() != ';')
                return fail("expected ';' after the value of \"" + *key + "\"");
            ++at;
            // A repeated key keeps its last value.
            entries.insert_or_assign(std::move(*key), std::move(*item));
        }
    }
};

} // namespace

Expected<PlistValue> readOpenStepPropertyList(std::string_view text) {
    // The mark is valid UTF-8 but neither a blank nor a bare character, so left in place it would
    // be refused as an unexpected character.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (!isValidUTF8(text))
        return Error("The old-style property list is not valid UTF-8 text.");
    return Reader(text).document();
}

} // namespace harbex
