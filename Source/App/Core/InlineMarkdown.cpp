/*
 * Strips inline Markdown marks with a chain of regular expressions. Escaped characters are swapped
 * for a placeholder before the chain and put back after it, so that no pattern takes them for
 * marks.
 */
#include "App/Core/InlineMarkdown.h"

#include <regex>

namespace harbex {

namespace {

// Characters a backslash may escape in Markdown, kept aside while the marks go.
constexpr char escapedMark = '\x01';

// For \*a\* the result is placeholder, a, placeholder, and escaped holds two stars. A backslash at
// the end or before another character stays in the text.
std::string protectEscapes(const std::string& text, std::string& escaped) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string_view("\\`*_{}[]()#+-.!~").find(text[i + 1]) != std::string_view::npos) {
            escaped += text[i + 1];
            result += escapedMark;
            ++i;
            continue;
        }
        result += text[i];
    }
    return result;
}

std::string restoreEscapes(const std::string& text, const std::string& escaped) {
    std::string result;
    std::size_t next = 0;
    for (char c : text) {
        // The n-th placeholder takes the n-th kept character, so both lists must stay in text
        // order.
        if (c == escapedMark && next < escaped.size())
            result += escaped[next++];
        else
            result += c;
    }
    return result;
}

} // namespace

std::string inlineMarkdownAsPlainText(const std::string& markdown) {
    static const std::regex link(R"(!?\[([^\]]*)\]\([^)]*\))");
    static const std::regex code("`+([^`]*)`+");
    static const std::regex strong(R"((\*\*|__)(\S(?:.*?\S)?)\1)");
    static const std::regex strike(R"(~~(\S(?:.*?\S)?)~~)");
    // Has to run after strong: on **a** it would remove only the outer stars and leave *a*. The
    // opening mark must follow the start, a space or an opening bracket, so snake_case_name keeps
    // its underscores.
    static const std::regex emphasis(R"((^|[\s(\[])([*_])(\S(?:.*?\S)?)\2(?=$|[\s).,;:!?\]]))");
    std::string escaped;
    std::string text = protectEscapes(markdown, escaped);
    text = std::regex_replace(text, link, "$1");
    text = std::regex_replace(text, code, "$1");
    text = std::regex_replace(text, strong, "$2");
    text = std::regex_replace(text, strike, "$1");
    text = std::regex_replace(text, emphasis, "$1$3");
    return restoreEscapes(text, escaped);
}

} // namespace harbex
