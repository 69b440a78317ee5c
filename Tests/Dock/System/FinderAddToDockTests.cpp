/*
 * Exercises the receiver that turns requests into Dock additions, along its four ways in: a URL,
 * the Services message, the macOS Dock's own file, and a local socket. The fixture hands it
 * callbacks that log into vectors, so a test sees what was added, by which callback and in what
 * order. For the Dock's file the receiver keeps a list of paths already seen in the settings: the
 * first check fills it, and later checks import what it lacks. Virtual time drives the delays,
 * while the file watch and the socket need real waiting, so tests switch between clock.advance and
 * clock.runUntil or whileQueueRuns.
 */
#include "Dock/System/FinderAddToDock.h"
#include "DockSystemTestSupport.h"
#include "Platform/DesktopIntegration.h"
#include "Platform/URLComponents.h"
#include "Platform/URLEventChannel.h"
#include "Support/WhileQueueRuns.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harbex;
using namespace harbex::testing;

class FinderAddToDockTests : public DockSystemFixture {
protected:
    std::vector<std::string> added; // "pin <path>" or "add <path>", in order
    std::vector<std::string> profileRequests;
    // Read by the callback at each request, so a test can take the Dock model away after the
    // receiver was built.
    bool modelExists = true;
    std::unique_ptr<FinderAddToDock> receiver;
    // This initializer runs before SetUp, so it may use only what the base fixture has ready once
    // constructed.
    std::string socket = folder / "url-events.sock";
    std::string mail, notes, photos, documents;

    void SetUp() override {
        DockSystemFixture::SetUp();
        mail = makeApp("Mail");
        notes = makeApp("Notes");
        photos = makeApp("Photos");
        documents = home + "/Documents";
        EXPECT_TRUE(FileSystem::createDirectories(documents));
        // Built but not started. A test that needs the socket or the file watch calls start()
        // itself, after giving the Dock its contents, since start() takes what it finds there as
        // already seen.
        receiver = std::make_unique<FinderAddToDock>(FinderAddToDockServices{
            .model = [this]() -> std::optional<DockAdditions> {
                // No value means there is no Dock to add to yet. That is a failed request, unlike
                // a request with nothing usable in it.
                if (!modelExists)
                    return std::nullopt;
                // Apps go to the first callback and folders to the second. The prefix in the log
                // records which one was chosen.
                return DockAdditions{[this](const std::string& path) { added.push_back("pin " + path); },
                                     [this](const std::string& path) { added.push_back("add " + path); }};
            },
            .switchProfile = [this](const URLComponents& url) { profileRequests.push_back(url.string()); },
            .socketPath = socket,
        });
    }
    void TearDown() override {
        // The receiver goes first: its callbacks capture this fixture, and a started one still
        // holds the socket and the file watch.
        receiver.reset();
        DockSystemFixture::TearDown();
    }

    // A tile with just the type and the URL. It has no label or bundle identifier, so an import
    // can rest on nothing but the path.
    static PlistValue tile(const std::string& path) {
        return PlistValue(PlistValue::Dictionary{
            {"tile-data",
             PlistValue::Dictionary{
                 {"file-data", PlistValue::Dictionary{{"_CFURLString", URLText::fileURL(path, true)}}}}},
            {"tile-type", "file-tile"}});
    }
    // Replaces both lists at each call. Leaving out the second argument therefore empties
    // persistent-others rather than keeping what an earlier call put there.
    void dockHolds(const std::vector<std::string>& apps, const std::vector<std::string>& others = {}) {
        PlistValue::Array appTiles, otherTiles;
        for (const auto& path : apps)
            appTiles.push_back(tile(path));
        for (const auto& path : others)
            otherTiles.push_back(tile(path));
        setSystemDock("persistent-apps", appTiles);
        setSystemDock("persistent-others", otherTiles);
    }
    // Waits (in real time) for the file watch to report the Dock's file, and a
    // little longer for the rest of a burst, without moving virtual time.
    bool checkScheduled() {
        // False after ten seconds without a report, which lets the caller's ASSERT fail instead of
        // hanging.
        if (!clock.runUntil([&] { return receiver->isCheckPending(); }, 10))
            return false;
        // The condition is never true, so this waits the full 0.3 s. Late reports of the same
        // burst arrive now and not while the test is measuring the delay in virtual time.
        clock.runUntil([] { return false; }, 0.3);
        return receiver->isCheckPending();
    }
};

