/*
 * Checks the reminders tile, its popup, its options and the round check button against a database
 * in a temporary folder. Data goes from the database into the RemindersStore on a reload, whose
 * result is there once the manual clock has run its due work; views are then built from the store.
 * Taps and typed text go back the same way, so the cases change something, run the clock and look
 * again. Several cases also write PNGs of the views.
 */
#include "Foundation/MainQueue.h"
#include "Platform/PlatformWorld.h"
#include "Platform/RemindersDatabase.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/ClockTestSupport.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Clock/Views/RemindersViews.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Weather/WeatherStore.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace harbex {
namespace remindersviewstests {

using namespace ui;
using namespace testing_clock;
using testing::TemporaryFolder;
using DueComponents = RemindersDatabase::DueComponents;

// Creates the folder on each call, so a test can write its picture whichever test runs first.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// Gives each test its own clock, folder, database, defaults and store, so reminders and settings
// don't carry over. Only the locale is shared by the whole process, and it is put back afterwards.
class RemindersViewsTest : public ::testing::Test {
protected:
    // The old default is saved before it is replaced, since TearDown() needs it. A fixed locale
    // keeps formatted dates and times the same on every machine.
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        previousLocale = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale::getUK(), status);
        database.setAuthorizationStatus(RemindersDatabase::fullAccess);
        database.addList({"home", "Home", "#3478F6"}, true);
        database.addList({"work", "Work", "#FF9500"});
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale, status);
    }
    // save() must return something that counts as false, or the helper fails. The assertion leaves
    // only this helper, not the test that called it. A due value with three numbers has a date but
    // no time.
    void put(std::string id, std::string title, std::optional<DueComponents> due, std::string list = "home") {
        ASSERT_FALSE(database.save({std::move(id), std::move(title), due, false, std::move(list)}));
    }
    // Five open reminders, three of them due today or overdue.
    void fill() {
        // At 09:00 on the 10th, "bins" is a day overdue, "milk" is half an hour late and "call" is
        // still to come today. "tax" lies ten days ahead and "book" has no date, so the scope
        // "today" leaves both out.
        put("milk", "Milk", DueComponents{2027, 1, 10, 8, 30});
        put("bins", "Put the bins out", DueComponents{2027, 1, 9});
        put("call", "Call the garage about the MOT and the brakes", DueComponents{2027, 1, 10, 17, 0}, "work");
        put("tax", "Renew the car tax", DueComponents{2027, 1, 20});
        put("book", "Return the library book", std::nullopt);
        loaded();
    }
    // The two steps belong together: without running the clock, a test would look at the store
    // before the new result has arrived.
    void loaded() {
        store.reload();
        clock.runDue();
    }
    // The scope given here goes to the tile only; it doesn't change which reminders the store has
    // loaded. The cast is needed because this method is const while the widget takes a pointer to
    // a store it can change.
    RemindersWidget tile(Size size, std::string scope = "today") const {
        return RemindersWidget{size, const_cast<RemindersStore*>(&store), std::move(scope), MainQueue::shared().now(),
                               newYork()};
    }
    // The padding adds 10 on each side, so a tile of 150 by 64 needs an area of 170 by 84. Callers
    // must allow for that.
    static View card(const View& content, Size size) {
        return content.frame(size.width, size.height)
            .padding(10)
            .background(RoundedRectangle(16).fill(Color(0.16, 0.17, 0.21)))
            .colorScheme(ColorScheme::dark);
    }
    // A width of 360 with 16 of padding on both sides gives the 392 used for the scenes. The
    // height is left to the content.
    static View sheet(const View& popup) {
        return popup.frame(Frame{.width = 360, .alignment = Alignment::topLeading})
            .padding(16)
            .background(RoundedRectangle(14).fill(Color(0.14, 0.15, 0.19)))
            .colorScheme(ColorScheme::dark);
    }

    icu::Locale previousLocale;
    // Sunday 10 January 2027, 09:00 in New York.
    ManualClock clock{at(newYork(), 2027, 1, 10, 9, 0)};
    // The order of these members matters: the database file lies in the folder and the store
    // points to the database. Members are destroyed in reverse, so the store goes first and the
    // folder last.
    TemporaryFolder folder{"RemindersViewsTest"};
    RemindersDatabase database{folder / "Reminders.json"};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("RemindersViewsTest");
    RemindersStore store{RemindersStore::Environment{&database, defaults, [] { return newYork(); }}};
};

