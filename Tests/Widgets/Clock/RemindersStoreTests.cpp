/*
 * Runs the reminders store against a real database file in a temporary folder, with in-memory
 * settings and a clock that moves only when a test moves it. A reload or an added title goes from
 * the store to the database, and the answer comes back as queued work, so a test must run the due
 * work before it reads the items. Changes saved straight to the database reach the store only
 * while someone watches it. The tests cover which reminders are listed and in what order, how a
 * ticked row lingers, and what the user is told when a save or an access request fails.
 */
#include "ClockTestSupport.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/RemindersDatabase.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Clock/RemindersStore.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unicode/locid.h>

namespace harbex {
namespace {

using namespace testing_clock;
using testing::TemporaryFolder;
using DueComponents = RemindersDatabase::DueComponents;

// The stores hold a pointer to the fixture's database, so each test keeps its store in a local
// variable that is gone before the fixture's members are destroyed.
class RemindersStoreTests : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        previousLocale = icu::Locale::getDefault();
        // ICU's default locale is shared by the whole process. The expected texts, such as "Thu,
        // Jan 14", need US English, and TearDown puts the earlier locale back so that other tests
        // don't inherit this one.
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        database.setAuthorizationStatus(RemindersDatabase::fullAccess);
        database.addList({"home", "Home", "#3478F6"}, true);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale, status);
    }
    std::unique_ptr<RemindersStore> makeStore() {
        return std::make_unique<RemindersStore>(
            RemindersStore::Environment{&database, defaults, [] { return newYork(); }});
    }
    // Saves straight to the database, past the store, as another program changing the reminders
    // would. A failed assertion in here ends only this helper, not the test that called it.
    void put(std::string id, std::optional<std::string> title, std::optional<DueComponents> due,
             std::optional<std::string> list = "home", bool completed = false) {
        ASSERT_FALSE(database.save({std::move(id), std::move(title), due, completed, std::move(list)}));
    }
    static std::vector<std::string> ids(const RemindersStore& store) {
        std::vector<std::string> result;
        for (const auto& item : store.items())
            result.push_back(item.id);
        return result;
    }

    icu::Locale previousLocale;
    // Sunday 10 January 2027, 09:00 in New York.
    ManualClock clock{at(newYork(), 2027, 1, 10, 9, 0)};
    TemporaryFolder folder{"RemindersStoreTests"};
    // Opens its file inside the folder, so it must be declared after it: members are built in this
    // order and destroyed in reverse.
    RemindersDatabase database{folder / "Reminders.json"};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("RemindersStoreTests");
};

TEST_F(RemindersStoreTests, ScopeListsTodayAndOverdueOrEverythingOpen) {
    put("yesterday", "Yesterday", DueComponents{2027, 1, 9});
    put("today", "Today", DueComponents{2027, 1, 10});
    put("past time", "Past time", DueComponents{2027, 1, 10, 8, 30});
    put("no due", "No due", std::nullopt);
    put("tomorrow", "Tomorrow", DueComponents{2027, 1, 11, 10, 0});
    put("done", "Done", DueComponents{2027, 1, 10}, "home", true);

    for (const char* scope : {"", "today", "All"}) {
        // The settings object lives through the whole loop, so a value written in one pass is
        // still there in the next. The pass that is to see the setting unset has to come first.
        if (*scope)
            defaults->set(WidgetSettings::remindersScope.name, PlistValue(std::string(scope)));
        auto store = makeStore();
        store->reload();
        clock.runDue();
        // "All" with a capital is not the stored value "all" and falls back to today's scope. The
        // list runs by due time, where a reminder with only a date counts from midnight and so
        // comes before the one at 8:30.
        EXPECT_EQ(ids(*store), (std::vector<std::string>{"yesterday", "today", "past time"})) << scope;
        ASSERT_EQ(store->items().size(), 3u);
        EXPECT_TRUE(store->items()[0].isOverdue);
        // At 9:00 the reminder due at 8:30 is overdue, but one with only today's date is not,
        // although its due moment is midnight.
        EXPECT_FALSE(store->items()[1].isOverdue);
        EXPECT_TRUE(store->items()[2].isOverdue);
        EXPECT_TRUE(store->items()[2].hasTime);
    }
    defaults->set(WidgetSettings::remindersScope.name, PlistValue(std::string("all")));
    auto store = makeStore();
    store->reload();
    clock.runDue();
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"yesterday", "today", "past time", "tomorrow", "no due"}));
}

