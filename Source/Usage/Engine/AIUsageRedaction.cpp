#include "Usage/Engine/AIUsageRedaction.h"

#include <regex>

namespace harbex::AIUsageRedaction {

namespace {

using std::regex_constants::ECMAScript;
using std::regex_constants::icase;

// A named secret: the name, what joins it to its value (quotes, ":" or "="),
// an optional scheme word, then the value up to a quote, space or separator.
const std::regex& namedSecret() {
    static const std::regex pattern(
        R"(((?:^|[^A-Za-z0-9_])(?:authorization|proxy-authorization|x-csrf-token|x-xsrf-token|csrf[_-]?token|xsrf[_-]?token|csrf|)"
        R"(access[_-]?token|refresh[_-]?token|id[_-]?token|session[_-]?token|session[_-]?key|api[_-]?key|x-api-key|)"
        R"(client[_-]?secret|secret|password|cookie|set-cookie|token))(["']?\s*[:=]\s*["']?)((?:bearer|basic|token)\s+)?([^"'\s,;&}\]]+))",
        ECMAScript | icase);
    return pattern;
}

const std::regex& bearer() {
    static const std::regex pattern(R"(\b(bearer|basic)\s+(?!\[redacted\])[A-Za-z0-9._~+/=-]{6,})", ECMAScript | icase);
    return pattern;
}

// Key shapes that are secrets wherever they stand: provider API and OAuth keys, JWTs.
const std::regex& bareKey() {
    static const std::regex pattern(
        R"(\b(?:sk-(?:ant-)?[A-Za-z0-9_-]{16,}|eyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]*|ya29\.[A-Za-z0-9_-]{16,}))",
        ECMAScript);
    return pattern;
}

} // namespace

std::string redact(const std::string& text) {
    std::string result = std::regex_replace(text, namedSecret(), std::string("$1$2$3") + mark);
    result = std::regex_replace(result, bearer(), std::string("$1 ") + mark);
    return std::regex_replace(result, bareKey(), mark);
}

} // namespace harbex::AIUsageRedaction
