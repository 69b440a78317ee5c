/*
 * Covers where badges come from: the tiles of a simulated macOS Dock read through Accessibility,
 * and launcher entries that desktop apps announce over D-Bus. A read hands its walk off and
 * publishes the result later on the main thread, so tests wait for the reading to finish before
 * they look at the labels. Labels are published only when they change, which the tests count with
 * an observer. Windows that ask for attention are tracked apart from the labels and do not depend
 * on the badges setting.
 */
#include "Dock/System/DockBadges.h"
#include "DockSystemTestSupport.h"
#include "Platform/DesktopApps.h"
#include "Platform/Permissions.h"
#include "Platform/URLComponents.h"
#include "Platform/WindowServer.h"
#include "Support/PrivateBus.h"

#include <filesystem>
#include <systemd/sd-bus.h>

using namespace harbex;
using namespace harbex::testing;

class DockBadgesTests : public DockSystemFixture {
protected:
    // Held by pointer so that TearDown can destroy it while the workspace it was given still
    // exists.
    std::unique_ptr<DockBadges> badges;
    std::string mail, chat, linkToChat;

    void SetUp() override {
        DockSystemFixture::SetUp();
        mail = makeApp("Mail");
        chat = makeApp("Chat");
        linkToChat = home + "/Chat Link.app";
        // Gives one app two paths, which the test of path keys needs.
        std::filesystem::create_symlink(chat, linkToChat);
        defaults->set("showBadges", true);
        SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::allowed);
        // The order counts: Mail appears in both lists, with 3 first and 4 later. The other tiles
        // cover a link, an empty label and a missing URL, and the second list has no frame.
        SimulatedWorld::shared().setDockElements({
            DockListElement{"AXList",
                            Rect(0, 0, 300, 70),
                            {
                                DockTileElement{URLText::fileURL(mail, true), "3"},
                                DockTileElement{URLText::fileURL(linkToChat, true), "99+"},
                                DockTileElement{URLText::fileURL(makeApp("Quiet"), true), ""},
                                DockTileElement{std::nullopt, "7"},
                            }},
            DockListElement{"AXList", std::nullopt, {DockTileElement{URLText::fileURL(mail, true), "4"}}},
        });
        // Created last, once the setting, the permission and the tiles are in place.
        badges = std::make_unique<DockBadges>(workspace.get());
    }
    void TearDown() override {
        badges.reset();
        DockSystemFixture::TearDown();
    }

    // One tick and the walk it hands off, back on the main thread.
    void tick() {
        badges->read();
        // The labels may still be the old ones until the walk has returned. A failed assertion
        // leaves only this helper, not the test.
        ASSERT_TRUE(clock.runUntil([&] { return !badges->isReading(); }));
    }
};

TEST_F(DockBadgesTests, BadgesAreKeyedByTheStandardizedAndTheResolvedPath) {
    tick();
    const std::map<std::string, std::string> expected{
        {mail, "4"}, // the later tile with the same path wins
        {linkToChat, "99+"},
        {chat, "99+"},
    };
    // The link's tile yields two keys, its own path and the app it points to, so the app's badge
    // is found by either one.
    EXPECT_EQ(badges->labels.get(), expected) << "empty labels and tiles without a URL give nothing";
    EXPECT_EQ(badges->label(chat), "99+");
    // Lookups compare the path as given, so callers must pass it without a trailing slash.
    EXPECT_EQ(badges->label(chat + "/"), std::nullopt) << "no normalisation on lookup";
}

// Each case takes away one condition, checks that the labels empty, and gives it back before the
// next case. The Dock case ends the simulated process and stores its replacement in the fixture's
// member.
TEST_F(DockBadgesTests, TheBadgesEmptyWithoutTheSettingThePermissionOrTheDock) {
    struct Case {
        const char* name;
        std::function<void()> take;
        std::function<void()> giveBack;
    };
    std::vector<Case> cases{
        {"showBadges off", [&] { defaults->set("showBadges", false); }, [&] { defaults->set("showBadges", true); }},
        {"no Accessibility",
         [&] { SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::denied); },
         [&] { SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::allowed); }},
        {"the Dock restarting",
         [&] {
             workspace->forceTerminate(dock);
             clock.runDue();
         },
         [&] {
             dock = workspace->addSimulatedApplication(resolved("/System/Library/CoreServices/Dock.app"));
             clock.runDue();
         }},
    };
    for (const auto& c : cases) {
        tick();
        // Guards the case: if the labels were empty already, emptying them would prove nothing.
        ASSERT_FALSE(badges->labels.get().empty()) << c.name;
        int published = 0;
        // Observing starts after the labels are filled, so the count covers only what follows the
        // loss.
        auto observer = badges->labels.observeDidChange([&](const auto&) { ++published; });
        c.take();
        tick();
        EXPECT_TRUE(badges->labels.get().empty()) << c.name;
        // A second read in the same state must find the labels already empty and stay silent.
        tick();
        EXPECT_EQ(published, 1) << c.name << ": emptied once, not on every tick";
        c.giveBack();
        tick();
        EXPECT_EQ(badges->label(mail), "4") << c.name << ": back at the next tick";
    }
}

