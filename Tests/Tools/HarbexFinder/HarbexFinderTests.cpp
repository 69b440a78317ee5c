#include "FinderSync.h"

#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/URLComponents.h"
#include "Platform/URLEventChannel.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace harbex;
using namespace harbex::testing;

TEST(FinderSyncTest, OneItemForContextMenusAndNoneForTheToolbar) {
    for (int kind : {0, 1, 2}) {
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
        std::optional<std::vector<std::string>> selected;
        std::optional<std::string> targeted;
        std::vector<std::string> expected;
    } cases[] = {
        {std::vector<std::string>{"/Applications/Utilities/", "/Applications/Notes.app"}, "/Users",
         {"/Applications/Utilities", "/Applications/Notes.app"}},
        {std::vector<std::string>{}, "/Users/My Files/", {"/Users/My Files"}},
        {std::nullopt, "file:///Users/My%20Files/", {"/Users/My Files"}},
        {std::vector<std::string>{"notes.txt"}, std::nullopt, {"/home/anna/notes.txt"}},
        {std::vector<std::string>{"/"}, std::nullopt, {"/"}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        FinderSync::Controller controller{[&] { return c.selected; }, [&] { return c.targeted; }};
        EXPECT_EQ(FinderSync::itemList(controller, "/home/anna"), c.expected);
    }
    int sends = 0;
    FinderSync::Opener opener{[&](const std::string&) { ++sends; return Status{}; }, {}, {}};
    EXPECT_TRUE(FinderSync::addToHarbex({}, "/", opener));
    EXPECT_EQ(sends, 0) << "nothing chosen: nothing happens";
    EXPECT_EQ(FinderSync::addURL({"/Users/My Files"}), "harbex://add?path=/Users/My%20Files");
}

TEST(FinderSyncTest, ANotRunningApplicationIsStartedAndAskedAgain) {
    int sends = 0, launches = 0;
    FinderSync::Opener opener{[&](const std::string&) -> Status {
                                  return ++sends < 3 ? Status(makeError("Harbex isn’t running.")) : Status{};
                              },
                              [&] { ++launches; return true; }, [](double) {}};
    EXPECT_TRUE(FinderSync::open("harbex://add?path=/x", opener));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(sends, 3);
}

TEST(FinderSyncTest, DesktopEntryArgumentsAreQuoted) {
    EXPECT_EQ(FinderSync::desktopExecArgument("/opt/harbex/HarbexFinder"), "/opt/harbex/HarbexFinder");
    // Quoted by the Exec rules, then each backslash doubled as the entry's strings ask.
    EXPECT_EQ(FinderSync::desktopExecArgument("/home/a b/100%/$x\"y"), R"("/home/a b/100%%/\\$x\\"y")");
    EXPECT_EQ(FinderSync::desktopExecArgument(""), R"("")");
}

// The real program, as the file manager runs it, reaching a listener on the
// application's channel: every path comes back exactly as it was chosen.
TEST(HarbexFinderProgramTest, PathsRoundTripThroughTheApplicationsChannel) {
    ManualClock clock;
    TemporaryFolder runtime;
    ::chmod(runtime.path.c_str(), 0700);
    const std::string socket = runtime.path + "/harbex/url-events.sock";
    ::mkdir((runtime.path + "/harbex").c_str(), 0700);
    std::vector<std::string> received;
    auto listener = URLEventListener::listen({.socketPath = socket}, [&](std::string url) { received.push_back(url); });
    ASSERT_TRUE(listener) << listener.error().message;

    const std::vector<std::string> paths = {"/Users/anna/My Files", "/tmp/a&b=c", "/tmp/what#is?this",
                                            "/Users/anna/Résumé – 日本語.pdf", "/tmp/100% sure+plus"};
    ProcessOptions options;
    options.arguments = paths;
    options.arguments.push_back("/Applications/Tools/");
    options.environmentOverrides = {{"XDG_RUNTIME_DIR", runtime.path}};
    options.timeoutSeconds = 20;
    auto run = Process::run(HARBEX_FINDER_PATH, options);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run.value().succeeded()) << run.value().standardError;
    ASSERT_TRUE(clock.runUntil([&] { return !received.empty(); }));
    auto url = URLComponents::parse(received[0]);
    ASSERT_TRUE(url) << received[0];
    EXPECT_EQ(url->scheme, "harbex");
    EXPECT_EQ(url->host, "add");
    auto expected = paths;
    expected.push_back("/Applications/Tools");
    EXPECT_EQ(url->values("path"), expected);

    // Nothing selected: the folder the menu was opened on.
    options.arguments = {"--targeted", "/Users/anna/Desktop/"};
    ASSERT_TRUE(Process::run(HARBEX_FINDER_PATH, options));
    ASSERT_TRUE(clock.runUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(URLComponents::parse(received[1])->values("path"), std::vector<std::string>{"/Users/anna/Desktop"});

    options.arguments = {"--menu", "3"};
    auto toolbar = Process::run(HARBEX_FINDER_PATH, options);
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar.value().standardOutput, "");
    options.arguments = {"--url", "https://example.org/"};
    auto foreign = Process::run(HARBEX_FINDER_PATH, options);
    ASSERT_TRUE(foreign);
    EXPECT_NE(foreign.value().exitStatus, 0) << "only harbex: links are handed on";
}