TEST_F(RemindersStoreTests, OrderingPutsDueBeforeNoneAndComparesTitlesByNumberValue) {
    defaults->set(WidgetSettings::remindersScope.name, PlistValue(std::string("all")));
    put("nine", "At nine", DueComponents{2027, 1, 10, 9, 0});
    put("task 10", "task 10", DueComponents{2027, 1, 10});
    put("Task 2", "Task 2", DueComponents{2027, 1, 10});
    put("loose b", "b", std::nullopt);
    put("twin 1", "Twin", DueComponents{2027, 1, 12});
    put("twin 2", "Twin", DueComponents{2027, 1, 12});
    put("loose a", "A", std::nullopt);
    put("untitled", std::nullopt, std::nullopt, std::nullopt);
    auto store = makeStore();
    store->reload();
    clock.runDue();
    // Due time comes first, then the title without regard to case and with digits read as numbers:
    // 2 sorts before 10, where a plain text comparison would put "10" first. Reminders without a
    // due date follow at the end, ordered by title among themselves.
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"Task 2", "task 10", "nine", "twin 1", "twin 2", "loose a",
                                                     "loose b", "untitled"}));
    const auto& untitled = store->items().back();
    EXPECT_EQ(untitled.title, "Untitled");
    EXPECT_EQ(untitled.list, "");
    EXPECT_EQ(untitled.color, Color::orange);
    EXPECT_EQ(store->items()[0].list, "Home");
    EXPECT_EQ(store->items()[0].color, *Color::fromHex("#3478F6"));
}

TEST_F(RemindersStoreTests, WithoutFullAccessNothingIsFetchedOrAdded) {
    for (int status : {0, 1, 2, 4}) {
        database.setAuthorizationStatus(status);
        // The save works whatever the status is, so there is a matching reminder in the database
        // and the empty list below is not for want of data.
        put("today", "Today", DueComponents{2027, 1, 10});
        auto store = makeStore();
        store->reload();
        // Without access there is nothing to wait for: the store counts as loaded at once, before
        // any due work has run.
        EXPECT_TRUE(store->hasLoaded());
        EXPECT_TRUE(store->items().empty());
        store->add("Milk");
        clock.runDue();
        EXPECT_TRUE(store->items().empty());
        EXPECT_FALSE(database.reminder("Milk"));
    }
}

TEST_F(RemindersStoreTests, WatchersShareOneObserverAndOneReload) {
    auto store = makeStore();
    store->startWatching();
    store->startWatching();
    EXPECT_TRUE(store->isObservingChanges());
    put("today", "Today", DueComponents{2027, 1, 10}); // the change notification reloads
    clock.runDue();
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"today"}));
    // Watchers are counted, so the first of two stops leaves the observer in place for the other.
    store->stopWatching();
    EXPECT_TRUE(store->isObservingChanges());
    store->stopWatching();
    // One stop more than there were starts must leave the count at 0. Below zero, the next start
    // would no longer bring it to 1.
    store->stopWatching();
    EXPECT_EQ(store->watcherCount(), 0);
    EXPECT_FALSE(store->isObservingChanges());
    put("later", "Later", DueComponents{2027, 1, 10});
    clock.runDue();
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"today"}));
}