// The ring is not simply in proportion: 2 at size 20 would mean 0.8 at size 8, but it stays at 1
// there.
TEST_F(RemindersViewsTest, TheCheckScalesItsRingAndCompletesOnce) {
    EXPECT_DOUBLE_EQ(ReminderCheck::ringWidth(8), 1);
    EXPECT_DOUBLE_EQ(ReminderCheck::ringWidth(20), 2);
    EXPECT_DOUBLE_EQ(ReminderCheck::checkSize(20), 11);
    fill();
    // The first item is "bins", though it was saved second, because it has the earliest due date.
    const ReminderCheck check{store.items()[0], 18, &store};
    EXPECT_EQ(check.tooltip(), "Complete \u201CPut the bins out\u201D");
    EXPECT_EQ(check.accessibilityLabel(), "Complete Put the bins out");

    Inspector inspector(check.body(), {18, 18});
    EXPECT_TRUE(inspector.isEnabled(inspector.get(TestId{"reminderCheck.bins"})));
    inspector.tap(inspector.get(TestId{"reminderCheck.bins"}));
    // The check is const and still reports the change, so being done is not kept in the value
    // itself. It shows before the clock has run.
    EXPECT_TRUE(check.isDone());
    // Built again because the first inspector holds the view from before the tap. The button is
    // now disabled, which keeps a second tap from completing the reminder again.
    Inspector done(check.body(), {18, 18});
    EXPECT_FALSE(done.isEnabled(done.get(TestId{"reminderCheck.bins"})));
    EXPECT_TRUE(done.find(SymbolName{"checkmark"}));
}

TEST_F(RemindersViewsTest, OptionsStoreTheScopeAndReloadOnlyOnAChange) {
    fill();
    ASSERT_EQ(store.items().size(), 3u);
    // Uses the fixture's defaults and store, so a choice can be followed both in the stored
    // setting and in the loaded items.
    RemindersOptions options{defaults, &store};
    options.choose("today"); // the current choice: nothing is written
    EXPECT_FALSE(defaults->string(WidgetSettings::remindersScope.name));
    options.choose("all");
    EXPECT_EQ(defaults->string(WidgetSettings::remindersScope.name), std::optional<std::string>("all"));
    // Choosing a new scope starts the reload itself; the test only has to run the clock. The two
    // extra items are "tax" and "book".
    clock.runDue();
    EXPECT_EQ(store.items().size(), 5u);
    options.choose("today");
    clock.runDue();
    EXPECT_EQ(store.items().size(), 3u);

    const View section = options.section().body().frame(360, 120).colorScheme(ColorScheme::light);
    Inspector inspector(section, {360, 120});
    EXPECT_TRUE(inspector.find("Show"));
    EXPECT_TRUE(inspector.find("From every list of reminders on this computer. Tick a reminder on the tile or in the "
                               "popup to complete it there."));
}

TEST_F(RemindersViewsTest, LayoutAndUnitBySize) {
    fill();
    // In each case the unit is the shorter side divided by 52: 78 by 52 gives 1, and 50 by 52
    // gives about 0.96. The empty size must give 0 and a compact layout, although its ratio can't
    // be calculated.
    const struct {
        Size size;
        RemindersWidget::Layout layout;
        double unit;
    } cases[] = {
        {{52, 52}, RemindersWidget::Layout::compact, 1},
        {{50, 52}, RemindersWidget::Layout::compact, 50.0 / 52}, // slightly taller than wide: the width
        {{78, 52}, RemindersWidget::Layout::list, 1},            // ratio 1.5: medium
        {{156, 52}, RemindersWidget::Layout::list, 1},           // ratio 3: large
        {{52, 160}, RemindersWidget::Layout::compact, 1},        // large class, but tall
        {{0, 0}, RemindersWidget::Layout::compact, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tile(c.size).layout(), c.layout) << c.size.width << "x" << c.size.height;
        EXPECT_DOUBLE_EQ(tile(c.size).unit(), c.unit) << c.size.width << "x" << c.size.height;
    }
}

