#pragma once

#include "Widgets/AIUsage/Core/Providers/AIProviderState.h"

#include <string>

namespace harbex {

// The owner of live provider snapshots. For now its one-line descriptions of
// a provider's state.
class AIProviderHub {
public:
    static std::string describe(const AIProviderState& state);
};

} // namespace harbex
