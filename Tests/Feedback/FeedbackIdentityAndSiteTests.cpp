/*
 * Checks the parts that feedback rests on, each by itself and without a server: the stored
 * identity, the choice of the service's address, the notifications for replies and the diagnostics
 * report. Settings live in memory and files in temporary folders. The parts get their sources
 * passed in, so a test can change a source and call again to see the effect. Only the random
 * source for new identities is set process-wide, and the keychain fixture clears it after each
 * test.
 */
#include "Feedback/FeedbackDiagnostics.h"
#include "Feedback/FeedbackKeychain.h"
#include "Feedback/FeedbackNotifications.h"
#include "Feedback/FeedbackSite.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/Permissions.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

class FeedbackKeychainTest : public ::testing::Test {
protected:
    // An empty function takes out the source a test has put in, so a failing one can't affect the
    // next test.
    void TearDown() override { FeedbackKeychain::setRandomSourceForTesting({}); }
    TemporaryFolder folder;
    Keychain keychain{folder.path + "/Keychains"};

    // Writes raw text under the service and account that FeedbackKeychain reads, going round its
    // own format, so a test can plant an item it wouldn't write itself.
    void store(const std::string& text) {
        ASSERT_TRUE(keychain.setGenericPassword(FeedbackKeychain::service, FeedbackKeychain::account,
                                                Keychain::Secret(text.begin(), text.end())));
    }
};

TEST_F(FeedbackKeychainTest, MadeOnceWithItsLabelsAndReusedAfterwards) {
    EXPECT_FALSE(FeedbackKeychain::load(keychain));
    EXPECT_FALSE(FileSystem::exists(keychain.filePath())) << "a load never writes";

    auto first = FeedbackKeychain::loadOrCreate(keychain);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->created);
    EXPECT_TRUE(first->identity.isWellFormed());
    auto labels = keychain.labels(FeedbackKeychain::service, FeedbackKeychain::account);
    // Two questions in one: whether the call worked, and whether there is such an item. Both must
    // hold before the labels are read.
    ASSERT_TRUE(labels && labels.value());
    EXPECT_EQ(labels.value()->label, "Harbex Feedback Replies");
    EXPECT_EQ(labels.value()->description, "Harbex feedback reply channel");

    auto second = FeedbackKeychain::loadOrCreate(keychain);
    ASSERT_TRUE(second);
    // created tells whether this very call made the identity, not whether one exists.
    EXPECT_FALSE(second->created);
    EXPECT_EQ(second->identity, first->identity);

    FeedbackKeychain::remove(keychain);
    EXPECT_FALSE(FeedbackKeychain::load(keychain));
}

TEST_F(FeedbackKeychainTest, UnusableItemsAreReplacedAndAFailingSourceGivesNothing) {
    // The second item is readable JSON with both fields filled in, yet it's refused. So the values
    // are checked too, not just the format.
    for (std::string bad : {std::string("not json"), R"({"installation":")" + std::string(32, 'A') + R"(","secret":")" +
                                                         std::string(43, 'a') + "\"}"}) {
        store(bad);
        EXPECT_FALSE(FeedbackKeychain::load(keychain)) << bad;
        auto fresh = FeedbackKeychain::loadOrCreate(keychain);
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->created);
        // Loading again shows that the bad item was overwritten in the keychain and not merely
        // skipped.
        EXPECT_EQ(FeedbackKeychain::load(keychain), fresh->identity);
    }
    // Removed first, because a stored identity would be returned without any need for random
    // bytes.
    FeedbackKeychain::remove(keychain);
    FeedbackKeychain::setRandomSourceForTesting([](std::size_t) { return std::nullopt; });
    EXPECT_FALSE(FeedbackKeychain::loadOrCreate(keychain));
    // The failed attempt must not leave a half-made item behind.
    EXPECT_FALSE(FeedbackKeychain::load(keychain));
}