TEST_F(DockBadgesTests, UnchangedBadgesPublishNothingAndTheTimerTicksEveryTwoSeconds) {
    int published = 0;
    auto observer = badges->labels.observeDidChange([&](const auto&) { ++published; });
    badges->start();
    ASSERT_TRUE(clock.runUntil([&] { return !badges->isReading(); }));
    // Starting reads at once, without waiting for the first interval.
    EXPECT_EQ(published, 1);
    badges->start(); // a second start does nothing
    for (int i = 0; i < 3; ++i) {
        clock.advance(2);
        ASSERT_TRUE(clock.runUntil([&] { return !badges->isReading(); }));
    }
    // Three more reads found the same labels, so the count has not moved.
    EXPECT_EQ(published, 1);

    auto elements = SimulatedWorld::shared().dockElements();
    // Changes Mail in the second list, because that tile wins over the one in the first.
    elements[1].tiles[0].statusLabel = "5";
    SimulatedWorld::shared().setDockElements(elements);
    // Stops just short of the two seconds since the last tick, so the old label must still be
    // there; the next 0.1 completes the interval.
    clock.advance(1.9);
    EXPECT_EQ(badges->label(mail), "4");
    clock.advance(0.1);
    ASSERT_TRUE(clock.runUntil([&] { return badges->label(mail) == "5"; }));
    EXPECT_EQ(published, 2);
}

TEST_F(DockBadgesTests, TheBadgeIsSizedByTheIconAndCountsOnlyNumbers) {
    // The size is 0.3 of the icon: 76 × 0.3 = 22.8. For 20 that would be 6, so the minimum of 12
    // applies.
    EXPECT_DOUBLE_EQ(DockBadges::badgeSize(76), 22.8);
    EXPECT_DOUBLE_EQ(DockBadges::badgeSize(20), 12);
    EXPECT_EQ(DockBadges::numericValue("4"), 4);
    // Text that is not wholly a number counts as 0; the leading 99 is not used.
    EXPECT_EQ(DockBadges::numericValue("99+"), 0);
    EXPECT_EQ(DockBadges::numericValue("•"), 0);
}

TEST_F(DockBadgesTests, DesktopAppsBadgesAreKeyedByTheirEntrysPath) {
    const std::string data = home + "/data";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
    // Points to a folder that is never created, so apps installed on the machine cannot get into
    // the result.
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", home + "/none"};
    EXPECT_TRUE(FileSystem::createDirectories(data + "/applications"));
    for (const char* name : {"mail", "chat", "player"}) {
        EXPECT_TRUE(FileSystem::writeAtomically(data + "/applications/" + name + ".desktop",
                                                std::string("[Desktop Entry]\nType=Application\nName=") + name +
                                                    "\nExec=true\n"));
    }
    // The shared list is dropped after the files and variables are set, so the next lookup reads
    // these three entries.
    DesktopApps::forgetShared();

    std::map<std::string, LauncherEntryState> entries;
    entries["mail.desktop"] = {12, true};
    entries["chat.desktop"] = {4, false};                         // a count the app keeps hidden
    entries["player.desktop"] = {std::nullopt, false, 0.5, true}; // progress alone
    entries["gone.desktop"] = {3, true};                          // no such app
    // The hidden count gives this app no badge, yet its call for attention must still come
    // through.
    entries["chat.desktop"].urgent = true;
    entries["gone.desktop"].urgent = true;
    // An entry counts only if its id leads to a desktop file, and the result is keyed by that
    // file's path; the id without a file is dropped from the badges and from the attention set.
    const auto found = DockBadges::desktopBadges(entries);
    EXPECT_EQ(found, (std::map<std::string, std::string>{{data + "/applications/mail.desktop", "12"}}))
        << "progress shows as a bar, not as a percentage badge";
    EXPECT_EQ(DockBadges::desktopProgress(entries),
              (std::map<std::string, double>{{data + "/applications/player.desktop", 0.5}}));
    EXPECT_EQ(DockBadges::desktopAttention(entries), (std::set<std::string>{data + "/applications/chat.desktop"}));
    DesktopApps::forgetShared();
}

