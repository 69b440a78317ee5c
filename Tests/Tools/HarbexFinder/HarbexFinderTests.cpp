/*
 * Checks the file manager helper at two levels. The first tests call its functions in this
 * process, with lambdas in place of sending, launching and waiting, so that retries can be counted
 * without a running application. The others run the built program as a child process and listen
 * for it on a socket inside a temporary runtime folder. There the request goes from the program's
 * arguments to a harbex: URL, over the socket to the handler, which collects it in a vector or
 * counts it, and the handler's Status decides how the program ends.
 */
#include "FinderSync.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/URLComponents.h"
#include "Platform/URLEventChannel.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"
#include "Support/WhileQueueRuns.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace harbex;
using namespace harbex::testing;

TEST(FinderSyncTest, OneItemForContextMenusAndNoneForTheToolbar) {
    for (int kind : {0, 1, 2}) {
        // The result is empty for a kind without a menu, so it is asserted before the dereferences
        // below.
        auto menu = FinderSync::menu(kind);
        ASSERT_TRUE(menu) << kind;
        EXPECT_EQ(menu->title, "");
        ASSERT_EQ(menu->items.size(), 1u);
        EXPECT_EQ(menu->items[0].title, "Add to Harbex");
        EXPECT_EQ(menu->items[0].action, "addToHarbex:");
        EXPECT_EQ(menu->items[0].keyEquivalent, "");
    }
    for (int kind : {3, 4, -1})
        EXPECT_FALSE(FinderSync::menu(kind)) << kind;
}