TEST(FeedbackSiteTest, TheFeedsFolderOrAnExactLoopbackTestSite) {
    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    const std::optional<std::string> feed = "https://updates.example.org/harbex/appcast.xml";
    // The feed's address is cut after its last slash: "appcast.xml" goes and the slash stays, so a
    // relative path can be added directly.
    EXPECT_EQ(FeedbackSite::site(*defaults, feed), "https://updates.example.org/harbex/");
    EXPECT_EQ(FeedbackSite::appending(*FeedbackSite::site(*defaults, feed), "api/feedback"),
              "https://updates.example.org/harbex/api/feedback");
    EXPECT_FALSE(FeedbackSite::site(*defaults, std::nullopt));
    EXPECT_FALSE(FeedbackSite::site(*defaults, std::string("http://updates.example.org/harbex/appcast.xml")))
        << "the service is reached over HTTPS only";

    struct Case {
        const char* testSite;
        bool used;
    } cases[] = {
        {"http://localhost:8080/dev", true},
        {"http://127.0.0.1:9000/x/", true},
        {"http://LOCALHOST:8080/dev", false},
        {"http://[::1]:8080/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://127.0.0.1@example.com/", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        defaults->set(FeedbackSettings::feedbackTestSite.name, PlistValue(c.testSite));
        // A refused test site isn't an error, and the feed's folder is used instead. An accepted
        // one comes back unchanged, so "/dev" gets no closing slash.
        EXPECT_EQ(FeedbackSite::site(*defaults, feed),
                  c.used ? std::optional<std::string>(c.testSite)
                         : std::optional<std::string>("https://updates.example.org/harbex/"))
            << c.testSite;
    }
}

TEST(FeedbackNotificationsTest, OneNotificationPerConversationWithAShortenedBody) {
    ManualClock clock;
    SimulatedWorld world;
    world.setPermission(Permission::notifications, PermissionStatus::allowed);
    Permissions permissions(world);
    UserNotifications center(permissions);
    FeedbackNotifications notifications(center);

    // 160 characters still fit. At 161 the text is cut to 157 plus the ellipsis, 158 characters in
    // all.
    EXPECT_EQ(FeedbackNotifications::bodyText(std::string(160, 'x')), std::string(160, 'x'));
    EXPECT_EQ(FeedbackNotifications::bodyText(std::string(161, 'x')), std::string(157, 'x') + "…");
    EXPECT_EQ(FeedbackNotifications::bodyText("one\ntwo\nthree"), "one two three");
    // Each of these is a thumb and a skin tone, two code points and eight bytes in UTF-8 that show
    // as one character. The cut has to fall after the 157th whole one and must not separate a
    // thumb from its tone.
    std::string emoji;
    for (int i = 0; i < 161; ++i)
        emoji += "👍🏽";
    std::string shortened;
    for (int i = 0; i < 157; ++i)
        shortened += "👍🏽";
    EXPECT_EQ(FeedbackNotifications::bodyText(emoji), shortened + "…") << "characters, not bytes";

    FeedbackThread thread;
    thread.id = "T1";
    thread.kindTitle = "Feedback";
    // A subject of blanks counts as none, so the subtitle falls back to kindTitle.
    thread.subject = " ";
    notifications.announce({1, FeedbackMessage::Sender::developer, "first", Date(0)}, thread);
    clock.runDue();
    // Same conversation, so the same identifier, "feedback-T1". The second notification takes the
    // place of the first instead of joining it.
    notifications.announce({2, FeedbackMessage::Sender::developer, "second", Date(0)}, thread);
    clock.runDue();
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_EQ(center.delivered()[0].body, "second");
    EXPECT_EQ(center.delivered()[0].subtitle, "Feedback");
    EXPECT_EQ(center.delivered()[0].identifier, "feedback-T1");
    EXPECT_EQ(center.delivered()[0].userInfo.at("feedbackThread"), "T1");

    std::vector<std::string> opened;
    notifications.openConversation = [&](const std::string& id) { opened.push_back(id); };
    notifications.handleClick(center.delivered()[0]);
    notifications.handleClick(LocalNotification{"clock-alarm", "Alarm", "", "", false, std::nullopt, {}, ""});
    // Due work runs before the check, so an opening wrongly queued for the alarm would show up as
    // a second entry.
    clock.runDue();
    EXPECT_EQ(opened, std::vector<std::string>{"T1"}) << "an alarm's click only completes";

    notifications.clear(thread);
    EXPECT_TRUE(center.delivered().empty());
    world.setPermission(Permission::notifications, PermissionStatus::denied);
    // The simulated user would agree if asked. The status staying denied therefore shows that no
    // question was put.
    world.setRequestAnswer(PermissionStatus::allowed);
    notifications.requestPermission();
    clock.runDue();
    EXPECT_EQ(permissions.status(Permission::notifications), PermissionStatus::denied) << "no prompt once decided";
}

TEST(FeedbackDiagnosticsTest, TenKeysFromTheSettingsAndNothingElse) {
    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    // The sources left empty are optional. Their keys still appear, as the empty list of menu bar
    // widgets shows, so the report keeps its ten keys.
    FeedbackDiagnostics::Sources sources{defaults, [] { return std::string("15"); }, {}, {}, {}};
    auto first = FeedbackDiagnostics::collect(sources);
    EXPECT_EQ(first.size(), 10u);
    // The version is filled up to three parts: "15" becomes "15.0.0".
    EXPECT_EQ(first["macOS"], "15.0.0");
    EXPECT_EQ(first["menuBarWidgets"], Json::array());
    EXPECT_EQ(first["alwaysOnTop"], false);
    EXPECT_EQ(first["dockMode"], "");
    EXPECT_EQ(first["widgets"].size(), 3u) << "the default widget list when none is stored";

    const std::string widgets =
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"clock","size":"small","order":0,"isEnabled":true},)"
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E50","kind":"clock","size":"small","order":1,"isEnabled":false}])";
    // The widget list is stored as the bytes of its JSON text, not as a string value. The next two
    // settings go by other names in the report: settingsOnTop becomes alwaysOnTop and
    // dockPlacement becomes position.
    defaults->set("dockWidgets", PlistValue(PlistValue::Data(widgets.begin(), widgets.end())));
    defaults->set("settingsOnTop", PlistValue(true));
    defaults->set("dockPlacement", PlistValue("left"));
    sources.menuBarWidgets = [] { return std::vector<std::string>{"battery"}; };
    sources.profileCount = [] { return 3; };
    auto second = FeedbackDiagnostics::collect(sources);
    EXPECT_EQ(second["widgets"], Json::array({"clock", "clock"})) << "a disabled widget is listed too";
    EXPECT_EQ(second["alwaysOnTop"], true);
    EXPECT_EQ(second["position"], "left");
    EXPECT_EQ(second["profiles"], 3);
    EXPECT_EQ(second["menuBarWidgets"], Json::array({"battery"}));
}

