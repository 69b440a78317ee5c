/*
 * Runs the quick toggles against a small desktop made for the test: two private bus daemons with
 * fake services on them, and shell scripts on PATH in place of the desktop's tools, which keep
 * their state in files. A switch goes from the store through DesktopQuickToggleSystem to a bus
 * call or a script, and the state is then read back from there. Since this work is asynchronous,
 * settle() comes between a switch that reaches the desktop and the checks on its result. The last
 * tests take services away or change the desktop's name to see what becomes unavailable.
 */
#include "Foundation/FileSystem.h"
#include "Platform/DesktopBus.h"
#include "Platform/PreferencesDomains.h"
#include "Support/PrivateBus.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Toggles/DesktopQuickToggleSystem.h"
#include "Widgets/Toggles/QuickToggleStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

using Reply = Expected<std::vector<BusValue>>;

// An empty success, for methods whose caller expects no value back.
Reply nothing(const std::string&, const std::vector<BusValue>&) { return Reply(std::vector<BusValue>{}); }

// Holds the fake desktop for one test. The buses and folders are there from the start, but the
// services and tools appear only when a test calls startDesktop() or installs them itself, so a
// bare fixture is a desktop without any.
class DesktopTogglesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test's body from running, so a machine without
        // dbus-daemon reports a skip, not a failure.
        if (sessionDaemon.address.empty() || systemDaemon.address.empty())
            GTEST_SKIP() << "dbus-daemon could not be started";
    }
    // The main queue is shared by the whole process. Work left on it could refer to this fixture's
    // members and would otherwise run during a later test.
    ~DesktopTogglesTest() override { MainQueue::shared().removeAllWork(); }

    // A tool on PATH: a shell script of the test's.
    void tool(const std::string& name, const std::string& script) {
        const std::string path = tools.path + "/" + name;
        // The fixture's PATH holds nothing but the tools folder, so the script sets its own to
        // find cat. Mode 0755 lets it be run as a program.
        ASSERT_TRUE(FileSystem::writeAtomically(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + script, 0755));
    }

    // Xfce's settings tool for the desktop's icon style, kept in a state file
    // (a property never set answers an error, as the real one does).
    void xfdesktop() {
        // A call with -s stores its last argument, and any other call prints what is stored.
        // printf writes no newline, so the file holds exactly "0" or "2".
        tool("xfconf-query",
             "f=" + state.path +
                 "/icon-style\n"
                 "for a in \"$@\"; do last=\"$a\"; done\n"
                 "case \"$*\" in\n"
                 "*' -s '*) printf %s \"$last\" > \"$f\" ;;\n"
                 "*) [ -f \"$f\" ] || { echo 'Property does not exist' >&2; exit 1; }; cat \"$f\"; echo ;;\n"
                 "esac\n");
    }
    // GNOME Shell's extensions tool, with the desktop-icons extension installed.
    void gnomeShell(bool enabled) {
        // The script's echo later adds a newline that this first value lacks. Its own comparison
        // doesn't mind, since $(cat) drops it. The pattern 'list ' ends in a space because "$1 $2"
        // has an empty second part when list is called alone.
        state.file("ding", enabled ? "1" : "0");
        tool("gnome-extensions", "f=" + state.path +
                                     "/ding\n"
                                     "case \"$1 $2\" in\n"
                                     "'list --enabled') [ \"$(cat \"$f\")\" = 1 ] && echo ding@rastersoft.com; "
                                     "echo ubuntu-dock@ubuntu.com ;;\n"
                                     "'list ') printf 'ding@rastersoft.com\\nubuntu-dock@ubuntu.com\\n' ;;\n"
                                     "'enable ding@rastersoft.com') echo 1 > \"$f\" ;;\n"
                                     "'disable ding@rastersoft.com') echo 0 > \"$f\" ;;\n"
                                     "*) exit 2 ;;\n"
                                     "esac\n");
    }

    // The desktop: its settings portal and screen saver on the session bus,
    // NetworkManager and BlueZ on the system bus, PipeWire's and the settings' tools.
    void startDesktop() {
        // Installs the tool but no stored style, so the desktop starts with the property unset.
        xfdesktop();
        state.file("color-scheme", "prefer-dark");
        state.file("muted", "0");
        // The value follows the schema and the key, so set takes it from $4. get prints it within
        // single quotes, as gsettings does for strings.
        tool("gsettings", "case \"$1\" in\n"
                          "writable) echo true ;;\n"
                          "get) echo \"'$(cat " +
                              state.path +
                              "/color-scheme)'\" ;;\n"
                              "set) printf %s \"$4\" > " +
                              state.path +
                              "/color-scheme ;;\n"
                              "esac\n");
        // The mute state is told only by the [MUTED] after the volume, and set-mute takes the new
        // state from $3, after the device.
        tool("wpctl", "case \"$1\" in\n"
                      "get-volume) if [ \"$(cat " +
                          state.path +
                          "/muted)\" = 1 ]; then echo 'Volume: 0.40 [MUTED]'; "
                          "else echo 'Volume: 0.40'; fi ;;\n"
                          "set-mute) printf %s \"$3\" > " +
                          state.path +
                          "/muted ;;\n"
                          "esac\n");

        // One service answers to both names, so the calls for the portal and for the screen saver
        // are recorded in the same place.
        portal = std::make_unique<FakeBusService>(
            sessionDaemon.address,
            std::vector<std::string>{"org.freedesktop.portal.Desktop", "org.freedesktop.ScreenSaver"});
        // The portal reads what the desktop's own setting says, as a real one does.
        portal->onMethod(
            "org.freedesktop.portal.Settings", "ReadOne", [this](const std::string&, const std::vector<BusValue>&) {
                // Reads the file that the gsettings script writes, so a switch made through the
                // tool shows in the portal's next answer.
                const bool dark = FileSystem::readFile(state.path + "/color-scheme").valueOr("") == "prefer-dark";
                // 1 means that dark is preferred and 0 that there is no preference. The number is
                // wrapped in a variant, as ReadOne returns it.
                return Reply(std::vector<BusValue>{BusValue::variant(BusValue::uint32(dark ? 1 : 0))});
            });
        portal->onMethod("org.freedesktop.ScreenSaver", "Inhibit",
                         [](const std::string&, const std::vector<BusValue>&) {
                             // The cookie that a caller has to hand back to UnInhibit; the first
                             // test checks that 42 returns.
                             return Reply(std::vector<BusValue>{BusValue::uint32(42)});
                         });
        portal->onMethod("org.freedesktop.ScreenSaver", "UnInhibit", nothing);

        network = std::make_unique<FakeBusService>(
            systemDaemon.address, std::vector<std::string>{"org.freedesktop.NetworkManager", "org.bluez"});
        network->addObject("/org/freedesktop/NetworkManager",
                           {{"org.freedesktop.NetworkManager", {{"WirelessEnabled", BusValue::makeBoolean(true)}}}});
        // Device type 2 is Wi-Fi in NetworkManager, so this desktop has a wireless device to
        // switch.
        network->addObject("/org/freedesktop/NetworkManager/Devices/3",
                           {{"org.freedesktop.NetworkManager.Device", {{"DeviceType", BusValue::uint32(2)}}}});
        network->onMethod(
            "org.freedesktop.NetworkManager", "GetDevices", [](const std::string&, const std::vector<BusValue>&) {
                return Reply(std::vector<BusValue>{
                    BusValue::array("o", {BusValue::objectPath("/org/freedesktop/NetworkManager/Devices/3")})});
            });
        network->addObject("/org/bluez/hci0", {{"org.bluez.Adapter1", {{"Powered", BusValue::makeBoolean(true)}}}});
    }

    DesktopToggleTools desktopTools() {
        DesktopToggleTools made;
        // Plain pointers to the fixture's buses: whatever is made from these tools must be gone
        // before the fixture is. The tests see to it by keeping the desktop in a local variable.
        made.session = &session;
        made.system = &system;
        // Temporary paths take the place of the kernel's, so no real radio is read or switched.
        made.rfkillFolder = radios.path;
        made.rfkillDevice = radios.path + "/rfkill-device";
        // Agrees at once and counts, so that a test can tell whether the question was asked.
        made.confirmBluetoothOff = [this] {
            ++confirmations;
            return true;
        };
        return made;
    }

    // The store and its system settle: every read and switch answered.
    void settle(QuickToggleStore& store, DesktopQuickToggleSystem& desktop) {
        // Goes round several times, because the answer to one read or switch can put new work on a
        // bus or on the main queue.
        for (int i = 0; i < 4; ++i) {
            // The condition is never true: this turns the main queue for 0.02 s, about 0.08 s over
            // the four rounds.
            clock.runUntil([] { return false; }, 0.02);
            desktop.waitForWork();
            session.flush();
            system.flush();
            clock.runDue();
        }
        // Reads everything once more, so the store shows what the desktop says after the switch
        // and not just what was asked of it.
        store.refresh();
        desktop.waitForWork();
        clock.runDue();
    }

    ManualClock clock;
    // The order of the members matters: the daemons must be running before the buses below take
    // their addresses, and the folders must exist before the environment names them. They are
    // taken down in reverse.
    PrivateBus sessionDaemon, systemDaemon;
    DesktopBus session{DesktopBus::Kind::session, sessionDaemon.address};
    DesktopBus system{DesktopBus::Kind::system, systemDaemon.address};
    TemporaryFolder tools, state, radios, preferencesFolder;
    // Only the test's tools can be found, whatever is installed on the machine.
    ScopedEnvironment path{"PATH", tools.path};
    // Preferences looked up under HOME land in a temporary folder, not in the user's own.
    ScopedEnvironment home{"HOME", preferencesFolder.path};
    // The default for the tests; the last one puts other names over it.
    ScopedEnvironment currentDesktop{"XDG_CURRENT_DESKTOP", std::string("XFCE")};
    std::unique_ptr<FakeBusService> portal, network;
    int confirmations = 0;
};

} // namespace

