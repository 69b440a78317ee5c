#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// The providers whose live plan usage we ask. Every pass over all providers
// visits them in the order of allAIProviders.
enum class AIProviderID { claude, codex, antigravity };

inline constexpr std::array<AIProviderID, 3> allAIProviders{AIProviderID::claude, AIProviderID::codex,
                                                            AIProviderID::antigravity};

// "claude", "codex", "antigravity": the stored form.
std::string rawValue(AIProviderID provider);
// "Claude", "Codex", "Antigravity".
std::string title(AIProviderID provider);
// Exactly the raw values, case included; anything else is nullopt.
std::optional<AIProviderID> aiProviderID(std::string_view rawValue);

} // namespace harbex
