/*
 * Checks the rules that turn an application's menu entries into a short list of commands: picking
 * entries and giving them roles, dropping duplicates, recognising groups of choices, capping long
 * lists, and splitting commands between a top level and a "more" part. The rules work on plain
 * values, so the tests build entries by hand and compare the titles, strings or numbers that come
 * out. Limits are tried on both sides, so a shifted threshold makes a case fail.
 */
#include "Dock/Window/AppCommandRules.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using Role = AppCommandRules::Role;

// The defaults give an enabled entry with no shortcut and no path. A path holds positions from the
// menu bar down, so {2, 2, 0} is the first child of the entry at {2, 2}.
AppMenuEntry item(std::string title, std::string key = "", int modifiers = 0, std::vector<int> path = {},
                  bool enabled = true) {
    AppMenuEntry e;
    e.title = std::move(title);
    e.key = std::move(key);
    e.modifiers = modifiers;
    e.path = std::move(path);
    e.isEnabled = enabled;
    return e;
}
// An entry with neither title nor key plays the separator.
AppMenuEntry separator(std::vector<int> path = {}) { return item("", "", 0, std::move(path)); }

// Drops the roles and keeps the order, so a test can compare both the selection and its sequence
// in one go.
std::vector<std::string> titles(const std::vector<std::pair<AppMenuEntry, Role>>& commands) {
    std::vector<std::string> result;
    for (const auto& [e, role] : commands)
        result.push_back(e.title);
    return result;
}

TEST(AppCommandRulesTests, CreateCommandsAllowShiftAndOptionButNotControl) {
    std::vector<AppMenuEntry> file{
        item("New Window", "n", 0, {2, 0}),
        item("New Tab", "t", 0, {2, 1}),
        item("New Private Window", "n", AppMenuEntry::shift, {2, 2}),
        item("New Odd Window", "n", AppMenuEntry::control, {2, 3}),
        separator({2, 4}),
        item("Open…", "o", 0, {2, 5}),
        item("Close", "w", 0, {2, 6}),
    };
    // A modifiers value of 0 still means Command plus the key; the field holds only the extra
    // keys. N with Shift therefore passes as a create command, while N with Control is left out
    // along with the separator.
    auto commands = AppCommandRules::commands(file);
    EXPECT_EQ(titles(commands),
              (std::vector<std::string>{"New Window", "New Tab", "New Private Window", "Open…", "Close"}));
}

TEST(AppCommandRulesTests, NewSubmenuCountsAndMenusWithoutCommandNGiveNothing) {
    AppMenuEntry newItem = item("New", "", 0, {2, 0});
    // New has no key of its own here. The N on its child is enough for the menu to count, yet the
    // command that comes out is the parent, New, and not Document.
    newItem.submenu = std::vector<AppMenuEntry>{item("Document", "n", 0, {2, 0, 0})};
    EXPECT_TRUE(AppCommandRules::hasNewCommand({newItem}));
    EXPECT_EQ(titles(AppCommandRules::commands({newItem})), std::vector<std::string>{"New"});
    // Open and Close are not enough by themselves: without a command on N the whole menu yields an
    // empty list.
    EXPECT_TRUE(AppCommandRules::commands({item("Open…", "o"), item("Close", "w")}).empty());
    // An N entry that comes after a separator does not make the menu count.
    EXPECT_FALSE(AppCommandRules::hasNewCommand({separator(), item("New", "n")}));
}

TEST(AppCommandRulesTests, DisabledOpenStillYieldsRecentAndOptionVariantsDoNotCount) {
    AppMenuEntry recent = item("Open Recent", "", 0, {2, 2});
    recent.submenu = std::vector<AppMenuEntry>{item("a.txt", "", 0, {2, 2, 0}), item("b.txt", "", 0, {2, 2, 1}),
                                               separator({2, 2, 2}), item("Clear Menu", "", 0, {2, 2, 3})};
    std::vector<AppMenuEntry> file{item("New", "n", 0, {2, 0}), item("Open…", "o", 0, {2, 1}, false), recent,
                                   item("Close All", "w", AppMenuEntry::option, {2, 3}),
                                   item("Close", "w", 0, {2, 4}, false)};
    // Open… and Close are disabled and Close All needs Option, so two of the five entries remain.
    // Open Recent does not depend on Open… being enabled.
    auto commands = AppCommandRules::commands(file);
    ASSERT_EQ(titles(commands), (std::vector<std::string>{"New", "Open Recent"}));
    EXPECT_EQ(commands[1].second, Role::recent);
    // Four children become two: the file names stay, while the separator and the Clear Menu entry
    // after it go.
    EXPECT_EQ(commands[1].first.submenu->size(), 2u);
}

