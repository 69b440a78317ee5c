#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class AppLibrary;

// The launcher's block of settings rows: scroll direction, columns, rows, the
// icon and hovered sizes, spacing, and clearing the new and updated marks.
// The settings window embeds it; every row edits the same keys the launcher
// reads. Main thread only.
class LauncherGridRows {
public:
    static constexpr double clearedFor = 1.8; // seconds "Cleared" shows

    LauncherGridRows(AppLibrary& library, std::shared_ptr<UserDefaults> defaults);
    ~LauncherGridRows();

    Published<bool> justCleared{false};
    Published<int> revision{0}; // a launcher setting changed

    // `anchored` marks a row that a search result leads to (the settings
    // window's deep links), by the row's id; none leaves the rows as they are.
    ui::View body(const std::function<ui::View(const std::string& id, ui::View row)>& anchored = {});
    void clearMarks();

private:
    AppLibrary& library;
    std::shared_ptr<UserDefaults> defaults;
    Subscription settingsObserver;
    TaskHandle clearedReset;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
