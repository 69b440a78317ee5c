#include "Widgets/AIUsage/Setup/AIUsageAttention.h"

#include "Widgets/AIUsage/Store/AIUsageStore.h"

namespace harbex {

AIUsageAttention::AIUsageAttention(AIUsageStore& store) : store_(&store) {}

AIUsageAttention::~AIUsageAttention() { *alive = false; }

std::optional<AIUsageSetupRules::Attention> AIUsageAttention::shown() const {
    // Read through the published health so that a view showing the row redraws with it.
    (void)store_->helperHealth();
    return AIUsageSetupRules::attention(store_->setupState());
}

void AIUsageAttention::repair() {
    if (working())
        return;
    working = true;
    store_->repair([this, alive = alive](auto) {
        if (*alive)
            working = false;
    });
}

} // namespace harbex
