#pragma once

#include <string>

namespace harbex {

// Takes secrets out of text that leaves the feature's hands: the AI-usage log
// and the diagnostics the user copies. Login tokens, CSRF tokens,
// Authorization values, API keys and cookies become "[redacted]"; the rest of
// the text is kept as it was.
namespace AIUsageRedaction {

inline constexpr const char* mark = "[redacted]";

std::string redact(const std::string& text);

} // namespace AIUsageRedaction

} // namespace harbex
