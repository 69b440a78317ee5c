/*
 * Follows an application's menu commands from its menu bar to a list of menu items.
 * AccessibilityMenuProvider reads a simulated menu bar into AppCommand values, AppCommandsCenter
 * caches them and hands them out, and AppCommandsMenuRenderer places them among existing items.
 * Most of the center's tests use GatedProvider in place of the real reader, so that they decide
 * when a read ends. The center delivers through the fixture's clock, so a test runs the clock
 * before it looks at a late result or at the cache.
 */
#include "Dock/Window/AccessibilityMenuProvider.h"
#include "Dock/Window/AppCommandsCenter.h"
#include "WindowTestWorld.h"

#include <condition_variable>
#include <gtest/gtest.h>

namespace harbex::testing {
namespace appcommandscentertests {

SimulatedMenuItem entry(std::string title, std::string key = "", int modifiers = 0) {
    SimulatedMenuItem item;
    item.title = std::move(title);
    item.key = std::move(key);
    item.modifiers = modifiers;
    return item;
}

// The position of each menu matters: File is at index 2 and Theme at 4, and the id of the choices
// is built from that index. Entries with an empty title act as separators, and Odd is there to be
// left out by the rules.
std::vector<SimulatedMenu> editorMenus() {
    SimulatedMenuItem recent = entry("Open Recent");
    recent.submenu =
        std::vector<SimulatedMenuItem>{entry("notes.txt"), entry("todo.md"), entry(""), entry("Clear Menu")};
    SimulatedMenuItem light = entry("Light");
    light.checked = true;
    return {
        {"Apple", {entry("About")}},
        {"Editor", {entry("Settings…", ",")}},
        {"File",
         {entry("New Window", "N"), entry("New Tab", "T"), entry("New Private Window", "N", 1), entry("Odd", "N", 4),
          entry(""), entry("Open…", "O"), recent, entry("Close", "W")}},
        {"Edit", {entry("Undo", "Z")}},
        {"Theme", {light, entry("Dark"), entry("Sepia")}},
        {"Window", {entry("Minimize", "M")}},
        {"Help", {entry("Search")}},
    };
}

// A provider whose reads wait while the gate is closed.
class GatedProvider final : public AppCommandProvider {
public:
    // Blocks the calling thread while the gate is closed, so a held read must run off the test's
    // own thread, or the test could never reach release().
    std::vector<AppCommand> commands(pid_t) override {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and also a gate that was opened before the reader
        // got here, when no notification would follow.
        opened.wait(lock, [&] { return open; });
        return answer;
    }
    bool perform(const AXElement&, pid_t) override { return false; }
    // Call it before the menu() whose read it should catch. The answer is taken when the reader
    // wakes, not when it starts waiting, so a second hold() also changes what a waiting read
    // returns. Followed at once by release(), it just sets the answer.
    void hold(std::vector<AppCommand> next) {
        std::lock_guard lock(mutex);
        open = false;
        answer = std::move(next);
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notified after the lock is gone, so a woken reader can take the mutex straight away.
        opened.notify_all();
    }
    ~GatedProvider() override { release(); }

private:
    std::mutex mutex;
    std::condition_variable opened;
    std::vector<AppCommand> answer;
    bool open = true;
};

AppCommand command(std::string title, AppCommandRules::Role role = AppCommandRules::Role::create) {
    AppCommand c;
    // The id is copied before the title is moved on the next line; the other way round it would
    // read a moved-from string.
    c.id = title;
    c.title = std::move(title);
    c.role = role;
    return c;
}

class AppCommandsCenterTests : public WindowWorldFixture {
protected:
    void SetUp() override {
        WindowWorldFixture::SetUp();
        // Turned on for each test because with this setting off menu() gives nothing, which would
        // hide what the others look for.
        defaults->set(DockSettings::appCommands.name, true);
    }
};

TEST_F(AppCommandsCenterTests, ReaderFindsTheFileMenuAndTheChoices) {
    auto app = launch("Editor");
    server.setMenuBar(app->processIdentifier(), editorMenus());
    auto commands = AccessibilityMenuProvider().commands(app->processIdentifier());
    std::vector<std::string> titles;
    for (const auto& c : commands)
        titles.push_back(c.title);
    // Two of the seven menus contribute: File gives its commands and Theme its choices, which come
    // last under the menu's own title. The blank entry and Odd are missing.
    EXPECT_EQ(titles, (std::vector<std::string>{"New Window", "New Tab", "New Private Window", "Open…", "Open Recent",
                                                "Close", "Theme"}));
    EXPECT_EQ(commands[2].shortcut, std::optional<std::string>("⇧⌘N"));
    // A command with a shortcut uses the shortcut text as its id; the choices have none and use
    // their menu's index instead.
    EXPECT_EQ(commands[2].id, "⇧⌘N");
    // Of the four entries in Open Recent the two file names remain; the blank one and Clear Menu
    // are dropped.
    EXPECT_EQ(commands[4].children.size(), 2u);
    EXPECT_EQ(commands[6].id, "choices|4");
    EXPECT_EQ(commands[6].children.size(), 3u);
    EXPECT_TRUE(commands[6].children[0].isChecked);

    // Six commands: only the creates stay on top; the choices always do.
    auto menu = AppCommandsCenter::arranged(commands);
    // Three creates plus Theme make four on top, which leaves Open…, Open Recent and Close for
    // more.
    ASSERT_EQ(menu.top.size(), 4u);
    EXPECT_EQ(menu.top[3].title, "Theme");
    EXPECT_EQ(menu.more.size(), 3u);
}

TEST_F(AppCommandsCenterTests, PressingAnItemPressesTheAppsOwnMenu) {
    auto app = launch("Presser");
    server.setMenuBar(app->processIdentifier(), editorMenus());
    auto commands = AccessibilityMenuProvider().commands(app->processIdentifier());
    AccessibilityMenuProvider provider;
    // The target was read by another provider object, so pressing it must not depend on anything
    // the reading object remembers.
    ASSERT_TRUE(provider.perform(*commands[0].target, app->processIdentifier()));
    EXPECT_EQ(server.pressedMenuItems(), std::vector<std::string>{"File/New Window"});
}

TEST_F(AppCommandsCenterTests, OffOrUntrustedGivesNothing) {
    auto app = launch("Off");
    auto provider = std::make_shared<GatedProvider>();
    // With the gate open a read could not hang, so an empty result comes from the setting or the
    // permission.
    provider->release();
    AppCommandsCenter center(provider);
    defaults->set(DockSettings::appCommands.name, false);
    EXPECT_FALSE(center.menu(app, {}));
    // The setting has to be on again before the permission is denied, or the second check would
    // pass for the first one's reason.
    defaults->set(DockSettings::appCommands.name, true);
    SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::denied);
    EXPECT_FALSE(center.menu(app, {}));
}

// Separators become "-", so the comparisons cover the layout as well as the titles.
std::vector<std::string> titles(const std::vector<ui::MenuItem>& menu) {
    std::vector<std::string> result;
    for (const auto& item : menu)
        result.push_back(item.isSeparator ? "-" : item.title);
    return result;
}

TEST_F(AppCommandsCenterTests, SlowReadUpdatesTheOpenMenuInPlaceWithoutDuplicates) {
    auto app = launch("Slow");
    auto provider = std::make_shared<GatedProvider>();
    provider->hold({command("Old Window"), command("Old Tab")});
    provider->release();
    AppCommandsCenter center(provider);
    // The gate is open, so this first read arrives in time to be returned directly, and it also
    // fills the cache the next call relies on.
    ASSERT_TRUE(center.menu(app, {}));
    clock.runDue();
    // Ages the cached commands, so the next menu() starts a fresh read as well as showing them.
    clock.advance(10);

    provider->hold({command("New Window"), command("New Tab"), command("New Doc")});
    std::vector<ui::MenuItem> menu{{"Window One"}, ui::MenuItem::separator(), {"Options"}, {"Quit"}};
    // The section remembers where the commands were put. Both inserts must share it, or the second
    // would add its items beside the first ones instead of replacing them.
    AppCommandsMenuRenderer::Section section;
    int lateCalls = 0;
    auto shown = center.menu(app, [&](const AppCommandsMenu& fresh) {
        ++lateCalls;
        AppCommandsMenuRenderer::insert(fresh, menu, section, 2, app);
    });
    // The read of 10 s ago shows at once…
    ASSERT_TRUE(shown);
    // Index 2 is just behind the existing separator. The insert adds a separator of its own after
    // the commands to set them off from Options.
    AppCommandsMenuRenderer::insert(*shown, menu, section, 2, app);
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Window One", "-", "Old Window", "Old Tab", "-", "Options", "Quit"}));
    // …and the fresh one replaces it in place.
    provider->release();
    ASSERT_TRUE(clock.runUntil([&] { return lateCalls == 1; }));
    // Two commands gave way to three, so the replacement also has to shift Options and Quit rather
    // than overwrite them.
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Window One", "-", "New Window", "New Tab", "New Doc", "-",
                                                      "Options", "Quit"}));
}

