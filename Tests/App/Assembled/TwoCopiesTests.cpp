// The real application, started as the user starts it: as processes of its
// own on one home, on Qt's offscreen screen, in the demo world.
#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Foundation/PropertyList.h"
#include "Platform/URLEventChannel.h"
#include "Platform/UserNotifications.h"
#include "Support/PrivateBus.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Named: its using-directives stay out of the files compiled after it in one batch.
namespace twocopiestests {

using namespace harbex;
using namespace harbex::testing;

namespace {

class TwoCopiesTests : public ::testing::Test {
protected:
    TemporaryFolder folder{"harbex-copies"};
    std::string home = folder.folder("home");
    std::string runtime = folder.folder("runtime");
    std::string harbex = std::string(HARBEX_APP_BUNDLE_PATH) + "/Contents/MacOS/harbex";
    std::string socket = runtime + "/harbex/url-events.sock";
    std::string settingsFile = home + "/Library/Preferences/QZ.Harbex.plist";
    std::vector<RunningProcess> copies;

    void SetUp() override {
        copies.reserve(4); // start() hands out references
        ::chmod(runtime.c_str(), 0700);
        folder.file("home/Library/Preferences/QZ.Harbex.plist",
                    writeXMLPropertyList(PlistValue(PlistValue::Dictionary{{"onboardingCompleted", true}})));
    }
    void TearDown() override {
        for (auto& copy : copies) {
            copy.terminate();
            waitUntil([&] { return !copy.isRunning(); }, std::chrono::seconds(20));
            copy.kill();
        }
    }

    // Our environment with the test's home and session, and no display but Qt's offscreen one.
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text = *entry;
            if (const auto equals = text.find('='); equals != std::string::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        variables.erase("DISPLAY");
        variables.erase("WAYLAND_DISPLAY");
        variables.erase("HARBEX_APP_TEST_ALONE");
        variables["HOME"] = home;
        variables["XDG_RUNTIME_DIR"] = runtime;
        variables["HARBEX_WORLD"] = "demo";
        variables["QT_QPA_PLATFORM"] = "offscreen";
        return variables;
    }
    RunningProcess& start() {
        auto started = Process::spawnDetached(harbex, {}, environment());
        EXPECT_TRUE(started) << started.error().message;
        copies.push_back(std::move(*started));
        return copies.back();
    }
    // The running copy listens once its dock is up.
    bool listening() const {
        return waitUntil([&] { return URLEventChannel::send("harbex://nothing", socket).hasValue(); },
                         std::chrono::seconds(120), std::chrono::milliseconds(100));
    }
    // Whether a stored setting names the path: structured settings are JSON data.
    bool settingsMention(const std::string& path) const {
        auto settings = readPropertyListFile(settingsFile);
        const auto values = settings ? settings->asDictionary() : std::nullopt;
        if (!values)
            return false;
        for (const auto& [key, value] : *values) {
            std::string text = value.asString().value_or("");
            if (auto data = value.asData())
                text.assign(data->begin(), data->end());
            if (text.find(path) != std::string::npos)
                return true;
        }
        return false;
    }