TEST(FinderSyncTest, TheSelectionElseTheTargetAbsoluteAndWithoutTrailingSlash) {
    struct Case {
        // No value and an empty list are separate cases, and both must fall back to the target.
        std::optional<std::vector<std::string>> selected;
        std::optional<std::string> targeted;
        std::vector<std::string> expected;
    } cases[] = {
        {std::vector<std::string>{"/Applications/Utilities/", "/Applications/Notes.app"},
         "/Users",
         {"/Applications/Utilities", "/Applications/Notes.app"}},
        {std::vector<std::string>{}, "/Users/My Files/", {"/Users/My Files"}},
        {std::nullopt, "file:///Users/My%20Files/", {"/Users/My Files"}},
        {std::vector<std::string>{"notes.txt"}, std::nullopt, {"/home/anna/notes.txt"}},
        {std::vector<std::string>{"/"}, std::nullopt, {"/"}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        FinderSync::Controller controller{[&] { return c.selected; }, [&] { return c.targeted; }};
        // The second argument is the folder that relative names are resolved against: "notes.txt"
        // becomes "/home/anna/notes.txt". The root keeps its only slash, as stripping it would
        // leave an empty path.
        EXPECT_EQ(FinderSync::itemList(controller, "/home/anna"), c.expected);
    }
    int sends = 0;
    FinderSync::Opener opener{[&](const std::string&) {
                                  ++sends;
                                  return Status{};
                              },
                              {},
                              {}};
    // Having nothing to add counts as success, not as an error, and must end before any send.
    EXPECT_TRUE(FinderSync::addToHarbex({}, "/", opener));
    EXPECT_EQ(sends, 0) << "nothing chosen: nothing happens";
    // The space is escaped but the slashes stay as they are, so the path remains readable in the
    // query.
    EXPECT_EQ(FinderSync::addURL({"/Users/My Files"}), "harbex://add?path=/Users/My%20Files");
}

TEST(FinderSyncTest, ANotRunningApplicationIsStartedAndAskedAgain) {
    int sends = 0, launches = 0;
    FinderSync::Opener opener{[&](const std::string&) -> Status {
                                  // Sends one and two fail and the third succeeds. The first
                                  // failure leads to the launch, the second shows that a retry
                                  // doesn't launch again, and the success ends the loop, which
                                  // gives one launch and three sends.
                                  return ++sends < 3 ? Status(makeError("Harbex isn’t running.")) : Status{};
                              },
                              [&] {
                                  ++launches;
                                  return true;
                              },
                              [](double) {}};
    EXPECT_TRUE(FinderSync::open("harbex://add?path=/x", opener));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(sends, 3);

    // A running one that could not apply the request is neither started nor asked again.
    sends = launches = 0;
    opener.send = [&](const std::string&) -> Status {
        ++sends;
        return makeError("Harbex couldn’t save the Dock: No space left on device.");
    };
    // This is what tells the two kinds of failure apart: with a listener present, a failed send is
    // the application's own answer, so it is final and its message is passed on unchanged.
    opener.isListening = [] { return true; };
    const auto failed = FinderSync::open("harbex://add?path=/x", opener);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Harbex couldn’t save the Dock: No space left on device.");
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(sends, 1);
}

// Traced for the second path: the space forces quotes, % becomes %%, and $ and " each get a
// backslash that is then doubled, so $x"y ends as \\$x\\"y. A path without special characters
// stays bare.
TEST(FinderSyncTest, DesktopEntryArgumentsAreQuoted) {
    EXPECT_EQ(FinderSync::desktopExecArgument("/opt/harbex/HarbexFinder"), "/opt/harbex/HarbexFinder");
    // Quoted by the Exec rules, then each backslash doubled as the entry's strings ask.
    EXPECT_EQ(FinderSync::desktopExecArgument("/home/a b/100%/$x\"y"), R"("/home/a b/100%%/\\$x\\"y")");
    // An empty argument needs its quotes, or it would vanish from the command line.
    EXPECT_EQ(FinderSync::desktopExecArgument(""), R"("")");
}

// The real program, as the file manager runs it, reaching a listener on the
// application's channel: every path comes back exactly as it was chosen.
TEST(HarbexFinderProgramTest, PathsRoundTripThroughTheApplicationsChannel) {
    ManualClock clock;
    // Stands in for the session's runtime folder, so the program reaches this test's listener and
    // not a Harbex the developer has running. Only the owner may have access to it.
    TemporaryFolder runtime;
    ::chmod(runtime.path.c_str(), 0700);
    // The program is given only XDG_RUNTIME_DIR and works out the rest of this path itself, so
    // both sides must agree on it.
    const std::string socket = runtime.path + "/harbex/url-events.sock";
    ::mkdir((runtime.path + "/harbex").c_str(), 0700);
    std::vector<std::string> received;
    auto listener = URLEventListener::listen({.socketPath = socket}, [&](std::string url) {
        received.push_back(url);
        return Status{};
    });
    ASSERT_TRUE(listener) << listener.error().message;

    TemporaryFolder items;
    // These names hold characters with a meaning in URLs: & = # ? would cut a query short or split
    // it, % could be decoded twice, and + could come back as a space.
    const std::vector<std::string> paths = {
        items.folder("Users/anna/My Files"), items.file("tmp/a&b=c"), items.file("tmp/what#is?this"),
        items.file("Users/anna/Résumé – 日本語.pdf"), items.file("tmp/100% sure+plus")};
    const std::string tools = items.folder("Applications/Tools");
    ProcessOptions options;
    options.arguments = paths;
    // Passed with a trailing slash but expected back without one.
    options.arguments.push_back(tools + "/");
    options.environmentOverrides = {{"XDG_RUNTIME_DIR", runtime.path}};
    options.timeoutSeconds = 20;
    // The program waits for the listener's answer, which is given in this process, so the queue
    // has to be kept running until the child exits.
    auto run = whileQueueRuns(clock, [&] { return Process::run(HARBEX_FINDER_PATH, options); });
    ASSERT_TRUE(run);
    EXPECT_TRUE(run.value().succeeded()) << run.value().standardError;
    // All six paths travel in one URL, as repeated "path" values in the order they were given.
    ASSERT_EQ(received.size(), 1u);
    auto url = URLComponents::parse(received[0]);
    ASSERT_TRUE(url) << received[0];
    EXPECT_EQ(url->scheme, "harbex");
    EXPECT_EQ(url->host, "add");
    auto expected = paths;
    expected.push_back(tools);
    EXPECT_EQ(url->values("path"), expected);

    // Nothing selected: the folder the menu was opened on.
    const std::string desktop = items.folder("Users/anna/Desktop");
    // The options are reused, so the runtime folder still applies. The earlier URL also stays in
    // received, which is why two are expected next.
    options.arguments = {"--targeted", desktop + "/"};
    ASSERT_TRUE(whileQueueRuns(clock, [&] { return Process::run(HARBEX_FINDER_PATH, options); }));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(URLComponents::parse(received[1])->values("path"), std::vector<std::string>{desktop});

    options.arguments = {"--menu", "3"};
    // Neither this call nor the next should send anything, so they run without serving the queue.
    auto toolbar = Process::run(HARBEX_FINDER_PATH, options);
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar.value().standardOutput, "");
    options.arguments = {"--url", "https://example.org/"};
    auto foreign = Process::run(HARBEX_FINDER_PATH, options);
    ASSERT_TRUE(foreign);
    EXPECT_NE(foreign.value().exitStatus, 0) << "only harbex: links are handed on";
}