TEST_F(AppCommandsCenterTests, SlowReadWithoutCacheShowsNothingThenArrives) {
    auto app = launch("Slower");
    auto provider = std::make_shared<GatedProvider>();
    std::vector<AppCommand> six;
    for (auto title : {"N1", "N2", "N3"})
        six.push_back(command(title));
    six.push_back(command("Open", AppCommandRules::Role::open));
    six.push_back(command("Recent", AppCommandRules::Role::recent));
    six.push_back(command("Close", AppCommandRules::Role::close));
    provider->hold(six);
    AppCommandsCenter center(provider);
    std::optional<AppCommandsMenu> late;
    // menu() comes back empty while the read is still blocked, so it does not wait for the
    // provider to finish.
    EXPECT_FALSE(center.menu(app, [&](const AppCommandsMenu& m) { late = m; }));
    provider->release();
    ASSERT_TRUE(clock.runUntil([&] { return late.has_value(); }));
    std::vector<ui::MenuItem> menu{{"Quit"}};
    AppCommandsMenuRenderer::Section section;
    AppCommandsMenuRenderer::insert(*late, menu, section, 0, app);
    // The three creates stay at the top level; the other three go into the App Commands submenu,
    // checked below.
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"N1", "N2", "N3", "App Commands", "-", "Quit"}));
    EXPECT_EQ(titles(menu[3].submenu), (std::vector<std::string>{"Open", "Recent", "Close"}));
}