TEST_F(FinderAddToDockTests, TheAddURLAddsExistingAbsolutePathsInOrder) {
    // One row per URL. A row with an empty list still expects handleURL to return true: a URL that
    // adds nothing counts as handled, and false is left for a missing Dock model.
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> added;
    };
    // Absolute but never created, so it is dropped for being missing and not for its form.
    const std::string gone = home + "/Gone";
    // Unusable paths are dropped one by one: of a relative path, a missing one and notes, notes is
    // still pinned. The path with ".." is logged in its short form, home/Documents. The path with
    // %00 is refused whole; cut at the NUL it would name the existing Documents folder and wrongly
    // be added.
    for (const Case& c : std::vector<Case>{
             {"an app, then a folder", AddToDockRequest::url({mail, documents}), {"pin " + mail, "add " + documents}},
             {"an upper-case scheme", "HARBEX://add?path=" + URLText::percentEncoded(mail, "/"), {}},
             {"another scheme", "harbix://add?path=" + URLText::percentEncoded(mail, "/"), {}},
             {"a relative path and a missing one",
              AddToDockRequest::url({"Applications/Mail.app", gone, notes}),
              {"pin " + notes}},
             {"another host", "harbex://open?path=" + URLText::percentEncoded(mail, "/"), {}},
             {"no host", "harbex:add?path=" + URLText::percentEncoded(mail, "/"), {}},
             {"an empty path and a path without value", "harbex://add?path=&path", {}},
             {"not a URL", "harbex://add?path=/with space", {}},
             {"a path that walks up", AddToDockRequest::url({home + "/Documents/../Documents"}), {"add " + documents}},
             {"a NUL inside a path",
              "harbex://add?path=" + URLText::percentEncoded(documents, "/") + "%00/anything",
              {}},
         }) {
        // All rows share one receiver and one log, so the log must start empty for each.
        added.clear();
        EXPECT_TRUE(receiver->handleURL(c.url));
        EXPECT_EQ(added, c.added) << c.name;
    }
    EXPECT_TRUE(profileRequests.empty());
}

TEST_F(FinderAddToDockTests, ARequestIsBoundedAndNeedsTheDockModel) {
    // Five paths over the limit, all the same folder. Repeats are neither merged nor skipped, so
    // the log ends up with exactly the maximum and shows that the cut is made by count.
    std::vector<std::string> many(FinderAddToDock::maximumPathsPerRequest + 5, documents);
    EXPECT_TRUE(receiver->handleURL(AddToDockRequest::url(many)));
    EXPECT_EQ(added.size(), FinderAddToDock::maximumPathsPerRequest);

    added.clear();
    modelExists = false;
    // The same kind of URL that succeeded above now returns false, which tells the caller that the
    // request was not carried out.
    EXPECT_FALSE(receiver->handleURL(AddToDockRequest::url({mail})));
    EXPECT_TRUE(added.empty());
}

TEST_F(FinderAddToDockTests, TheProfileHostGoesToTheProfileSwitcher) {
    EXPECT_TRUE(receiver->handleURL("harbex://profile?name=Work"));
    // Switching profiles doesn't depend on the Dock model: the second URL is accepted without one.
    // Both URLs reach the switcher whole, so telling a name from an id is left to it.
    modelExists = false;
    EXPECT_TRUE(receiver->handleURL("harbex://profile?id=7D5E6A2C-1111-4222-8333-944455556666"));
    EXPECT_EQ(profileRequests, (std::vector<std::string>{"harbex://profile?name=Work",
                                                         "harbex://profile?id=7D5E6A2C-1111-4222-8333-944455556666"}));
    EXPECT_TRUE(added.empty());
}