TEST_F(RemindersStoreTests, ATickedRowSurvivesAReloadUntilItsRemovalAfterNineTenths) {
    put("a", "A", DueComponents{2027, 1, 10});
    put("b", "B", DueComponents{2027, 1, 10});
    auto store = makeStore();
    store->startWatching();
    clock.runDue();
    const auto first = store->items()[0];
    store->complete(first);
    EXPECT_EQ(store->justCompleted(), std::set<std::string>{"a"});
    clock.advance(0.5); // the save's change notification has reloaded meanwhile
    // The reload finds only "b" open, and the store adds the ticked "a" behind it, so the row
    // stays visible until its removal. That comes 0.9 seconds after the tick: 0.5 here plus 0.4
    // below.
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"b", "a"}));
    clock.advance(0.4);
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(store->justCompleted().empty());
    EXPECT_TRUE(database.reminder("a")->isCompleted);
}

TEST_F(RemindersStoreTests, AFailedSaveClearsTheTickWithTheMessage) {
    put("a", "A", DueComponents{2027, 1, 10});
    auto store = makeStore();
    store->reload();
    clock.runDue();
    database.failNextSave("The disk is full.");
    store->complete(store->items()[0]);
    EXPECT_TRUE(store->justCompleted().empty());
    EXPECT_EQ(store->problem(), "The reminder couldn't be completed: The disk is full.");
    // Moves past the 0.9 seconds after which a ticked row is removed, to show that a failed save
    // leaves no removal waiting.
    clock.advance(1);
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"a"}));
    // The message stays through later successes.
    store->add("Bread");
    clock.runDue();
    EXPECT_EQ(store->problem(), "The reminder couldn't be completed: The disk is full.");
}

TEST_F(RemindersStoreTests, AnOlderFetchFinishingLastDoesNotReplaceTheNewerList) {
    std::vector<std::function<void()>> held;
    // Keeps each fetch's answer in the test's hands, so that the answers can be given in any
    // order.
    database.setFetchDelivery([&](std::function<void()> answer) { held.push_back(std::move(answer)); });
    put("today", "Today", DueComponents{2027, 1, 10});
    put("no due", "No due", std::nullopt);
    put("a", "A", DueComponents{2027, 1, 10});
    auto store = makeStore();
    store->reload();
    clock.runDue();
    // Answers the first reload, so the store has a list to tick from; "A" sorts before "Today" and
    // is the first item.
    held.at(0)();
    clock.runDue();
    store->complete(store->items()[0]); // "a" ticked, its save starts no fetch (nobody watches)

    store->reload(); // scope "today"
    defaults->set(WidgetSettings::remindersScope.name, PlistValue(std::string("all")));
    store->reload(); // scope "all"
    ASSERT_EQ(held.size(), 3u);
    held[2]();
    clock.runDue();
    held[1](); // the older question answers last
    clock.runDue();
    // Had the older answer been taken, "no due" would be missing, as it belongs only to the scope
    // "all". The ticked "a" is carried over into the newer list and still leaves it on time below.
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"today", "no due", "a"}));
    clock.advance(0.9);
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"today", "no due"}));
}

TEST_F(RemindersStoreTests, AddingTrimsTheTitleAndDuesItTodayInTheDefaultList) {
    auto store = makeStore();
    store->add(" \n\t ");
    clock.runDue();
    EXPECT_FALSE(store->hasLoaded()); // nothing added, no reload
    store->add("  Milk \n");
    // Nobody watches this store, so the list is filled by the reload that a successful add starts
    // itself.
    clock.runDue();
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].title, "Milk");
    EXPECT_FALSE(store->items()[0].hasTime);
    // The new reminder carries only a date; its due moment is the start of that day in the store's
    // zone.
    EXPECT_EQ(store->items()[0].due, at(newYork(), 2027, 1, 10, 0, 0));

    // The database keeps it under the home.
    RemindersDatabase reopened(folder / "Reminders.json");
    EXPECT_EQ(reopened.reminder(store->items()[0].id)->title, "Milk");
    EXPECT_EQ(reopened.authorizationStatus(), RemindersDatabase::fullAccess);
}

