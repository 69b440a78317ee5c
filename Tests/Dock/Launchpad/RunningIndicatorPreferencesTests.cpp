/*
 * Checks which apps hide their running indicator, from the stored list of paths up to the menu
 * that changes it. A choice made with setShows is resolved to the app's real path, kept in an
 * observable set and written to the defaults as a sorted array. Changes made elsewhere come back
 * through the defaults' notification, which arrives only when the test runs the clock. The menu
 * tests build items from the same preferences and an AppLibrary, then choose them through a
 * recording presenter. Tests that need the library's entries run a scan first.
 */
#include "Dock/Launchpad/AppIndicatorMenu.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/RunningIndicatorPreferences.h"
#include "LaunchpadTestWorld.h"
#include "UI/Menu.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace runningindicatorpreferencestests {

using Paths = std::vector<std::string>;
using Titles = std::vector<std::string>;

const Date t0(1'800'000'000);

// Two real bundles, a link to one, and a linked folder that holds the other.
struct IndicatorWorld {
    IndicatorWorld() {
        // Resolving uses std::filesystem::canonical, which throws for a path that does not exist,
        // so the bundle has to be on disk first. The resolved form is what the preferences store,
        // and so what the tests compare with.
        mail = real(world.bundle(world.applications(), "Mail.app"));
        notes = real(world.bundle(world.applications(), "Notes.app"));
        world.home.link("Links", world.applications());
        world.home.link("MailLink.app", mail);
    }

    // Leaves the path exactly as spelled, with its links, dots and slashes, so that resolving it
    // is left to the code under test.
    std::string home(const std::string& relative) const { return world.home / relative; }
    // The temporary folder itself may sit behind a link.
    static std::string real(const std::string& path) { return std::filesystem::canonical(path).string(); }

    // Reads the defaults directly instead of asking the preferences, so a test sees what was
    // written. No value means the key is absent or not readable as strings, which differs from an
    // empty list.
    std::optional<Paths> storedPaths() const { return world.defaults->stringArray("hiddenRunningIndicators"); }

    int writesOfKey() const { return writes; }

    // Has to stay above the subscription below: members are initialised in the order they are
    // declared, and the subscription reaches into this world's defaults.
    LaunchpadWorld world;
    std::string mail;
    std::string notes;
    int writes = 0;
    // Counts writes to the one key as they happen, without a turn of the clock. The callback holds
    // this object's address, so an IndicatorWorld must stay where it was made.
    Subscription counting = world.defaults->changed.connect([this](const std::string& key) {
        if (key == DockSettings::hiddenRunningIndicators.name)
            ++writes;
    });
};

// Presents the item as the sole entry of a menu and returns the rows of its submenu. A separator
// is listed as "-".
std::vector<std::string> titles(const ui::MenuItem& item) {
    ui::RecordingMenuPresenter presenter;
    presenter.popUp({item}, {});
    return presenter.titles(item.title);
}

TEST(RunningIndicatorPreferences, OneChoicePerAppHoweverItsPathIsWritten) {
    struct Case {
        const char* name;
        std::string hiddenAs;
        std::string askedAs;
    };
    // One world serves every case because the cases only read its files; the preferences are made
    // anew inside the loop.
    IndicatorWorld w;
    const std::vector<Case> cases = {
        {"a link to the bundle", w.home("MailLink.app"), w.mail},
        {"the real path, asked through the link", w.mail, w.home("MailLink.app")},
        {"a linked parent folder", w.home("Links/Mail.app"), w.mail},
        {"a trailing slash", w.mail + "/", w.mail},
        {"asked with a trailing slash", w.mail, w.home("Links/Mail.app/")},
        {"dot and dot-dot segments", w.home("SystemRoot/./Applications/Utilities/../Mail.app"), w.mail},
        {"doubled slashes", w.home("SystemRoot//Applications//Mail.app"), w.mail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningIndicatorPreferences preferences(UserDefaults::inMemory("QZ.Harbex"));
        // For the first case this hides home/MailLink.app, and the set must then hold the path of
        // Mail.app itself. Asking by either spelling finds that one entry.
        preferences.setShows(false, c.hiddenAs);
        EXPECT_FALSE(preferences.shows(c.askedAs));
        EXPECT_EQ(preferences.hidden.get(), std::set<std::string>{w.mail});
        EXPECT_TRUE(preferences.shows(w.notes));
        // Shows the app again by the other spelling. Were the path kept as typed, the entry would
        // survive this and the set would not be empty.
        preferences.setShows(true, c.askedAs);
        EXPECT_TRUE(preferences.shows(c.hiddenAs));
        EXPECT_TRUE(preferences.hidden->empty());
    }
}

TEST(RunningIndicatorPreferences, StoresResolvedPathsInAscendingOrderWhateverTheOrderOfChoices) {
    // Both orders have to end in the same array, so the stored value depends on the set alone and
    // not on how the user got there.
    for (bool notesFirst : {false, true}) {
        SCOPED_TRACE(notesFirst ? "Notes first" : "Mail first");
        IndicatorWorld w;
        RunningIndicatorPreferences preferences(w.world.defaults);
        const Paths choices =
            notesFirst ? Paths{w.notes, w.home("MailLink.app")} : Paths{w.home("MailLink.app"), w.notes};
        for (const auto& path : choices)
            preferences.setShows(false, path);
        // Both paths share a folder, so the file names decide and Mail.app sorts before Notes.app.
        EXPECT_EQ(w.storedPaths(), (Paths{w.mail, w.notes}));
    }
}

TEST(RunningIndicatorPreferences, APathThatIsNotAnAppIsStoredAsGiven) {
    IndicatorWorld w;
    RunningIndicatorPreferences preferences(w.world.defaults);
    // Only the home folder is resolved here and the rest is appended as text, because canonical
    // would throw for the missing Gone/Old.app.
    const std::string missing = IndicatorWorld::real(w.home("")) + "/Gone/Old.app";
    preferences.setShows(false, w.home("Gone/Old.app/"));
    // The trailing slash is gone and the home folder is resolved, although the app does not exist.
    EXPECT_EQ(w.storedPaths(), Paths{missing});
    EXPECT_FALSE(preferences.shows(missing));
    // A link on the way is still resolved when what follows does not exist.
    preferences.setShows(false, w.home("Links/Gone.app"));
    // Links leads to the applications folder, so home/Links/Gone.app is found under that folder's
    // real path.
    EXPECT_FALSE(preferences.shows(IndicatorWorld::real(w.world.applications()) + "/Gone.app"));
}

TEST(RunningIndicatorPreferences, EachToggleWritesOnceAndItsEchoChangesNothing) {
    IndicatorWorld w;
    RunningIndicatorPreferences preferences(w.world.defaults);
    int published = 0;
    // The returned subscription is kept for the whole test, as the count relies on it staying
    // connected.
    auto counting = preferences.hidden.observeDidChange([&](const auto&) { ++published; });

    preferences.setShows(false, w.mail);
    // The write and the publication both happen inside setShows, before the clock runs. A count of
    // exactly 1 also shows that creating the preferences wrote nothing.
    EXPECT_EQ(w.writesOfKey(), 1);
    EXPECT_EQ(published, 1);
    w.world.clock.runDue(); // the defaults' change notification comes back to us
    EXPECT_EQ(w.writesOfKey(), 1);
    EXPECT_EQ(published, 1);

    preferences.setShows(true, w.home("MailLink.app"));
    w.world.clock.runDue();
    EXPECT_EQ(w.writesOfKey(), 2);
    EXPECT_EQ(published, 2);
    // Showing the last hidden app leaves an empty array under the key rather than removing it; a
    // missing key would read as no value and fail here.
    EXPECT_EQ(w.storedPaths(), Paths{});

    // Asking for what is already so publishes nothing but still writes the set.
    preferences.setShows(true, w.mail);
    w.world.clock.runDue();
    EXPECT_EQ(w.writesOfKey(), 3);
    EXPECT_EQ(published, 2);
}

TEST(RunningIndicatorPreferences, UnreadableStoredValuesCountAsNothingHidden) {
    IndicatorWorld w;
    struct Case {
        const char* name;
        std::optional<PlistValue> stored;
        std::set<std::string> hidden;
    };
    // A value of the wrong type hides nothing. In an array the entries are judged one by one: the
    // stray true is dropped, while the path beside it is kept and loses its slash.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, {}},
        {"a string", PlistValue(w.mail), {}},
        {"a number", PlistValue(std::int64_t{3}), {}},
        {"a dictionary", PlistValue(PlistValue::Dictionary{{"a", PlistValue(w.mail)}}), {}},
        {"data", PlistValue(PlistValue::Data{1, 2, 3}), {}},
        {"an empty array", PlistValue(PlistValue::Array{}), {}},
        {"an array with a stray value",
         PlistValue(PlistValue::Array{PlistValue(true), PlistValue(w.mail + "/")}),
         {w.mail}},
        {"an array of unresolved paths", PlistValue(PlistValue::Array{PlistValue(w.home("MailLink.app"))}), {w.mail}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = UserDefaults::inMemory("QZ.Harbex");
        if (c.stored)
            defaults->set("hiddenRunningIndicators", *c.stored);
        // Created after the value is stored, since no clock runs here and the constructor has to
        // pick the value up by itself.
        RunningIndicatorPreferences preferences(defaults);
        EXPECT_EQ(preferences.hidden.get(), c.hidden);
        // The next choice replaces the stored value with a readable one.
        preferences.setShows(false, w.notes);
        auto expected = c.hidden;
        expected.insert(w.notes);
        // A std::set is walked in ascending order, which is the order the preferences write, so
        // the two lists can be compared directly.
        EXPECT_EQ(defaults->stringArray("hiddenRunningIndicators"), Paths(expected.begin(), expected.end()));
    }
}

TEST(RunningIndicatorPreferences, OutsideChangesArriveWithTheNextDefaultsNotification) {
    IndicatorWorld w;
    RunningIndicatorPreferences preferences(w.world.defaults);
    int published = 0;
    auto counting = preferences.hidden.observeDidChange([&](const auto&) { ++published; });

    // Set straight on the defaults to act as a change from outside. Until the clock runs, the
    // preferences still answer from the set they already hold.
    w.world.defaults->set("hiddenRunningIndicators", PlistValue::Array{PlistValue(w.notes), PlistValue(w.mail)});
    EXPECT_TRUE(preferences.shows(w.mail)) << "read on the main queue, after the notification";
    w.world.clock.runDue();
    EXPECT_FALSE(preferences.shows(w.mail));
    EXPECT_FALSE(preferences.shows(w.notes));
    // Two apps became hidden but the set was replaced as a whole, so observers hear of it once.
    EXPECT_EQ(published, 1);

    // The same set again, in another order, and a change of another key: nothing to publish.
    w.world.defaults->set("hiddenRunningIndicators", PlistValue::Array{PlistValue(w.mail), PlistValue(w.notes)});
    w.world.defaults->set("appsFolderPinned", PlistValue::Array{});
    // Both writes are delivered in this turn. The reordered array yields an equal set, and an
    // equal set is not published.
    w.world.clock.runDue();
    EXPECT_EQ(published, 1);

    w.world.defaults->remove("hiddenRunningIndicators");
    w.world.clock.runDue();
    // Removing the key counts as hiding nothing, and as the set was not empty before, this is a
    // real change.
    EXPECT_TRUE(preferences.hidden->empty());
    EXPECT_EQ(published, 2);
}

// Another key's write leaves the choice unread; a reload of the file another
// program changed brings its choice in.
TEST(RunningIndicatorPreferences, OnlyItsKeyAndAReloadReachIt) {
    IndicatorWorld w;
    // Two defaults objects over one file: the second stands in for another program, whose write
    // the first learns of only by reloading.
    auto mine = UserDefaults::persistent("QZ.Harbex", w.home("QZ.Harbex.plist"));
    auto other = UserDefaults::persistent("QZ.Harbex", w.home("QZ.Harbex.plist"));
    RunningIndicatorPreferences preferences(mine);
    struct Case {
        const char* what;
        std::function<void()> write;
        bool read, mailShows;
    };
    // The order matters, since each case starts from the state the last one left. The reload hides
    // Mail, and only then can removing the key be seen to show it again.
    const Case cases[] = {
        {"another key", [&] { mine->set("appsFolderPinned", PlistValue::Array{}); }, false, true},
        {"a reload",
         [&] {
             other->set("hiddenRunningIndicators", PlistValue::Array{PlistValue(w.mail)});
             mine->reload();
         },
         true, false},
        {"its key", [&] { mine->remove("hiddenRunningIndicators"); }, true, true},
    };
    for (const auto& c : cases) {
        // Made before the write and the clock turn so that it covers the reads in both, and new
        // for each case so that earlier reads do not count.
        UserDefaults::ReadKeys read;
        c.write();
        w.world.clock.runDue();
        EXPECT_EQ(read.keys().count(DockSettings::hiddenRunningIndicators.name) != 0, c.read) << c.what;
        EXPECT_EQ(preferences.shows(w.mail), c.mailShows) << c.what;
    }
}

TEST(RunningIndicatorPreferences, SharedInstanceStartsFromTheStandardDefaults) {
    IndicatorWorld w;
    w.world.defaults->set("hiddenRunningIndicators", PlistValue::Array{PlistValue(w.home("MailLink.app"))});
    // The standard defaults are replaced before the shared instance is dropped, so that the next
    // call to shared() builds it from this world's values.
    UserDefaults::setStandard(w.world.defaults);
    RunningIndicatorPreferences::resetSharedForTesting();
    EXPECT_FALSE(RunningIndicatorPreferences::shared().shows(w.mail));
    EXPECT_EQ(&RunningIndicatorPreferences::shared(), &RunningIndicatorPreferences::shared());
    // Puts both globals back, so that later tests do not meet an instance tied to this world's
    // defaults.
    RunningIndicatorPreferences::resetSharedForTesting();
    UserDefaults::resetStandard();
}

TEST(AppIndicatorMenu, TheIndicatorSubmenuOffersClearingOnlyForMarkedAppsTheLibraryKnows) {
    struct Case {
        const char* name;
        std::optional<AppStatus> mark; // none: the app is not in the library
        Titles titles;
    };
    const std::vector<Case> cases = {
        {"unknown to the library", std::nullopt, {"Show Running Indicator"}},
        {"normal", AppStatus::normal, {"Show Running Indicator"}},
        {"newly installed", AppStatus::newlyInstalled, {"Show Running Indicator", "-", "Clear New Dot"}},
        {"recently updated", AppStatus::recentlyUpdated, {"Show Running Indicator", "-", "Clear Updated Dot"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndicatorWorld w;
        AppLibrary library(w.world.services());
        // The library knows its apps only after a scan, and the clear item is offered only for an
        // app it knows.
        w.world.runScan();
        RunningIndicatorPreferences preferences(w.world.defaults);
        // A known app is passed by its link, which means the menu has to resolve the path before
        // it can match the mark stored under the real one.
        const std::string path = c.mark ? w.home("MailLink.app") : w.home("Elsewhere/Other.app");
        if (c.mark && *c.mark != AppStatus::normal)
            library.marks = AppsFolderMarkMap{{w.mail, {*c.mark, t0}}};

        const ui::MenuItem item = AppIndicatorMenu::menuItem(path, preferences, library);
        EXPECT_EQ(item.title, "Indicator");
        // The item only carries the submenu; the actions belong to the rows inside it.
        EXPECT_FALSE(item.action);
        EXPECT_TRUE(item.keyEquivalent.empty());
        EXPECT_EQ(titles(item), c.titles);
        // Three rows mean the toggle, a separator and the clear item, so index 2 is the row to
        // choose.
        if (c.titles.size() == 3) {
            ui::RecordingMenuPresenter presenter;
            presenter.popUp({item}, {});
            EXPECT_TRUE(presenter.choose("Indicator/" + c.titles[2]));
            EXPECT_TRUE(library.marks->empty());
            // A menu is a snapshot, so the item is built again to see that the separator has gone
            // along with the clear row.
            EXPECT_EQ(titles(AppIndicatorMenu::menuItem(path, preferences, library)), Titles{"Show Running Indicator"});
        }
    }
}

TEST(AppIndicatorMenu, ShowRunningIndicatorTogglesFromTheStateTheMenuWasBuiltWith) {
    IndicatorWorld w;
    AppLibrary library(w.world.services());
    w.world.runScan();
    RunningIndicatorPreferences preferences(w.world.defaults);

    ui::RecordingMenuPresenter presenter;
    presenter.popUp({AppIndicatorMenu::menuItem(w.home("MailLink.app"), preferences, library)}, {});
    const ui::MenuItem* show = presenter.find("Indicator/Show Running Indicator");
    ASSERT_NE(show, nullptr);
    // On means the indicator is shown, which is the case for an app without a stored choice.
    EXPECT_EQ(show->state, ui::MenuItemState::on);
    EXPECT_TRUE(show->keyEquivalent.empty());
    ASSERT_TRUE(presenter.choose("Indicator/Show Running Indicator"));
    EXPECT_FALSE(preferences.shows(w.mail));
    EXPECT_EQ(w.storedPaths(), Paths{w.mail});

    // An item from a menu that stayed open keeps its state: choosing it again hides again.
    ASSERT_TRUE(presenter.choose("Indicator/Show Running Indicator"));
    EXPECT_FALSE(preferences.shows(w.mail));

    // A new menu reads the current choice, so the row is now off and choosing it shows the
    // indicator again.
    presenter.popUp({AppIndicatorMenu::menuItem(w.mail, preferences, library)}, {});
    EXPECT_EQ(presenter.find("Indicator/Show Running Indicator")->state, ui::MenuItemState::off);
    ASSERT_TRUE(presenter.choose("Indicator/Show Running Indicator"));
    EXPECT_TRUE(preferences.shows(w.home("MailLink.app")));
    EXPECT_EQ(w.storedPaths(), Paths{});
}

TEST(AppIndicatorMenu, ClearItemIsNamedAfterTheMarkAndAbsentWithoutOne) {
    IndicatorWorld w;
    AppLibrary library(w.world.services());
    w.world.runScan();
    // Both entries are copied from the library after the scan; their ids serve as the keys of the
    // mark map below.
    const AppEntry mail = *library.entry(w.mail);
    const AppEntry notes = *library.entry(w.notes);
    const struct {
        std::optional<AppStatus> mark;
        std::optional<std::string> title;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {AppStatus::newlyInstalled, "Clear New Dot"},
        {AppStatus::recentlyUpdated, "Clear Updated Dot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.value_or("no mark"));
        // Both apps get the same mark, so a clear that wiped the whole map would be caught by the
        // check on the second app.
        library.marks =
            c.mark ? AppsFolderMarkMap{{mail.id, {*c.mark, t0}}, {notes.id, {*c.mark, t0}}} : AppsFolderMarkMap{};
        const auto item = AppIndicatorMenu::clearItem(mail, library);
        // An app without a mark gets no item at all, rather than a disabled one.
        ASSERT_EQ(item.has_value(), c.title.has_value());
        if (!item)
            continue;
        EXPECT_EQ(item->title, *c.title);
        item->action();
        EXPECT_FALSE(library.marks->contains(mail.id));
        EXPECT_TRUE(library.marks->contains(notes.id)) << "only the entry's own mark goes";
    }
}

} // namespace runningindicatorpreferencestests
