#pragma once

#include "Foundation/Date.h"
#include "Foundation/Published.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Usage/History/ClaudePrice.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AIUsageStore;

// The advanced AI-usage settings: diagnostics, the status-line integration,
// the command-line link, the data locations and the price table with its
// editor. The file work of the integration and the link runs here, on the main
// thread; the database work on the usage service. Main thread.
class AIUsageAdvancedModel {
public:
    explicit AIUsageAdvancedModel(AIUsageStore& store);
    ~AIUsageAdvancedModel();
    AIUsageAdvancedModel(const AIUsageAdvancedModel&) = delete;
    AIUsageAdvancedModel& operator=(const AIUsageAdvancedModel&) = delete;

    AIUsageStore& store() { return *store_; }

    // Where this copy's programs lie; the bundle's unless a test says otherwise.
    std::function<std::optional<std::string>()> bundledBridge;
    std::function<std::optional<std::string>()> bundledHelper;

    Published<std::optional<std::string>> message;     // the last install or removal of the status line
    Published<std::optional<std::string>> toolMessage; // the last command-line link
    Published<std::vector<std::string>> results;       // under the diagnostics buttons
    Published<bool> coverageExpanded{false};           // "What the Numbers Cover" is open

    // The page was shown.
    void appeared();

    void repair();
    void test();
    void copyDiagnostics(std::function<void(const std::string&)> copy);

    ClaudeIntegration::Status statusLine() const;
    bool installsStatusLine() const { return statusLine() == ClaudeIntegration::Status::notInstalled; }
    void install();
    void uninstall();
    void installCommandLineTool();

    std::string databasePath() const;
    std::string logPath() const;
    std::string linkPath() const;
    std::int64_t storedResponses() const;

    // ---- Prices --------------------------------------------------------------

    Published<std::vector<ClaudePrice>> prices;
    Published<std::optional<std::string>> pricesProblem; // the list is the built-in one, and why

    // The row in the editor sheet: as opened, as edited, and what went wrong.
    struct Editing {
        ClaudePrice opened;
        ClaudePrice draft;
        bool isNew = false;
        std::optional<std::string> error; // a failed save or delete; the sheet stays
        bool busy = false;
        // The rate fields as typed: input, output, cache write (5 min), cache write (1 hour), cache read.
        std::array<std::string, 5> fields;
        bool operator==(const Editing&) const = default;
    };
    Published<std::optional<Editing>> editing;

    void loadPrices(std::function<void()> loaded = {});
    void addPrice();
    void edit(const ClaudePrice& price);
    void updateDraft(ClaudePrice draft);
    // A rate field's text; the rate follows whenever the text is a number.
    void updateField(int index, std::string text);
    static double& rateAt(ClaudePrice& price, int index);
    void cancelEditing();
    void saveEditing();
    void deleteEditing();

    // The prefix with spaces and tabs trimmed from both ends; Save needs one.
    static std::string trimmedPrefix(const std::string& model);
    static bool canSave(const ClaudePrice& draft) { return !trimmedPrefix(draft.model).empty(); }
    // "$3", "$0.3", "$3.75", "$1,250": at most two fraction digits.
    static std::string rate(double dollars);
    // A rate field's text: up to four fraction digits.
    static std::string rateField(double dollars);
    static std::optional<double> parseRate(const std::string& text);

private:
    void finishEditing(std::optional<std::string> error);

    AIUsageStore* store_;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