TEST_F(RemindersStoreTests, AFullDiskKeepsEveryReminderAndSaysWhyTheNewOneWasNotAdded) {
    for (int index = 0; index < 42; ++index)
        put("r" + std::to_string(index), "Reminder " + std::to_string(index), DueComponents{2027, 1, 10});
    const std::string file = folder / "Reminders.json";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask picks the permission bits of group and others: 0600 leaves 0, while 0644 would
    // leave 044.
    EXPECT_EQ(info.st_mode & 077, 0u) << "only the owner reads their reminders";
    const auto before = FileSystem::readFile(file);
    ASSERT_TRUE(before);

    auto store = makeStore();
    {
        // The file-size limit stands for a disk with no room for more than the file has now.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with EFBIG instead, the "File too large" expected below. It must be
        // ignored before the limit drops and restored only after the limit is back.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = saved;
        // Only the soft limit is lowered, because a process without privileges can raise that
        // again up to the hard limit, but not the hard limit itself.
        full.rlim_cur = static_cast<rlim_t>(before->size());
        ::setrlimit(RLIMIT_FSIZE, &full);
        // The save has to happen inside this call: the limit is lifted again before the queued
        // work runs.
        store->add("One more");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    clock.runDue();
    ASSERT_TRUE(store->problem());
    EXPECT_TRUE(store->problem()->starts_with("The reminder couldn't be added: ")) << *store->problem();
    EXPECT_NE(store->problem()->find("File too large"), std::string::npos) << *store->problem();
    // No reload was asked for, so these rows also show that a failed add still loads the list.
    EXPECT_EQ(store->items().size(), 42u) << "what was not kept is not shown";

    EXPECT_EQ(FileSystem::readFile(file).valueOr(""), *before);
    RemindersDatabase reopened(file);
    EXPECT_EQ(reopened.authorizationStatus(), RemindersDatabase::fullAccess);
    EXPECT_TRUE(reopened.reminder("r41"));
    EXPECT_EQ(reopened.defaultList()->identifier, "home");
}

TEST_F(RemindersStoreTests, AccessRequestsReportTheirError) {
    database.setAuthorizationStatus(RemindersDatabase::notDetermined);
    database.setAccessAnswer(RemindersDatabase::denied, "Access was turned off.");
    auto store = makeStore();
    store->requestAccess();
    clock.runDue();
    EXPECT_EQ(store->problem(), "Reminders couldn't be opened: Access was turned off.");
    // A refusal counts as loaded too, so a view waiting for the first answer doesn't wait on.
    EXPECT_TRUE(store->hasLoaded());

    database.setAccessAnswer(RemindersDatabase::fullAccess);
    put("today", "Today", DueComponents{2027, 1, 10});
    // Once access is granted, the request loads the list itself; no separate reload follows.
    store->requestAccess();
    clock.runDue();
    EXPECT_EQ(store->status(), RemindersDatabase::fullAccess);
    EXPECT_EQ(ids(*store), (std::vector<std::string>{"today"}));
}

TEST_F(RemindersStoreTests, DueTexts) {
    const TimeZone zone = newYork();
    const Date now = clock.now();
    auto item = [](std::optional<Date> due, bool hasTime) {
        RemindersStore::Item item;
        item.due = due;
        item.hasTime = hasTime;
        return item;
    };
    EXPECT_FALSE(RemindersStore::dueText(item(std::nullopt, false), now, zone));
    EXPECT_EQ(RemindersStore::dueText(item(at(zone, 2027, 1, 9, 15, 0), true), now, zone), "Yesterday");
    EXPECT_EQ(RemindersStore::dueText(item(at(zone, 2027, 1, 10, 0, 0), false), now, zone), "Today");
    // Only the digits are compared, since ICU versions differ in the kind of space they put before
    // "PM".
    EXPECT_NE(RemindersStore::dueText(item(at(zone, 2027, 1, 10, 15, 0), true), now, zone)->find("3:00"),
              std::string::npos);
    // Only today's reminders show their time; on other days the day stands alone, even when a time
    // is set.
    EXPECT_EQ(RemindersStore::dueText(item(at(zone, 2027, 1, 11, 10, 0), true), now, zone), "Tomorrow");
    EXPECT_EQ(RemindersStore::dueText(item(at(zone, 2027, 1, 14, 0, 0), false), now, zone), "Thu, Jan 14");
}

} // namespace
} // namespace harbex