    static std::vector<pid_t> childrenOf(pid_t parent) {
        std::vector<pid_t> children;
        for (const auto& entry : FileSystem::contentsOfDirectory("/proc")) {
            const auto stat = FileSystem::readFile("/proc/" + entry + "/stat", 1024);
            if (!stat)
                continue;
            // "pid (name) state ppid …": the name may hold spaces, the last ")" ends it.
            const auto close = stat->rfind(')');
            if (close == std::string::npos)
                continue;
            int ppid = 0;
            char state = 0;
            if (std::sscanf(stat->c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z')
                children.push_back(std::stoi(entry));
        }
        return children;
    }
    static bool alive(pid_t pid) {
        const auto stat = FileSystem::readFile("/proc/" + std::to_string(pid) + "/stat", 1024);
        if (!stat)
            return false;
        const auto close = stat->rfind(')');
        return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z';
    }
};

} // namespace

TEST_F(TwoCopiesTests, ASecondStartHandsItsRequestToTheRunningCopyAndEnds) {
    RunningProcess& first = start();
    ASSERT_TRUE(listening()) << "the first copy came up";
    const std::string documents = folder.folder("home/Documents");

    // Started again with an add request, as a link opened elsewhere would start it.
    auto environmentOfSecond = environment();
    auto second = Process::run(
        harbex,
        {.arguments = {AddToDockRequest::url({documents})}, .environment = environmentOfSecond, .timeoutSeconds = 60});
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_FALSE(second->timedOut) << "the second copy ends instead of running beside the first";
    EXPECT_EQ(second->exitStatus, 0) << second->standardError;
    EXPECT_TRUE(first.isRunning());
    EXPECT_TRUE(waitUntil([&] { return settingsMention(documents); }, std::chrono::seconds(30)))
        << "the running copy added the folder it was handed";

    // What the running copy keeps under the home is closed to others, as a user whose home others can read needs.
    const std::string data = home + "/Library/Application Support/Harbex";
    const auto modeOf = [](const std::string& path) {
        return FileSystem::fileInfo(path).value_or(FileInfo{.mode = 07777}).mode;
    };
    EXPECT_EQ(modeOf(data), 0700u);
    for (const char* name : {"Spotlight.sqlite", "dock-hidden"}) {
        if (auto info = FileSystem::fileInfo(data + "/" + name)) {
            EXPECT_EQ(info->mode, 0600u) << name;
        }
    }
    EXPECT_EQ(modeOf(settingsFile), 0600u);

    // Without a request the second start only says so.
    second = Process::run(harbex, {.environment = environmentOfSecond, .timeoutSeconds = 60});
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->timedOut);
    EXPECT_NE(second->standardError.find("Harbex is already running."), std::string::npos) << second->standardError;
}

// The home's data has one owner, whatever the session: a start on another
// display (its own runtime folder) hands its request to the copy that owns the
// home and says on its own display why it shows no dock.
TEST_F(TwoCopiesTests, AStartInAnotherSessionOfTheSameHomeLeavesItToItsOwnerAndSaysSo) {
    RunningProcess& first = start();
    ASSERT_TRUE(listening()) << "the first copy came up";

    // The other display's session: a runtime folder and a session bus of its own,
    // with a notification server that records what it is asked to show.
    PrivateBus otherBus;
    if (otherBus.address.empty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    FakeBusService notifications(otherBus.address, {UserNotifications::serverName});
    notifications.onMethod(UserNotifications::serverName, "Notify",
                           [](const std::string&, const std::vector<BusValue>&) {
                               return Expected<std::vector<BusValue>>(std::vector<BusValue>{BusValue::uint32(1)});
                           });
    // Another runtime folder, or systemd's one shared by a second display.
    const std::string otherRuntime = folder.folder("other-runtime");
    ::chmod(otherRuntime.c_str(), 0700);
    struct Case {
        const char* name;
        std::string runtime;
        std::string added;
    } cases[] = {
        {"another runtime folder", otherRuntime, folder.folder("home/Documents")},
        {"the same runtime folder on another display", runtime, folder.folder("home/Music")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = environment();
        other["XDG_RUNTIME_DIR"] = c.runtime;
        other["DBUS_SESSION_BUS_ADDRESS"] = otherBus.address;
        other["DISPLAY"] = ":7";
        const std::size_t before = notifications.calls("Notify").size();
        auto second = Process::run(
            harbex, {.arguments = {AddToDockRequest::url({c.added})}, .environment = other, .timeoutSeconds = 60});
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_FALSE(second->timedOut) << "a second dock ran on the same home";
        EXPECT_EQ(second->exitStatus, 1);
        EXPECT_NE(second->standardError.find("Another copy of Harbex keeps the Dock of this home folder. Quit it "
                                             "there to use Harbex here."),
                  std::string::npos)
            << second->standardError;
        const auto shown = notifications.calls("Notify");
        ASSERT_EQ(shown.size(), before + 1) << "nothing was said on the second display";
        ASSERT_GE(shown.back().arguments.size(), 5u);
        EXPECT_EQ(shown.back().arguments[3].asText(), std::optional<std::string>("Harbex is already running"));
        EXPECT_TRUE(first.isRunning());
        EXPECT_TRUE(waitUntil([&] { return settingsMention(c.added); }, std::chrono::seconds(30)))
            << "the owner added the folder the other session was asked for";
    }
}

TEST_F(TwoCopiesTests, AFileSizeLimitFailsWritesInsteadOfEndingTheApp) {
    // As a shell with "ulimit -f" starts it: 512 bytes, less than the settings it writes at start.
    auto started = Process::spawnDetached("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\"", harbex}, environment());
    ASSERT_TRUE(started) << started.error().message;
    copies.push_back(std::move(*started));
    RunningProcess& limited = copies.back();
    bool up = false;
    waitUntil(
        [&] {
            up = URLEventChannel::send("harbex://nothing", socket).hasValue();
            return up || !limited.isRunning();
        },
        std::chrono::seconds(120), std::chrono::milliseconds(100));
    ASSERT_TRUE(limited.isRunning()) << "ended by signal " << limited.wait().signal;
    EXPECT_TRUE(up);
    EXPECT_TRUE(readPropertyListFile(settingsFile)) << "the settings file is whole";
}

TEST_F(TwoCopiesTests, TheDemoWorldsAppsEndWithTheCopyThatStartedThem) {
    RunningProcess& first = start();
    ASSERT_TRUE(listening());
    // The world's apps that run at start (Notes, Menu Helper) are the copy's children.
    std::vector<pid_t> apps;
    ASSERT_TRUE(waitUntil(
        [&] {
            apps.clear();
            for (pid_t child : childrenOf(first.pid())) {
                // A demo app hands its process over to "sleep" (the restore watcher is a shell).
                const std::string arguments =
                    FileSystem::readFile("/proc/" + std::to_string(child) + "/cmdline", 4096).valueOr("");
                if (arguments.starts_with(std::string("sleep\0", 6)))
                    apps.push_back(child);
            }
            return apps.size() >= 2;
        },
        std::chrono::seconds(30)));

    first.kill(); // a crash: no quitting of its own
    first.wait();
    for (pid_t app : apps)
        EXPECT_TRUE(waitUntil([&] { return !alive(app); }, std::chrono::seconds(10)))
            << "process " << app << " was left running";

    // The next start finds the session free again and starts the world afresh.
    RunningProcess& again = start();
    EXPECT_TRUE(listening()) << "a crashed copy leaves no lock behind";
    EXPECT_TRUE(again.isRunning());
}

} // namespace twocopiestests
