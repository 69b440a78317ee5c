/*
 * Checks FloatingWindowRules::liftedLevel, which takes the window that becomes key and the facts
 * of the other windows. It answers with a new level, or with nullopt when the level stays. The
 * facts are plain values built by one helper, so no real window is needed. The first test covers
 * how the other windows decide the result, the second which key windows are exempt while others
 * float above them.
 */
#include "Settings/Window/FloatingWindowRules.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using Role = FloatingWindowFacts::Role;

constexpr int settingsOnTop = 22; // the dock's level + 2
constexpr int abovePopups = 23;

// The class defaults to a plain message box, so role, level and visibility decide the result
// unless a test sets another class, such as QMenu.
FloatingWindowFacts window(Role role, int level, bool visible = true) {
    FloatingWindowFacts facts;
    facts.role = role;
    facts.level = level;
    facts.visible = visible;
    facts.className = "QMessageBox";
    return facts;
}

TEST(FloatingWindowRules, AKeyWindowRisesOneLevelAboveTheHighestVisibleFloatingWindow) {
    const FloatingWindowFacts alert = window(Role::ordinary, 0);
    struct Case {
        const char* name;
        std::vector<FloatingWindowFacts> others;
        std::optional<int> lifted;
    };
    // The answer is the highest counted level plus one: a popup at 21 and settings at 23 give 24.
    // An ordinary window at 50 lifts nothing, and settings at 0 do not count as floating, although
    // the alert shares that level.
    const std::vector<Case> cases{
        {"settings on top", {window(Role::settings, settingsOnTop)}, settingsOnTop + 1},
        {"settings above a popup, beside the popup",
         {window(Role::widgetPopup, 21), window(Role::settings, abovePopups)},
         abovePopups + 1},
        {"a widget popup alone", {window(Role::widgetPopup, 21)}, 22},
        {"the setup assistant floating", {window(Role::setupAssistant, 3)}, 4},
        {"settings not on top", {window(Role::settings, 0)}, std::nullopt},
        {"settings on top but hidden", {window(Role::settings, settingsOnTop, false)}, std::nullopt},
        {"only windows that do not count",
         {window(Role::dockPanel, 20), window(Role::follower, settingsOnTop), window(Role::ordinary, 50)},
         std::nullopt},
        {"nothing else", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatingWindowRules::liftedLevel(alert, c.others), c.lifted) << c.name;

    // Already higher: stays; at the same level: one above.
    EXPECT_EQ(FloatingWindowRules::liftedLevel(window(Role::ordinary, 30), {window(Role::settings, settingsOnTop)}),
              std::nullopt);
    EXPECT_EQ(FloatingWindowRules::liftedLevel(window(Role::ordinary, settingsOnTop),
                                               {window(Role::settings, settingsOnTop)}),
              settingsOnTop + 1);
}

TEST(FloatingWindowRules, TheAppsOwnFloatingWindowsSheetsChildrenMenusAndPopoversKeepTheirLevel) {
    // The highest level here is 23, so a window without an exemption would get 24. A nullopt below
    // therefore shows the exemption itself, not a lack of floating windows.
    const std::vector<FloatingWindowFacts> floating{window(Role::settings, abovePopups), window(Role::widgetPopup, 21)};
    auto sheet = window(Role::ordinary, 0);
    sheet.isSheet = true;
    auto child = window(Role::ordinary, 0);
    child.isChild = true;
    auto menu = window(Role::ordinary, 0);
    menu.className = "QMenu";
    auto popover = window(Role::ordinary, 0);
    popover.className = "HarbexPopoverPanel";
    for (const auto& keeps :
         {window(Role::settings, settingsOnTop), window(Role::widgetPopup, 21), window(Role::dockPanel, 20),
          window(Role::follower, 0), window(Role::setupAssistant, 3), sheet, child, menu, popover})
        EXPECT_EQ(FloatingWindowRules::liftedLevel(keeps, floating), std::nullopt)
            << keeps.className << int(keeps.role);

    // The setup assistant below the normal level is an ordinary window again.
    EXPECT_EQ(FloatingWindowRules::liftedLevel(window(Role::setupAssistant, 0), floating), abovePopups + 1);
}

} // namespace
} // namespace harbex