// On the Linux desktop the report says which machine and desktop it came from,
// with "mac" and "macOS" (where the reader looks) holding the processor and
// the distribution instead of a Mac that isn't there.
TEST(FeedbackDiagnosticsTest, OnTheDesktopTheMachinesOwnFactsReplaceTheMacs) {
    TemporaryFolder folder;
    // The paths are passed in, so the result doesn't depend on the machine running the test.
    // PRETTY_NAME is used ahead of NAME and VERSION_ID.
    const std::string osRelease =
        folder.file("os-release", "# the distribution\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                                  "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    // Two blocks with the same model name are reported as one model with "(2 threads)".
    const std::string cpuInfo =
        folder.file("cpuinfo", "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n"
                               "\nprocessor\t: 1\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n");
    // Both variables must be set before machineFacts runs, since it takes the desktop and the
    // session type from them.
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", std::string("XFCE"));
    ScopedEnvironment session("XDG_SESSION_TYPE", std::string("x11"));
    const auto facts = FeedbackDiagnostics::machineFacts(osRelease, cpuInfo);
    EXPECT_EQ(facts.distribution, "Debian GNU/Linux 12 (bookworm)");
    // The rest of the kernel text depends on the machine, so only its beginning is compared. rfind
    // from position 0 can match nowhere but at the start.
    EXPECT_EQ(facts.kernel.rfind("Linux ", 0), 0u) << facts.kernel;
    EXPECT_NE(facts.processor.find(", AMD Ryzen 7 5800X 8-Core Processor (2 threads)"), std::string::npos)
        << facts.processor;
    EXPECT_EQ(facts.desktop, "XFCE");
    EXPECT_EQ(facts.sessionType, "x11");

    struct Case {
        std::string text, expected;
    };
    // Without PRETTY_NAME the name and the version are joined. Values may be bare or in single or
    // double quotes, and an empty file gives plain "Linux".
    for (const Case& c :
         {Case{"NAME=Fedora Linux\nVERSION=\"39 (Workstation Edition)\"\n", "Fedora Linux 39 (Workstation Edition)"},
          Case{"PRETTY_NAME='Arch Linux'\n", "Arch Linux"}, Case{"", "Linux"}})
        EXPECT_EQ(FeedbackDiagnostics::distributionFrom(c.text), c.expected) << c.text;
    // With no model name to be found, the architecture stands alone, without a comma or a thread
    // count.
    EXPECT_EQ(FeedbackDiagnostics::processorFrom("", "aarch64"), "aarch64");

    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    FeedbackDiagnostics::Sources sources{defaults, [] { return std::string("15.5"); }, {}, {}, {}};
    // The captured facts can't be changed inside this lambda, so it works on a copy and fills in
    // the remaining fields by hand.
    sources.desktop = [facts] {
        auto shown = facts;
        shown.windowManager = "Xfwm4";
        shown.compositor = "running";
        shown.qtVersion = "6.4.2";
        shown.screenScale = 2;
        return std::optional(shown);
    };
    const auto report = FeedbackDiagnostics::collect(sources);
    // Nine keys more than the ten collected without a desktop source. The "15.5" given above
    // doesn't appear under "macOS", because the distribution takes its place.
    EXPECT_EQ(report.size(), 19u);
    EXPECT_EQ(report["macOS"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(report["mac"], facts.processor);
    EXPECT_EQ(report["distribution"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(report["kernel"], facts.kernel);
    EXPECT_EQ(report["desktop"], "XFCE");
    EXPECT_EQ(report["windowManager"], "Xfwm4");
    EXPECT_EQ(report["compositor"], "running");
    EXPECT_EQ(report["sessionType"], "x11");
    EXPECT_EQ(report["qtVersion"], "6.4.2");
    EXPECT_EQ(report["screenScale"], 2.0);
    // Searches the whole report as text, so the phrase can't remain in a field that isn't checked
    // above.
    EXPECT_EQ(report.dump().find("Apple silicon"), std::string::npos);
}
