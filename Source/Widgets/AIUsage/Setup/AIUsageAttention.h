#pragma once

#include "Foundation/Published.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupRules.h"

#include <memory>
#include <optional>

namespace harbex {

class AIUsageStore;

// The attention row's own state: whether a repair it started still runs. A
// repair started elsewhere does not turn its button into a spinner. Main thread.
class AIUsageAttention {
public:
    explicit AIUsageAttention(AIUsageStore& store);
    ~AIUsageAttention();
    AIUsageAttention(const AIUsageAttention&) = delete;
    AIUsageAttention& operator=(const AIUsageAttention&) = delete;

    Published<bool> working{false};

    // What the row shows now; none for a set-up that is fine or not yet known.
    std::optional<AIUsageSetupRules::Attention> shown() const;
    // Repairs through the store; the steps are not shown here.
    void repair();
    AIUsageStore& store() { return *store_; }

private:
    AIUsageStore* store_;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