TEST(AppCommandRulesTests, DuplicatesByShortcutOrPath) {
    std::vector<std::pair<AppMenuEntry, Role>> list{{item("A", "n", 0, {2, 0}), Role::create},
                                                    {item("B", "n", 0, {2, 1}), Role::create},
                                                    {item("C", "", 0, {2, 2}), Role::create},
                                                    {item("D", "", 0, {2, 3}), Role::create},
                                                    {item("E", "", 0, {2, 3}), Role::create}};
    // The first of two equals is kept. B goes because it repeats A's shortcut, although its path
    // differs. C, D and E have no shortcut and are told apart by path, so only E goes, sharing {2,
    // 3} with D. If empty shortcuts counted as equal, D would be lost as well.
    EXPECT_EQ(titles(AppCommandRules::deduplicated(list)), (std::vector<std::string>{"A", "C", "D"}));
}

TEST(AppCommandRulesTests, ChoicesNeedOneCheckedPlainEntryAndAtMostTwelve) {
    // Checks the first `checked` entries and, when asked, puts a key on entry 0, so group(3, 1,
    // true) has its shortcut on the checked entry.
    auto group = [](int count, int checked, bool withKey) {
        std::vector<AppMenuEntry> entries;
        for (int i = 0; i < count; ++i) {
            auto e = item("Choice " + std::to_string(i), withKey && i == 0 ? "k" : "");
            e.isChecked = i < checked;
            entries.push_back(e);
        }
        return entries;
    };
    EXPECT_TRUE(AppCommandRules::choices(group(3, 1, false)));
    EXPECT_TRUE(AppCommandRules::choices(group(12, 1, false)));
    // Twelve entries still make a group and thirteen do not. The cases after this one keep the
    // size at three, so there the number of checked entries or the shortcut alone decides.
    EXPECT_FALSE(AppCommandRules::choices(group(13, 1, false)));
    EXPECT_FALSE(AppCommandRules::choices(group(3, 0, false)));
    EXPECT_FALSE(AppCommandRules::choices(group(3, 2, false)));
    EXPECT_FALSE(AppCommandRules::choices(group(3, 1, true)));
}

TEST(AppCommandRulesTests, CappedShowsOneSurplusItemAndTrimsSeparators) {
    auto numbers = [](int n) {
        std::vector<int> v;
        for (int i = 1; i <= n; ++i)
            v.push_back(i);
        return v;
    };
    auto isSeparator = [](int v) { return v == 0; };
    // With a limit of 12, thirteen items are shown whole, since a "more" entry would take the very
    // row it saves. From fourteen on the limit holds: 12 are shown and 13 and 14 move to more.
    auto thirteen = AppCommandRules::capped(numbers(13), isSeparator, 12);
    EXPECT_EQ(thirteen.shown.size(), 13u);
    EXPECT_FALSE(thirteen.more);
    auto fourteen = AppCommandRules::capped(numbers(14), isSeparator, 12);
    EXPECT_EQ(fourteen.shown.size(), 12u);
    ASSERT_TRUE(fourteen.more);
    EXPECT_EQ(*fourteen.more, (std::vector<int>{13, 14}));
    // Zeros act as separators here. The ones at both ends are trimmed, and the one between 1 and 2
    // stays because it still divides something.
    EXPECT_EQ(AppCommandRules::capped(std::vector<int>{0, 1, 0, 2, 0}, isSeparator, 12).shown,
              (std::vector<int>{1, 0, 2}));
}

TEST(AppCommandRulesTests, ArrangeMovesEverythingButCreatesPastTheLimit) {
    using P = std::pair<std::string, Role>;
    std::vector<P> five{
        {"n1", Role::create}, {"n2", Role::create}, {"o", Role::open}, {"r", Role::recent}, {"c", Role::close}};
    EXPECT_EQ(AppCommandRules::arrange(five, 5).top.size(), 5u);
    std::vector<P> six{{"n1", Role::create}, {"n2", Role::create}, {"n3", Role::create},
                       {"o", Role::open},    {"r", Role::recent},  {"c", Role::close}};
    // Six commands exceed the limit of five, so everything that is not a create moves to more. The
    // top is not filled up again: it holds three although five would fit.
    auto arranged = AppCommandRules::arrange(six, 5);
    EXPECT_EQ(arranged.top, (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_EQ(arranged.more, (std::vector<std::string>{"o", "r", "c"}));
    std::vector<P> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back({"n" + std::to_string(i), Role::create});
    // With creates alone the limit cuts the list itself: the first five stay and n6 and n7 follow
    // in more, in their original order.
    auto creates = AppCommandRules::arrange(seven, 5);
    EXPECT_EQ(creates.top.size(), 5u);
    EXPECT_EQ(creates.more, (std::vector<std::string>{"n6", "n7"}));
}

} // namespace
} // namespace harbex