TEST_F(FinderAddToDockTests, TheServicesMessageAddsExistingFilesOrSaysWhyNot) {
    // Two answers are kept apart: a proper file URL whose file is missing gives "Nothing there",
    // while a list without one usable file URL gives "Nothing to add".
    EXPECT_EQ(receiver->addToHarbex({URLText::fileURL(home + "/Gone.txt", false)}), "Nothing there to add to Harbex.");
    // The app exists, but it is given as a bare path and not as a file URL, so it doesn't count
    // either.
    EXPECT_EQ(receiver->addToHarbex({"https://example.com/x", mail}), "Nothing to add to Harbex.") << "file URLs only";
    EXPECT_EQ(receiver->addToHarbex({}), "Nothing to add to Harbex.");
    EXPECT_EQ(receiver->addToHarbex({URLText::fileURL(documents, true) + "%00x"}), "Nothing to add to Harbex.");
    // No text means success. One existing item is enough for that, and the missing one beside it
    // is passed over without a message.
    EXPECT_EQ(receiver->addToHarbex({URLText::fileURL(mail, true), URLText::fileURL(home + "/Gone.txt", false)}),
              std::nullopt);
    EXPECT_EQ(added, std::vector<std::string>{"pin " + mail});
    modelExists = false;
    // Without a Dock model a valid request gets the same words as an empty one.
    EXPECT_EQ(receiver->addToHarbex({URLText::fileURL(mail, true)}), "Nothing to add to Harbex.");
}

TEST_F(FinderAddToDockTests, ThreeAddsToTheMacOSDockGiveOneCheckAfterTheLastAndPinInPathOrder) {
    // Must come before start(): the tile is there when the seen list is first filled, so it is
    // recorded and not imported.
    dockHolds({mail});
    receiver->start();
    EXPECT_EQ(defaults->stringArray(DockSettings::finderAddToDockSeen.name), std::vector<std::string>{mail})
        << "seeded at start";
    EXPECT_TRUE(added.empty()) << "what was already there is not imported";
    // start() may already have checked, so the test counts from here instead of from zero.
    const int checksAtStart = receiver->checkCount();

    // Three changes in a row. If each led to its own check, the count below would rise by more
    // than one.
    dockHolds({mail, photos});
    dockHolds({mail, photos, notes});
    dockHolds({mail, photos, notes}, {documents});
    ASSERT_TRUE(checkScheduled());
    // The check is due 0.4 s after the last change: nothing at 0.39, and the remaining 0.01 sets
    // it off.
    clock.advance(0.39);
    EXPECT_TRUE(added.empty());
    clock.advance(0.01);
    EXPECT_EQ(receiver->checkCount(), checksAtStart + 1);
    // Both Dock lists are merged before sorting: the folder from persistent-others comes ahead of
    // the apps, and Notes ahead of Photos although its tile stands after it.
    EXPECT_EQ(added, (std::vector<std::string>{"add " + documents, "pin " + notes, "pin " + photos}))
        << "new entries in ascending path order";
}

TEST_F(FinderAddToDockTests, WhileMirroringOrNotFollowingChangesAreRecordedButNotImported) {
    // Either setting alone must stop the import. With both removed, as in the other tests, new
    // tiles are imported, so each round changes exactly one thing.
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, bool>>{{"mirrorMacDock", true}, {"followFinderAddToDock", false}}) {
        added.clear();
        defaults->remove("mirrorMacDock");
        defaults->remove("followFinderAddToDock");
        dockHolds({mail});
        // Forgetting the seen list makes the next check fill it again from {mail} instead of
        // comparing with the list of the round before.
        defaults->remove(DockSettings::finderAddToDockSeen.name);
        receiver->check(); // seeds
        defaults->set(key, value);
        dockHolds({mail, notes});
        // Notes is new here. It has to enter the seen list even though it isn't added, or it would
        // be imported as soon as the setting is switched back.
        receiver->check();
        EXPECT_TRUE(added.empty()) << key;
        EXPECT_EQ(defaults->stringArray(DockSettings::finderAddToDockSeen.name),
                  (std::vector<std::string>{mail, notes}))
            << key;

        defaults->remove(key); // switching back later does not import them
        receiver->check();
        EXPECT_TRUE(added.empty()) << key;
    }
}

