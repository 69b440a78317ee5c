#pragma once

#include "Foundation/Date.h"
#include "UI/View.h"

#include <functional>
#include <string>

namespace harbex {

class AIUsageSetupModel;

// The AI-usage setup page: the account access, helper, Claude and ChatGPT
// cards and the results of the last action, with a header and a footer of its
// own when it is not embedded in the setup assistant. A function of the model
// and the store it reads; every button goes to them.
struct AIUsageSetupView {
    static constexpr double minimumWidth = 520, minimumHeight = 480;

    AIUsageSetupModel* model = nullptr;
    bool embedded = false;
    std::function<void()> done;                            // the footer's Done; absent when embedded
    std::function<void(const std::string&)> copy;          // puts text on the pasteboard
    std::function<void(const std::string&)> revealInFiles; // shows a file selected in its folder
    std::function<Date()> now;                             // the main queue's clock unless set

    ui::View body() const;

    ui::View accountAccessCard(Date at) const;
    ui::View helperCard(Date at) const;
    ui::View claudeCard(Date at) const;
    ui::View chatGPTCard(Date at) const;
    ui::View resultsCard() const;
};

} // namespace harbex
