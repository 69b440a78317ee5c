#pragma once

#include "Foundation/Published.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupRules.h"

#include <functional>
#include <memory>
#include <string>

namespace harbex {

class AIUsageStore;

// The AI-usage setup window's state beyond the store's: the results card. Every
// action goes to the store or the hub; the results of the last one to finish
// replace what was shown. Main thread.
class AIUsageSetupModel {
public:
    explicit AIUsageSetupModel(AIUsageStore& store);
    ~AIUsageSetupModel();
    AIUsageSetupModel(const AIUsageSetupModel&) = delete;
    AIUsageSetupModel& operator=(const AIUsageSetupModel&) = delete;

    AIUsageStore& store() { return *store_; }

    Published<AIUsageSetupRules::Results> results;

    // The view was shown: ask everything afresh.
    void appeared();

    void installHelper();
    void repair();
    void removeHelper();
    void setUpClaude();
    // Codex and ChatGPT need no status line: Claude Code's settings stay as they are.
    void setUpChatGPT();
    void test();
    // `copy` gets the redacted text (the window puts it on the pasteboard).
    void copyDiagnostics(std::function<void(const std::string&)> copy);
    void hideResults();

    void perform(AIProviderID provider, AIUsageSetupRules::AccountButton::Action action);

    // What the cards read, from the store, the hub and the files they name.
    AIUsageSetupRules::AccountRow account(AIProviderID provider) const;
    std::string hubDiagnostics(Date now) const;
    std::optional<AIUsageSetupRules::Found> found() const;
    bool consent(AIProviderID provider) const;

private:
    void showSteps(std::string title, std::vector<AIUsageMaintenance::Step> steps);

    AIUsageStore* store_;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