// What a person typing the command sees: help, refusals of what is not a path,
// and missing paths named instead of being sent.
TEST(HarbexFinderProgramTest, TheCommandLineExplainsItselfAndSendsOnlyWhatExists) {
    ManualClock clock;
    TemporaryFolder runtime;
    ::chmod(runtime.path.c_str(), 0700);
    ::mkdir((runtime.path + "/harbex").c_str(), 0700);
    std::vector<std::string> received;
    auto listener =
        URLEventListener::listen({.socketPath = runtime.path + "/harbex/url-events.sock"}, [&](std::string url) {
            received.push_back(url);
            return Status{};
        });
    ASSERT_TRUE(listener) << listener.error().message;
    TemporaryFolder items;
    const std::string notes = items.file("Notes.txt");
    // Only the path is built here; unlike file(), this creates nothing.
    const std::string gone = items / "Gone.txt";

    struct Case {
        std::vector<std::string> arguments;
        // 0 for help, 2 for a command line that can't be understood, 1 when a path is missing. A
        // missing path doesn't hold back the others: with notes and gone, notes is still sent and
        // the status is 1.
        int exitStatus;
        std::string output;            // a piece standard output holds ("" for none at all)
        std::string error;             // a piece standard error holds ("" for none at all)
        std::vector<std::string> sent; // the paths that reach Harbex (none: nothing is sent)
    } cases[] = {
        {{"--help"}, 0, "Usage: HarbexFinder", "", {}},
        {{"-h"}, 0, "--targeted FOLDER", "", {}},
        {{}, 2, "", "Usage: HarbexFinder", {}},
        {{"--frobnicate", notes}, 2, "", "Unknown option “--frobnicate”.", {}},
        {{gone}, 1, "", "No such file or folder: " + gone, {}},
        {{"--targeted", gone}, 1, "", "No such file or folder: " + gone, {}},
        {{notes, gone}, 1, "", "No such file or folder: " + gone, {notes}},
        {{"--", "-odd name"}, 1, "", "No such file or folder: " + items.path + "/-odd name", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        ProcessOptions options;
        options.arguments = c.arguments;
        // Relative arguments are resolved against this folder. The last case relies on it: after
        // "--", "-odd name" is a path and not an option, and is reported as lying in here.
        options.workingDirectory = items.path;
        options.environmentOverrides = {{"XDG_RUNTIME_DIR", runtime.path}};
        options.timeoutSeconds = 20;
        // The listener is shared by all cases, so what an earlier one received must be dropped.
        received.clear();
        auto run = whileQueueRuns(clock, [&] { return Process::run(HARBEX_FINDER_PATH, options); });
        ASSERT_TRUE(run);
        EXPECT_FALSE(run.value().timedOut);
        EXPECT_EQ(run.value().exitStatus, c.exitStatus) << run.value().standardError;
        // An empty string is found in any text, so "none at all" needs a comparison of its own.
        if (c.output.empty())
            EXPECT_EQ(run.value().standardOutput, "");
        else
            EXPECT_NE(run.value().standardOutput.find(c.output), std::string::npos) << run.value().standardOutput;
        if (c.error.empty())
            EXPECT_EQ(run.value().standardError, "");
        else
            EXPECT_NE(run.value().standardError.find(c.error), std::string::npos) << run.value().standardError;
        if (c.sent.empty()) {
            // Gives a request that is still on its way time to arrive; checking at once could miss
            // it.
            clock.advance(0.5);
            // The message is evaluated only on failure, when received has a first element.
            EXPECT_TRUE(received.empty()) << received.front();
            continue;
        }
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(URLComponents::parse(received[0])->values("path"), c.sent);
    }
}

// A Harbex that runs and could not apply the add says why; the command
// reports it and neither asks again nor starts another Harbex.
TEST(HarbexFinderProgramTest, AFailureTheApplicationAnswersIsReported) {
    ManualClock clock;
    TemporaryFolder runtime;
    ::chmod(runtime.path.c_str(), 0700);
    ::mkdir((runtime.path + "/harbex").c_str(), 0700);
    int received = 0;
    auto listener =
        URLEventListener::listen({.socketPath = runtime.path + "/harbex/url-events.sock"}, [&](std::string) {
            ++received;
            // This error travels back over the socket, and its text becomes the program's whole
            // standard error, followed by a newline.
            return Status(makeError("Harbex couldn’t save the Dock: No space left on device."));
        });
    ASSERT_TRUE(listener) << listener.error().message;
    TemporaryFolder items;
    ProcessOptions options;
    options.arguments = {items.file("Notes.txt")};
    options.environmentOverrides = {{"XDG_RUNTIME_DIR", runtime.path}};
    options.timeoutSeconds = 20;
    auto run = whileQueueRuns(clock, [&] { return Process::run(HARBEX_FINDER_PATH, options); });
    ASSERT_TRUE(run);
    EXPECT_FALSE(run.value().timedOut);
    EXPECT_EQ(run.value().exitStatus, 1);
    EXPECT_EQ(run.value().standardError, "Harbex couldn’t save the Dock: No space left on device.\n");
    EXPECT_EQ(received, 1) << "asked once";
}

// With no Harbex listening, HarbexFinder starts the Harbex beside it in the
// bundle. That Harbex outlives the command, so it must hold none of the
// command's streams: `HarbexFinder dir | head` would otherwise wait for Harbex
// to quit.
TEST(HarbexFinderProgramTest, TheHarbexItStartsHoldsNoneOfItsStreams) {
    ManualClock clock;
    TemporaryFolder runtime;
    ::chmod(runtime.path.c_str(), 0700);
    ::mkdir((runtime.path + "/harbex").c_str(), 0700);
    TemporaryFolder bundle;
    const std::string finder = bundle.folder("Harbex.app/Contents/PlugIns") + "/HarbexFinder";
    // The program looks for Harbex relative to its own location, so it must run from a copy inside
    // this bundle.
    std::filesystem::copy_file(HARBEX_FINDER_PATH, finder);
    // The script writes to a ".part" file and renames it to this name, so once the file exists it
    // is complete.
    const std::string streams = bundle / "streams";
    // A stand-in Harbex that reports where its standard streams lead.
    const std::string app = bundle.file("Harbex.app/Contents/MacOS/harbex",
                                        "#!/bin/sh\ntargets=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                        "printf '%s\\n' \"$targets\" > '" +
                                            streams + ".part'\nmv '" + streams + ".part' '" + streams + "'\n");
    std::filesystem::permissions(app, std::filesystem::perms::owner_all);
    const std::string folder = bundle.folder("Documents");

    ProcessOptions options;
    options.arguments = {folder};
    options.environmentOverrides = {{"XDG_RUNTIME_DIR", runtime.path}};
    options.timeoutSeconds = 30;
    Expected<ProcessResult> run = makeError("not run");
    // Runs on its own thread because the command keeps retrying until a listener appears, and this
    // thread has to create that listener in the meantime.
    std::thread command([&] { run = Process::run(finder, options); });

    // The stand-in has started: now Harbex "listens", and the command's retry reaches it.
    const bool started = waitUntil([&] { return std::filesystem::exists(streams); }, std::chrono::seconds(10));
    std::vector<std::string> received;
    auto listener =
        URLEventListener::listen({.socketPath = runtime.path + "/harbex/url-events.sock"}, [&](std::string url) {
            received.push_back(url);
            return Status{};
        });
    ASSERT_TRUE(listener) << listener.error().message;
    // Serves the queue here, since the command's request can only be answered while it runs.
    const bool delivered = clock.runUntil([&] { return !received.empty(); }, 20);
    // The thread writes run, so run may be read only after this join.
    command.join();
    ASSERT_TRUE(started) << "HarbexFinder never started the Harbex beside it";
    ASSERT_TRUE(delivered);
    EXPECT_EQ(URLComponents::parse(received[0])->values("path"), std::vector<std::string>{folder});
    ASSERT_TRUE(run);
    EXPECT_TRUE(run.value().succeeded()) << run.value().standardError;

    // One line each for standard input, output and error, in that order. An inherited pipe would
    // show up as "pipe:[...]" instead of /dev/null.
    std::ifstream file(streams);
    std::stringstream targets;
    targets << file.rdbuf();
    EXPECT_EQ(targets.str(), "/dev/null\n/dev/null\n/dev/null\n");
}
