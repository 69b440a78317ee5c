#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

class AppLibrary;
class LauncherSettingsStore;

// The launcher's block of settings rows: scroll direction, columns, rows, the
// icon and hovered sizes, spacing, and clearing the new and updated marks.
// The settings window embeds it; every row edits the same keys the launcher
// reads, and reads them through the launcher's live settings. Main thread only.
class LauncherGridRows {
public:
    static constexpr double clearedFor = 1.8; // seconds "Cleared" shows

    LauncherGridRows(AppLibrary& library, std::shared_ptr<LauncherSettingsStore> settings);
    ~LauncherGridRows();

    Published<bool> justCleared{false};
    // Whether the icon and the hovered size are the user's own (their Reset buttons).
    Published<std::pair<bool, bool>> customSizes;

    // `anchored` marks a row that a search result leads to (the settings
    // window's deep links), by the row's id; none leaves the rows as they are.
    ui::View body(const std::function<ui::View(const std::string& id, ui::View row)>& anchored = {});
    void clearMarks();

private:
    void readCustomSizes();

    AppLibrary& library;
    std::shared_ptr<LauncherSettingsStore> settings;
    std::vector<Subscription> storedObservers;
    TaskHandle clearedReset;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
