/*
 * Names providers through switches and parses a stored name by comparing it with each rawValue, so
 * both directions share one spelling.
 */
#include "Usage/ProviderModel/AIProviderID.h"

namespace harbex {

std::string rawValue(AIProviderID provider) {
    switch (provider) {
    case AIProviderID::claude: return "claude";
    case AIProviderID::codex: return "codex";
    case AIProviderID::antigravity: return "antigravity";
    }
    // Reached only by a value outside the enumeration, such as a cast can make.
    return "claude";
}

std::string title(AIProviderID provider) {
    switch (provider) {
    case AIProviderID::claude: return "Claude";
    case AIProviderID::codex: return "Codex";
    case AIProviderID::antigravity: return "Antigravity";
    }
    return "Claude";
}

std::optional<AIProviderID> aiProviderID(std::string_view text) {
    for (AIProviderID provider : allAIProviders) {
        if (rawValue(provider) == text)
            return provider;
    }
    return std::nullopt;
}

} // namespace harbex