TEST_F(RemindersViewsTest, TilesInEverySizeAndState) {
    fill();
    const Size small{64, 64}, medium{150, 64}, large{300, 64};
    {
        Inspector inspector(card(tile(medium).body(), medium), {170, 84});
        EXPECT_TRUE(inspector.find("Today"));
        EXPECT_TRUE(inspector.find("3 left"));
        EXPECT_TRUE(inspector.find("Put the bins out"));
        EXPECT_TRUE(inspector.find("Milk"));
        // The medium tile has room for two of the three reminders, while its header still counts
        // all three.
        EXPECT_FALSE(inspector.find(TestId{"reminderCheck.call"}));
    }
    {
        Inspector inspector(card(tile(large).body(), large), {320, 84});
        EXPECT_TRUE(inspector.find(TestId{"reminderCheck.call"}));
        // The third reminder starts to the right of where the first check ends, so the large tile
        // uses a second column.
        EXPECT_GT(inspector.frame(inspector.get(TestId{"reminderCheck.call"})).minX(),
                  inspector.frame(inspector.get(TestId{"reminderCheck.bins"})).maxX());
    }
    {
        // The scope changes the label to "To do", but the count stays at 3 because the store was
        // loaded for "today".
        Inspector inspector(card(tile(small, "all").body(), small), {84, 84});
        EXPECT_TRUE(inspector.find("3"));
        EXPECT_TRUE(inspector.find("To do"));
    }
    const struct {
        const char* name;
        Size size;
        const char* scope;
    } renders[] = {{"RemindersTileSmall", small, "today"},
                   {"RemindersTileMedium", medium, "today"},
                   {"RemindersTileLarge", large, "all"},
                   {"RemindersTileTall", {64, 150}, "today"}};
    for (const auto& r : renders) {
        const View view = card(tile(r.size, r.scope).body(), r.size);
        // The extra 20 is the card's padding on both sides.
        ASSERT_TRUE(writePng(view, {r.size.width + 20, r.size.height + 20}, 3, pngPath(r.name)));
    }
}

TEST_F(RemindersViewsTest, MessagesForAccessLoadingAndNothingDue) {
    const Size medium{150, 64}, large{300, 64}, small{64, 64};
    // Authorized, before the first load has answered.
    store.startWatching();
    ASSERT_FALSE(store.hasLoaded());
    // The small tile has no loading text: with no items it says "All done" even before the first
    // answer, while the medium one says "Loading…".
    EXPECT_EQ(tile(small).compactLabel(), "All done");
    {
        Inspector inspector(card(tile(medium).body(), medium), {170, 84});
        EXPECT_TRUE(inspector.find("Loading…"));
    }
    // Lets the first load finish. The database is empty, so the message changes from loading to
    // nothing due.
    clock.runDue();
    {
        const View view = card(tile(large).body(), large);
        ASSERT_TRUE(writePng(view, {320, 84}, 3, pngPath("RemindersTileAllDone")));
        Inspector inspector(view, {320, 84});
        EXPECT_TRUE(inspector.find("Nothing due today. All done!"));
    }
    // Anything short of full access counts as none here, even permission to write, since the tile
    // has to read the reminders.
    for (int status : {RemindersDatabase::notDetermined, RemindersDatabase::denied, RemindersDatabase::writeOnly}) {
        database.setAuthorizationStatus(status);
        store.reload();
        clock.runDue();
        EXPECT_EQ(tile(medium).layout(), RemindersWidget::Layout::access) << status;
        EXPECT_EQ(tile(small).compactLabel(), "Reminders") << status;
    }
    // The status is still writeOnly from the last turn of the loop, so this shows the access
    // message.
    const View view = card(tile(large).body(), large);
    ASSERT_TRUE(writePng(view, {320, 84}, 3, pngPath("RemindersTileAccess")));
    Inspector inspector(view, {320, 84});
    EXPECT_TRUE(
        inspector.find("Click to allow Harbex to show what's due today, and tick reminders off from the Dock."));
}

TEST_F(RemindersViewsTest, PopupListsEverythingAndAddsFromTheField) {
    fill();
    // Written straight to the defaults and not through RemindersOptions, so the reload has to be
    // asked for by hand.
    defaults->set(WidgetSettings::remindersScope.name, std::string("all"));
    store.reload();
    clock.runDue();
    Scene scene([this] { return sheet(RemindersPopup(store, defaults, MainQueue::shared().now(), newYork()).body()); },
                {392, 420});
    Inspector inspector(scene);
    for (const char* title :
         {"Put the bins out", "Milk", "Renew the car tax", "Return the library book", "Open Reminders"})
        EXPECT_TRUE(inspector.find(title)) << title;
    EXPECT_TRUE(inspector.find("Work"));
    inspector.tap(inspector.get("Open Reminders"));
    EXPECT_EQ(database.openedAddresses(), (std::vector<std::string>{"reminders-app"}));

    const auto field = inspector.get(TestId{"reminders.new"});
    // A title of spaces only must add nothing, so the count stays at five.
    inspector.type(field, "   ");
    inspector.submit(field);
    clock.runDue();
    EXPECT_EQ(store.items().size(), 5u);
    inspector.type(field, "Buy stamps");
    inspector.submit(field);
    clock.runDue();
    // The scene has to build the popup again to show the reminder that the store has just loaded.
    scene.invalidate();
    EXPECT_TRUE(inspector.find("Buy stamps"));

    // A fresh popup outside the scene, so the picture takes its natural size and not the scene's
    // fixed height.
    const View view = sheet(RemindersPopup(store, defaults, MainQueue::shared().now(), newYork()).body());
    ASSERT_TRUE(writePng(view, sizeThatFits(view, Proposal{}), 2, pngPath("RemindersPopup")));
}