TEST_F(FinderAddToDockTests, AnUnreadableDockFileKeepsTheSeenList) {
    dockHolds({mail, notes});
    receiver->check();
    const std::string file = FinderAddToDock::file();
    // A property list cut off in the middle, and an empty file: both are what a reader may meet
    // while the file is being rewritten.
    for (const std::string& broken :
         {std::string("<?xml version=\"1.0\"?><plist><dict><key>persistent-apps"), std::string("")}) {
        ASSERT_TRUE(FileSystem::writeAtomically(file, broken));
        receiver->check();
        EXPECT_EQ(defaults->stringArray(DockSettings::finderAddToDockSeen.name),
                  (std::vector<std::string>{mail, notes}));
    }
    // A missing file is treated like a broken one. Taken for an empty Dock, it would clear the
    // seen list, and the next good read would import Mail and Notes as if they were new.
    EXPECT_TRUE(FileSystem::removeItem(file));
    receiver->check();
    EXPECT_EQ(defaults->stringArray(DockSettings::finderAddToDockSeen.name), (std::vector<std::string>{mail, notes}));

    // The next good read imports only what is really new.
    PreferencesDomains fresh(home + "/Library/Preferences");
    // Mail and Notes are still in the seen list, so of these three tiles only Photos is new.
    PlistValue::Array tiles{tile(mail), tile(notes), tile(photos)};
    fresh.setValue("com.apple.dock", "persistent-apps", tiles);
    receiver->check();
    EXPECT_EQ(added, std::vector<std::string>{"pin " + photos});
}

TEST_F(FinderAddToDockTests, TheFinderExtensionsRequestArrivesOverTheSocket) {
    dockHolds({});
    receiver->start();
    ASSERT_TRUE(receiver->isListening());
    struct stat info {};
    // lstat doesn't follow links, so the type and mode are those of the entry at this very path.
    ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Read and write for the owner alone, which already keeps other ordinary users from
    // connecting.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // send() blocks until it is answered, and the answer needs the queue this test drives. Called
    // directly it would wait for work that nobody runs.
    auto sent = whileQueueRuns(clock, [&] { return AddToDockRequest::send({notes, documents}, socket); });
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_EQ(added, (std::vector<std::string>{"pin " + notes, "add " + documents})) << "added before the answer";
    EXPECT_EQ(Workspace::shared().openedItems().size(), 0u) << "nothing is opened";

    receiver.reset();
    EXPECT_FALSE(FileSystem::exists(socket)) << "the socket goes with the receiver";
    // No queue needs to run here: with the socket gone, the connection itself fails.
    EXPECT_FALSE(AddToDockRequest::send({notes}, socket)) << "nobody listens";
}

// "Add to Harbex" hears "ok" only for an add that is on disk: a dock that
// can't be saved is the request's failure, in words the user can act on.
TEST_F(FinderAddToDockTests, AnAddThatCantBeSavedIsAnsweredWithTheFailure) {
    // Settings whose folder is a file: no save succeeds, whoever we are.
    const std::string blocked = folder.file("blocked-preferences");
    // The parent of this path is a plain file, so neither the folder nor the settings file can be
    // created. Permissions play no part, which makes it fail for root as well.
    auto unsaved = UserDefaults::persistent(UserDefaults::applicationDomain, blocked + "/QZ.Harbex.plist");
    // Replaces the settings for the whole process, so the fixture's own must be put back at the
    // end of the test.
    UserDefaults::setStandard(unsaved);
    // The receiver from SetUp was never started and so holds no socket; this one can use the same
    // path.
    receiver = std::make_unique<FinderAddToDock>(FinderAddToDockServices{
        .model = [this]() -> std::optional<DockAdditions> {
            // As the dock model keeps its tiles: in the settings.
            auto keep = [this](const std::string& path) {
                added.push_back(path);
                UserDefaults::standard()->set("dockProfiles", PlistValue(path));
            };
            return DockAdditions{keep, keep};
        },
        .socketPath = socket,
    });
    dockHolds({});
    receiver->start();
    ASSERT_TRUE(receiver->isListening());

    auto sent = whileQueueRuns(clock, [&] { return AddToDockRequest::send({documents}, socket); });
    // The addition was made although the sender hears a failure: the receiver adds first, then
    // saves, then answers with the outcome of the save.
    EXPECT_EQ(added, std::vector<std::string>{documents});
    ASSERT_FALSE(sent) << "answered ok for an add that is not on disk";
    EXPECT_TRUE(sent.error().message.starts_with("Harbex couldn’t save the Dock: ")) << sent.error().message;

    // Without a dock to add to, the sender hears that too.
    modelExists = false;
    // The assignment destroys the earlier receiver, which still listens at this path. start() has
    // to come after it, when the path is free again.
    receiver = std::make_unique<FinderAddToDock>(FinderAddToDockServices{
        .model = [] { return std::optional<DockAdditions>(); },
        .socketPath = socket,
    });
    receiver->start();
    sent = whileQueueRuns(clock, [&] { return AddToDockRequest::send({documents}, socket); });
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, "Harbex has no Dock to add to yet.");
    // Later tests use the standard settings too and must not inherit the ones that can't be saved.
    UserDefaults::setStandard(defaults);
}