TEST_F(DockBadgesTests, AnAppWhoseWindowAsksForAttentionIsMarkedWhateverTheBadgesSetting) {
    auto app = workspace->addSimulatedApplication(chat);
    clock.advance(0.1);
    SimulatedWindow window;
    // The process id links the window to the app, whose path is then the key for its attention.
    window.pid = app->processIdentifier();
    window.title = "Call";
    const auto id = WindowServer::shared().add(window);
    tick();
    EXPECT_FALSE(badges->asksForAttention(chat));

    WindowServer::shared().update(id, [](SimulatedWindow& w) { w.demandsAttention = true; });
    tick();
    EXPECT_TRUE(badges->asksForAttention(chat));
    // Turning the setting off empties the labels at the next read but must leave the attention
    // mark.
    defaults->set("showBadges", false);
    tick();
    EXPECT_TRUE(badges->asksForAttention(chat)) << "attention is no badge";
    EXPECT_TRUE(badges->labels.get().empty());

    WindowServer::shared().update(id, [](SimulatedWindow& w) { w.demandsAttention = false; });
    tick();
    EXPECT_FALSE(badges->asksForAttention(chat));
    // The window server is shared, so the window would otherwise still be there for later tests.
    WindowServer::shared().remove(id);
}

TEST_F(DockBadgesTests, OnADesktopTheBadgesAreReadOnTheirNoticesAndNothingWaitsMeanwhile) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    const std::string data = home + "/data";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", home + "/none"};
    ASSERT_TRUE(FileSystem::createDirectories(data + "/applications"));
    const std::string editor = data + "/applications/editor.desktop";
    ASSERT_TRUE(FileSystem::writeAtomically(editor, "[Desktop Entry]\nType=Application\nName=Editor\nExec=true\n"));
    DesktopApps::forgetShared();
    // Listening has to begin before the app emits, since D-Bus does not keep signals for listeners
    // that join later.
    ASSERT_TRUE(LauncherEntries::shared().start(bus.address));

    badges->start();
    clock.runDue();
    // The simulated Dock's tiles from SetUp are not used here: no app has announced a count yet.
    EXPECT_TRUE(badges->labels.get().empty());
    EXPECT_EQ(MainQueue::shared().nextDueDate(), std::nullopt) << "nothing looks again while nothing changes";

    sd_bus* app = nullptr;
    ASSERT_GE(sd_bus_new(&app), 0);
    // The address and the bus-client flag must be set before the connection starts. The flag makes
    // it greet the bus daemon, which a message bus requires of its clients.
    sd_bus_set_address(app, bus.address.c_str());
    sd_bus_set_bus_client(app, 1);
    ASSERT_GE(sd_bus_start(app), 0);
    // The signature stands for a string followed by a map from names to variants. The 2 is the
    // number of pairs, each given as key, type and value. The count has type x, so it must be
    // passed as a 64-bit integer, because the variadic call reads that many bytes.
    ASSERT_GE(sd_bus_emit_signal(app, "/org/example/Editor", "com.canonical.Unity.LauncherEntry", "Update", "sa{sv}",
                                 "application://editor.desktop", 2, "count", "x", std::int64_t(3), "count-visible", "b",
                                 1),
              0);
    // No loop runs this connection, so the queued signal has to be pushed out by hand.
    sd_bus_flush(app);
    // Virtual time stands still: only the notices read the badges.
    EXPECT_TRUE(clock.runUntil([&] { return badges->label(editor) == "3"; }));

    // The setting, turned off and on again.
    defaults->set("showBadges", false);
    EXPECT_TRUE(clock.runUntil([&] { return badges->labels.get().empty(); }));
    defaults->set("showBadges", true);
    // The app sends nothing again, so the count of 3 must have been kept while the setting was
    // off.
    EXPECT_TRUE(clock.runUntil([&] { return badges->label(editor) == "3"; }));

    // A window's call for attention, told by the window server.
    auto chatApp = workspace->addSimulatedApplication(chat);
    clock.runDue();
    SimulatedWindow window;
    window.pid = chatApp->processIdentifier();
    window.title = "Call";
    const auto id = WindowServer::shared().add(window);
    WindowServer::shared().update(id, [](SimulatedWindow& w) { w.demandsAttention = true; });
    // No read is called for here; the window server's notice alone has to bring the mark.
    EXPECT_TRUE(clock.runUntil([&] { return badges->asksForAttention(chat); }));
    WindowServer::shared().remove(id);
    clock.runDue();
    // After all these changes there is still no timer pending.
    EXPECT_EQ(MainQueue::shared().nextDueDate(), std::nullopt);

    sd_bus_flush_close_unref(app);
    // Destroyed before the launcher entries it follows are stopped. The reset in TearDown then
    // finds an empty pointer and does nothing.
    badges.reset();
    LauncherEntries::shared().stop();
    DesktopApps::forgetShared();
}