TEST_F(RemindersViewsTest, PopupWithoutAccess) {
    database.setAuthorizationStatus(RemindersDatabase::notDetermined);
    // Sets the answer in advance; the status stays undetermined until the button below asks for
    // access.
    database.setAccessAnswer(RemindersDatabase::fullAccess);
    store.reload();
    clock.runDue();
    Scene scene([this] { return sheet(RemindersPopup(store, defaults, MainQueue::shared().now(), newYork()).body()); },
                {392, 300});
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Harbex shows the reminders kept on this computer, and ticks them off when you do."));
    // Drawn before the tap, because granting access replaces this page.
    const View asking = sheet(RemindersPopup(store, defaults, MainQueue::shared().now(), newYork()).body());
    ASSERT_TRUE(writePng(asking, sizeThatFits(asking, Proposal{}), 2, pngPath("RemindersPopupAsking")));
    inspector.tap(inspector.get("Allow Access to Reminders…"));
    clock.runDue();
    scene.invalidate();
    EXPECT_TRUE(inspector.find("Nothing due today. All done!"));

    // Once access has been refused or limited, the popup offers the settings page in place of the
    // question. The question is kept for the undetermined status above.
    for (int status : {RemindersDatabase::restricted, RemindersDatabase::denied, RemindersDatabase::writeOnly}) {
        database.setAuthorizationStatus(status);
        store.reload();
        clock.runDue();
        const View view = sheet(RemindersPopup(store, defaults, MainQueue::shared().now(), newYork()).body());
        Inspector turnedOff(view, sizeThatFits(view, Proposal{}));
        EXPECT_TRUE(turnedOff.find(
            "Access is turned off. Turn Harbex on in System Settings \u203A Privacy & Security \u203A Reminders."));
        turnedOff.tap(turnedOff.get("Open Privacy Settings…"));
        // The three statuses show the same text, so one picture is enough.
        if (status == RemindersDatabase::writeOnly) {
            ASSERT_TRUE(writePng(view, sizeThatFits(view, Proposal{}), 2, pngPath("RemindersPopupNoAccess")));
        }
    }
    // One address for each turn of the loop. The exact count also shows that asking for access
    // opened none.
    EXPECT_EQ(database.openedAddresses().size(), 3u);
    EXPECT_EQ(database.openedAddresses().back(), RemindersPopup::privacyAddress);

    // The Linux desktop asks no app about reminders and has no page for them:
    // the popup says so, and sends the user nowhere.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    const View onDesktop = sheet(RemindersPopup(store, defaults, MainQueue::shared().now(), newYork()).body());
    Inspector desktop(onDesktop, sizeThatFits(onDesktop, Proposal{}));
    // Set back before the checks, since the world is shared by the whole process. The inspector
    // already holds the view built for the desktop.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    EXPECT_TRUE(desktop.find("Access is turned off. This desktop has no settings page for reminders."));
    EXPECT_FALSE(desktop.find("Open Privacy Settings…"));
    EXPECT_FALSE(desktop.find(
        "Access is turned off. Turn Harbex on in System Settings \u203A Privacy & Security \u203A Reminders."));
}

// The first call only records the scope, so opening with a stored choice doesn't count as a
// change. After that each call is compared with the one before it, which is why going back to
// "today" counts again.
TEST(RemindersScopeWatch, OnlyAChangeToADifferentScopeCounts) {
    ScopeWatch watch;
    EXPECT_FALSE(watch.changed("today"));
    EXPECT_FALSE(watch.changed("today"));
    EXPECT_TRUE(watch.changed("all"));
    EXPECT_FALSE(watch.changed("all"));
    EXPECT_TRUE(watch.changed("today"));
}

// Registration fills shared registries with the shared stores, not the fixture's own, so only the
// presence of the entries is checked.
TEST_F(RemindersViewsTest, RegisteredAsCardPopupAndOptions) {
    ClockViews::registerAll({ClockEventsStore::shared(), RemindersStore::shared(), TimerStore::timer(),
                             TimerStore::pomodoro(), weather::WeatherStore::shared()});
    EXPECT_TRUE(WidgetRegistry::shared().hasCard(DockWidgetKind::reminders));
    EXPECT_TRUE(WidgetPopupContent::shared().hasContent(WidgetPopupContent::Popup::reminders));
}

} // namespace remindersviewstests
} // namespace harbex