TEST_F(FinderAddToDockTests, ARequestFromAnotherUserIsRefused) {
    // Atomic, so the count holds whichever thread the listener calls the handler on.
    std::atomic<int> heard{0};
    // The listener of a user whose id is not ours.
    auto listener = URLEventListener::listen({.socketPath = socket, .allowedUser = ::getuid() + 1}, [&](std::string) {
        ++heard;
        return Status{};
    });
    ASSERT_TRUE(listener) << listener.error().message;
    EXPECT_FALSE(AddToDockRequest::send({notes}, socket));
    EXPECT_EQ((*listener)->refusedCount(), 1);
    // Gives a wrongly accepted message time to reach the handler before the count is compared with
    // zero.
    clock.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(heard, 0);
}

TEST_F(FinderAddToDockTests, ARequestFromARealOtherUserIsRefusedByItsCredentials) {
    // Only root can take on another user's id. Elsewhere the test before this one covers the
    // refusal.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    receiver->start();
    ASSERT_TRUE(receiver->isListening());
    // Open the way to the socket, so that only the peer check stands between.
    ::chmod(folder.path.c_str(), 0755);
    ::chmod(socket.c_str(), 0666);
    // The child does nothing but change its user, send and leave through _exit, so the test
    // framework's and the fixture's clean-up don't run a second time in it.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to do it. Exit code 3 keeps a failed change apart from a refused request, which is 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(AddToDockRequest::send({notes}, socket) ? 0 : 1);
    }
    int status = 0;
    // The parent blocks here without running its queue, so the refusal has to reach the child
    // without the queue's help.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "refused";
    clock.runUntil([] { return false; }, 0.1);
    EXPECT_TRUE(added.empty());
    // The counter-check: with the same socket and the same modes our own user succeeds, so it was
    // the user's id that made the difference.
    ASSERT_TRUE(whileQueueRuns(clock, [&] { return AddToDockRequest::send({notes}, socket); }))
        << "our own user still gets through";
    EXPECT_EQ(added.size(), 1u);
}

// The desktop's files for our URL scheme and the file managers' command are
// other programs' too: written only once the user turns the integration on,
// and not at every start before that.
TEST_F(FinderAddToDockTests, TheDesktopLearnsOurSchemeOnlyOnceTheUserTurnsItOn) {
    // All three places lie under the test's home, which keeps the files of the desktop running the
    // tests out of it.
    const DesktopIntegration::Locations where{home + "/.local/share", home + "/.config", {home + "/etc-xdg"}};
    const std::string finder = home + "/HarbexFinder";
    write(finder, "#!/bin/sh\n", 0755);
    const std::string handler = where.dataHome + "/applications/" + DesktopIntegration::urlHandlerName;
    int integrations = 0;
    auto start = [&] {
        receiver = std::make_unique<FinderAddToDock>(FinderAddToDockServices{
            .model = [] { return std::optional<DockAdditions>(); },
            .switchProfile = {},
            .socketPath = socket,
            .integrate =
                [&] {
                    ++integrations;
                    ASSERT_TRUE(DesktopIntegration::install(finder, where));
                },
        });
        receiver->start();
    };
    // The receiver from SetUp has no integrate callback and uses the same socket path, so it goes
    // before the first start.
    receiver.reset();
    start();
    clock.runDue();
    EXPECT_EQ(integrations, 0);
    EXPECT_FALSE(FileSystem::exists(handler));
    EXPECT_FALSE(FileSystem::exists(where.configHome + "/mimeapps.list"));

    // The change of the setting alone sets off the integration; the receiver isn't started again.
    defaults->set("desktopIntegration", true);
    clock.runDue();
    EXPECT_EQ(integrations, 1);
    EXPECT_TRUE(FileSystem::exists(handler));
    // The receiver hears of other settings as well, and must act on a change of its own setting
    // and not on each notice.
    defaults->set("iconSize", 60.0);
    clock.runDue();
    EXPECT_EQ(integrations, 1) << "another setting's change integrates nothing";

    receiver.reset();
    start();
    // Checked without running the queue: a start with the setting on integrates before start()
    // returns.
    EXPECT_EQ(integrations, 2) << "while on, each start tells the desktop again, as the bundle may have moved";
}