TEST_F(AppCommandsCenterTests, LongSubmenusFoldIntoMore) {
    auto app = launch("Long");
    AppCommand recent = command("Open Recent", AppCommandRules::Role::recent);
    for (int i = 0; i < 20; ++i)
        recent.children.push_back(command("doc" + std::to_string(i)));
    auto items = AppCommandsMenuRenderer::submenu({recent}, app);
    ASSERT_EQ(items.size(), 1u);
    // Twenty children exceed the cap: 12 are shown, a More entry makes 13 rows, and the remaining
    // 8 sit inside it.
    EXPECT_EQ(items[0].submenu.size(), 13u);
    EXPECT_EQ(items[0].submenu.back().title, "More");
    EXPECT_EQ(items[0].submenu.back().submenu.size(), 8u);
}

TEST_F(AppCommandsCenterTests, QuittingDropsTheCachedCommands) {
    auto app = launch("Quitter");
    auto provider = std::make_shared<GatedProvider>();
    provider->hold({command("A")});
    provider->release();
    AppCommandsCenter center(provider);
    // Called only to fill the cache, so the result is not looked at.
    center.menu(app, {});
    clock.runDue();
    // Without this check the test would also pass if nothing had ever been cached.
    ASSERT_TRUE(center.hasCached(app->processIdentifier()));
    Workspace::shared().terminate(app);
    clock.runDue();
    EXPECT_FALSE(center.hasCached(app->processIdentifier()));
}

TEST_F(AppCommandsCenterTests, AReadThatEndsAfterTheAppQuitCachesNothing) {
    auto app = launch("Leaver");
    auto provider = std::make_shared<GatedProvider>();
    provider->hold({command("A")});
    AppCommandsCenter center(provider);
    int lateCalls = 0;
    EXPECT_FALSE(center.menu(app, [&](const AppCommandsMenu&) { ++lateCalls; }));
    // The application quits while its read is blocked, and runDue() lets the center handle that
    // before the gate opens. The read thus ends for an application already gone.
    Workspace::shared().terminate(app);
    clock.runDue();
    provider->release();
    // The late callback still runs once. Waiting for it proves the read has ended, so the empty
    // cache below is not just a check made too early.
    ASSERT_TRUE(clock.runUntil([&] { return lateCalls == 1; }));
    EXPECT_FALSE(center.hasCached(app->processIdentifier()));
}

} // namespace appcommandscentertests
} // namespace harbex::testing