TEST_F(DesktopTogglesTest, EverySwitchReadsAndActsOnTheDesktop) {
    startDesktop();
    auto desktop = DesktopQuickToggleSystem::make(desktopTools());
    PreferencesDomains preferences;
    QuickToggleStore store(desktop, preferences);
    settle(store, *desktop);

    // Nothing is missing, not even the desktop icons, although their Xfce property was never set
    // and the tool answers with an error.
    EXPECT_TRUE(store.unavailable.get().empty());
    EXPECT_TRUE(store.isOn(QuickToggle::darkMode)) << "the portal prefers dark";
    EXPECT_FALSE(store.isOn(QuickToggle::mute));
    EXPECT_TRUE(store.isOn(QuickToggle::wifi));
    EXPECT_TRUE(store.isOn(QuickToggle::bluetooth));

    store.set(QuickToggle::darkMode, false);
    store.set(QuickToggle::mute, true);
    store.set(QuickToggle::wifi, false);
    store.set(QuickToggle::bluetooth, false);
    store.set(QuickToggle::keepAwake, true);
    settle(store, *desktop);

    // Turning dark mode off writes "default", which the portal above then reports as 0.
    EXPECT_EQ(*FileSystem::readFile(state.path + "/color-scheme"), "default");
    EXPECT_FALSE(store.isOn(QuickToggle::darkMode));
    EXPECT_TRUE(store.isOn(QuickToggle::mute));
    EXPECT_FALSE(store.isOn(QuickToggle::wifi));
    // Asks the fake service itself, so the switch is known to have reached the bus and not only
    // the store.
    EXPECT_EQ(network->property("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "WirelessEnabled")
                  .asBool(),
              false);
    EXPECT_FALSE(store.isOn(QuickToggle::bluetooth));
    EXPECT_EQ(confirmations, 1) << "Bluetooth goes off only after asking";
    EXPECT_TRUE(store.isOn(QuickToggle::keepAwake));
    // The call may reach the fake later than the store shows the switch on, so it is waited for.
    ASSERT_TRUE(clock.runUntil([&] { return portal->calls("Inhibit").size() == 1; }));
    EXPECT_EQ(portal->calls("Inhibit")[0].arguments.at(0).asText(), "Harbex");
    EXPECT_FALSE(store.problem.get());

    store.set(QuickToggle::keepAwake, false);
    ASSERT_TRUE(clock.runUntil([&] { return portal->calls("UnInhibit").size() == 1; }));
    // The cookie from Inhibit comes back, since that is how the screen saver knows which request
    // ends.
    EXPECT_EQ(portal->calls("UnInhibit")[0].arguments.at(0).integer(), 42);
}

TEST_F(DesktopTogglesTest, AFailedSwitchShowsItsProblem) {
    startDesktop();
    // Takes over the writing of the property and answers with an error, so WirelessEnabled keeps
    // its true.
    network->onMethod("org.freedesktop.NetworkManager", "Set:WirelessEnabled",
                      [](const std::string&, const std::vector<BusValue>&) {
                          return Reply(makeError("Not authorized to control networking."));
                      });
    auto desktop = DesktopQuickToggleSystem::make(desktopTools());
    PreferencesDomains preferences;
    QuickToggleStore store(desktop, preferences);
    settle(store, *desktop);
    store.set(QuickToggle::wifi, false);
    settle(store, *desktop);
    // The switch goes back to what the desktop still says, and the problem joins the name of the
    // switch with the service's own words.
    EXPECT_TRUE(store.isOn(QuickToggle::wifi));
    EXPECT_EQ(store.problem.get(), "Wi-Fi couldn't be turned off: Not authorized to control networking.");
}

TEST_F(DesktopTogglesTest, WithoutServicesTheRadioSwitchesStandInAndTheRestIsUnavailable) {
    // No portal, no inhibitor, no NetworkManager, no BlueZ, no tools: only the kernel's radios.
    radios.file("rfkill0/type", "wlan\n");
    // Neither the soft nor the hard block is set, which reads as Wi-Fi on.
    radios.file("rfkill0/soft", "0\n");
    radios.file("rfkill0/hard", "0\n");
    // An ordinary empty file in place of the device, so that the bytes written to it can be read
    // back.
    radios.file("rfkill-device", "");
    auto desktop = DesktopQuickToggleSystem::make(desktopTools());
    PreferencesDomains preferences;
    QuickToggleStore store(desktop, preferences);
    settle(store, *desktop);
    // Bluetooth is on the list because the only radio here is a wlan one, and the desktop icons
    // are because there is no xfconf-query, even though the desktop's name is XFCE.
    EXPECT_EQ(store.unavailable.get(),
              (std::set<QuickToggle>{QuickToggle::keepAwake, QuickToggle::darkMode, QuickToggle::mute,
                                     QuickToggle::bluetooth, QuickToggle::hideDesktopIcons}));
    EXPECT_TRUE(store.isOn(QuickToggle::wifi));

    store.set(QuickToggle::wifi, false);
    settle(store, *desktop);
    // One event for every Wi-Fi radio: index 0, type WLAN (1), change all (3), blocked.
    EXPECT_EQ(*FileSystem::readFile(radios.path + "/rfkill-device"), std::string("\0\0\0\0\x01\x03\x01\x00", 8));
    // No settle() here: the refusal must show at once, with the switch still off and a problem
    // set.
    store.set(QuickToggle::keepAwake, true);
    EXPECT_FALSE(store.isOn(QuickToggle::keepAwake));
    EXPECT_TRUE(store.problem.get()) << "no way to keep the screen awake is said, not pretended";
}

// "Hide Desktop Icons" acts on the desktop that draws them: Xfce's icon style,
// GNOME's desktop-icons extension; elsewhere it is unavailable, and nothing
// of the Mac's is written.
TEST_F(DesktopTogglesTest, HideDesktopIconsActsOnTheDesktopThatDrawsThem) {
    struct Case {
        const char* desktop;
        std::function<void()> install;
        std::string stateFile, hiddenState, shownState; // none: unavailable
    };
    // The state is compared byte for byte: the Xfce script writes with printf and the GNOME one
    // with echo, hence the "\n" in the second row.
    const Case cases[] = {
        {"XFCE", [this] { xfdesktop(); }, "icon-style", "0", "2"},
        {"GNOME", [this] { gnomeShell(true); }, "ding", "0\n", "1\n"},
        {"KDE",
         [this] {
             // KDE gets both tools and still has no switch: the desktop's name decides, not the
             // tools that happen to be installed.
             xfdesktop();
             gnomeShell(true);
         },
         "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        // Covers the fixture's value until the end of this round. It has to be set before make(),
        // so that the system made there finds this desktop's name.
        ScopedEnvironment desktopName("XDG_CURRENT_DESKTOP", std::string(c.desktop));
        // Starts each round without a stored style. The scripts of earlier rounds stay in the
        // tools folder, so the GNOME round also has Xfce's tool at hand.
        std::filesystem::remove_all(state.path + "/icon-style");
        c.install();
        auto desktop = DesktopQuickToggleSystem::make(desktopTools());
        PreferencesDomains preferences;
        QuickToggleStore store(desktop, preferences);
        settle(store, *desktop);
        if (c.stateFile.empty()) {
            EXPECT_TRUE(store.unavailable.get().count(QuickToggle::hideDesktopIcons));
            // Switching what is unavailable must leave it off, also after the state has been read
            // again.
            store.set(QuickToggle::hideDesktopIcons, true);
            settle(store, *desktop);
            EXPECT_FALSE(store.isOn(QuickToggle::hideDesktopIcons));
            continue;
        }
        EXPECT_FALSE(store.unavailable.get().count(QuickToggle::hideDesktopIcons));
        // For Xfce this is the unset property, which has to count as icons shown; for GNOME it is
        // the extension enabled at the start.
        EXPECT_FALSE(store.isOn(QuickToggle::hideDesktopIcons)) << "the icons show";

        store.set(QuickToggle::hideDesktopIcons, true);
        settle(store, *desktop);
        EXPECT_EQ(FileSystem::readFile(state.path + "/" + c.stateFile).valueOr(""), c.hiddenState);
        EXPECT_TRUE(store.isOn(QuickToggle::hideDesktopIcons));
        store.set(QuickToggle::hideDesktopIcons, false);
        settle(store, *desktop);
        EXPECT_EQ(FileSystem::readFile(state.path + "/" + c.stateFile).valueOr(""), c.shownState);
        EXPECT_FALSE(store.isOn(QuickToggle::hideDesktopIcons));
        EXPECT_FALSE(store.problem.get());
        EXPECT_FALSE(FileSystem::exists(preferencesFolder.path + "/Library/Preferences/com.apple.WindowManager.plist"));
    }
}
