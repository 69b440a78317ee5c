// App badges and the file manager over a private session bus.
#include "Foundation/MainQueue.h"
#include "Platform/DesktopBus.h"
#include "Platform/FileManager.h"
#include "Platform/LauncherEntries.h"
#include "Platform/NetworkManagerWifi.h"
#include "PlatformTestSupport.h"
#include "Support/PrivateBus.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <systemd/sd-bus.h>
#include <thread>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Opens a client connection to the given address, or returns null if it cannot be created or
// started. Marking it as a bus client makes sd-bus say Hello to the daemon and receive a unique
// name, which signals and name requests need. The caller owns the result and ends it with
// sd_bus_flush_close_unref.
sd_bus* connect(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    sd_bus_set_address(bus, address.c_str());
    sd_bus_set_bus_client(bus, 1);
    if (sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

} // namespace

// Gives each test its own session bus on top of the platform fixture, and skips the test when no
// daemon could be started.
class DesktopBusTests : public PlatformFixture {
protected:
    PrivateBus bus;

    void SetUp() override {
        PlatformFixture::SetUp();
        if (bus.address.empty())
            GTEST_SKIP() << "No private session bus could be started (dbus-daemon is missing).";
    }
};

TEST_F(DesktopBusTests, AppsPublishCountsAndProgressAsBadges) {
    LauncherEntries entries;
    ASSERT_TRUE(entries.start(bus.address));
    // Atomic, so it can be read here even while the handler runs on another thread.
    std::atomic<int> changes{0};
    auto token = entries.changed.connect([&] { ++changes; });

    sd_bus* app = connect(bus.address);
    ASSERT_TRUE(app);
    // The signature stands for a string and a dictionary of variants. After the address comes the
    // number of entries, then key, type and value for each. The cast matters: sd-bus reads an x as
    // 64 bits from the variable arguments, and a plain int would be read wrongly.
    ASSERT_GE(sd_bus_emit_signal(app, "/org/example/Editor", "com.canonical.Unity.LauncherEntry", "Update", "sa{sv}",
                                 "application://editor.desktop", 2, "count", "x", std::int64_t(3), "count-visible", "b",
                                 1),
              0);
    // No loop serves this connection, so the flush is what pushes the queued signal out.
    sd_bus_flush(app);
    ASSERT_TRUE(waitUntil([&] { return entries.entries().contains("editor.desktop"); }));
    auto state = entries.entries().at("editor.desktop");
    EXPECT_EQ(state.count, 3);
    EXPECT_EQ(LauncherEntries::badgeText(state), "3");

    // An update names only what changed; the count stays, hidden now, and progress shows.
    sd_bus_emit_signal(app, "/org/example/Editor", "com.canonical.Unity.LauncherEntry", "Update", "sa{sv}",
                       "application://editor.desktop", 3, "count-visible", "b", 0, "progress", "d", 0.425,
                       "progress-visible", "b", 1);
    sd_bus_flush(app);
    // Waiting on progress, which only the second update sets, makes sure that update has been
    // merged. The first wait proved that the entry exists, so at() finds it.
    ASSERT_TRUE(waitUntil([&] { return entries.entries().at("editor.desktop").progressVisible; }));
    state = entries.entries().at("editor.desktop");
    EXPECT_EQ(state.count, 3);
    // The count is still 3, but count-visible is now false, so there is no badge text although
    // progress is showing.
    EXPECT_EQ(LauncherEntries::badgeText(state), std::nullopt) << "progress is a bar, not a badge";
    EXPECT_EQ(LauncherEntries::shownProgress(state), 0.425);

    // Signals that are not an app's entry change nothing.
    const int before = changes;
    // This address lacks the application scheme, so it names no app and its count of 9 must be
    // ignored.
    sd_bus_emit_signal(app, "/org/example/Editor", "com.canonical.Unity.LauncherEntry", "Update", "sa{sv}",
                       "file:///etc/passwd", 1, "count", "x", std::int64_t(9));
    sd_bus_flush(app);

    // The app leaves the bus: its badge goes with it.
    sd_bus_flush_close_unref(app);
    // The app sends no farewell update, so the entry can only go because its connection was seen
    // to leave the bus.
    ASSERT_TRUE(waitUntil([&] { return entries.entries().empty(); }));
    // The ignored signal went out earlier on the same connection and was therefore handled before
    // the departure. One further change means that it was not counted.
    EXPECT_EQ(changes, before + 1);
    entries.stop();
    EXPECT_FALSE(entries.isListening());
}

TEST_F(DesktopBusTests, BadgeTextsAndAppNames) {
    LauncherEntryState state;
    EXPECT_EQ(LauncherEntries::badgeText(state), std::nullopt);
    // Zero is set and marked visible, so the missing badge is due to the value and not to the
    // flag.
    state.count = 0;
    state.countVisible = true;
    EXPECT_EQ(LauncherEntries::badgeText(state), std::nullopt) << "nothing unread";
    state.count = 120;
    EXPECT_EQ(LauncherEntries::badgeText(state), "120");
    EXPECT_EQ(LauncherEntries::desktopID("application://org.example.App.desktop"), "org.example.App.desktop");
    // Nothing is left once the scheme is removed.
    EXPECT_EQ(LauncherEntries::desktopID("application://"), std::nullopt);
    // An ID has to be a plain file name. This one and the next contain a slash and could lead to
    // another folder.
    EXPECT_EQ(LauncherEntries::desktopID("application://../x.desktop"), std::nullopt);
    EXPECT_EQ(LauncherEntries::desktopID("application://a/b.desktop"), std::nullopt);
}

TEST_F(DesktopBusTests, ShowInFinderAsksTheFileManagerToSelectTheItem) {
    // The call below takes no bus address, so the environment has to steer it to the private bus,
    // away from the user's own.
    ScopedEnvironment session{"DBUS_SESSION_BUS_ADDRESS", bus.address};
    EXPECT_FALSE(FileManager::showItems({home + "/a.txt"})) << "no file manager on the bus";

    // A file manager of the test's own.
    struct Shown {
        // The handler adds addresses on the serving thread while the list belongs to the test's
        // thread.
        std::mutex mutex;
        std::vector<std::string> uris;
    } shown;
    sd_bus* service = connect(bus.address);
    ASSERT_TRUE(service);
    // Static because sd-bus keeps a pointer to the table and does not copy it. The input signature
    // is an array of strings followed by one string; the handler reads just the array.
    static const sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0),
                                           SD_BUS_METHOD(
                                               "ShowItems", "ass", "",
                                               [](sd_bus_message* call, void* userdata, sd_bus_error*) -> int {
                                                   // This is the pointer given when the table was
                                                   // added, so the record has to outlive the
                                                   // connection.
                                                   auto* record = static_cast<Shown*>(userdata);
                                                   char** uris = nullptr;
                                                   // sd-bus allocates both the array and each string in
                                                   // it, and the handler has to free them all.
                                                   sd_bus_message_read_strv(call, &uris);
                                                   std::lock_guard lock(record->mutex);
                                                   // The list ends with a null pointer, and the list
                                                   // itself may be null when nothing was read. Each
                                                   // string is copied before it is freed.
                                                   for (char** uri = uris; uri && *uri; ++uri) {
                                                       record->uris.emplace_back(*uri);
                                                       std::free(*uri);
                                                   }
                                                   std::free(uris);
                                                   // The method returns nothing, but the caller still
                                                   // needs this empty reply to know that the request
                                                   // succeeded.
                                                   return sd_bus_reply_method_return(call, "");
                                               },
                                               SD_BUS_VTABLE_UNPRIVILEGED),
                                           SD_BUS_VTABLE_END};
    ASSERT_GE(sd_bus_add_object_vtable(service, nullptr, "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", vtable, &shown),
              0);
    // The name is claimed after the object is in place, so a caller that finds the name also finds
    // the method.
    ASSERT_GE(sd_bus_request_name(service, "org.freedesktop.FileManager1", 0), 0);
    std::atomic<bool> stop{false};
    // From here until the join only this thread touches the connection, because an sd-bus
    // connection must not be used from two threads at once.
    std::thread serving([&] {
        while (!stop) {
            // A positive result means that something was handled and more may be waiting, so the
            // queue is emptied before sleeping.
            while (sd_bus_process(service, nullptr) > 0) {
            }
            // The limit is in microseconds. Waking every 20 ms lets the loop notice the stop flag
            // even when no message arrives.
            sd_bus_wait(service, 20'000);
        }
    });

    // The service has to be answering on its own thread by now, as this call reports whether the
    // file manager accepted the request.
    EXPECT_TRUE(FileManager::showItems({home + "/a b%.txt"}));
    stop = true;
    // The thread has to end before the connection it uses is closed.
    serving.join();
    sd_bus_flush_close_unref(service);
    std::lock_guard lock(shown.mutex);
    EXPECT_EQ(shown.uris, std::vector<std::string>{FileManager::fileURI(home + "/a b%.txt")});
    // The line above uses the same function on both sides, so the escaping is checked against
    // fixed text too: a space becomes %20 and a percent sign %25.
    EXPECT_TRUE(shown.uris.front().ends_with("/a%20b%25.txt"));
}

TEST_F(DesktopBusTests, TheWifiNetworkIsNetworkManagersActiveWirelessConnection) {
    // Treated as the system bus but given the private address, so the machine's real network
    // service plays no part.
    DesktopBus system(DesktopBus::Kind::system, bus.address);
    NetworkManagerWifi wifi(system);
    // Keeps each report in order, so the test can check both the latest one and how many there
    // were.
    std::vector<std::optional<std::string>> heard;
    ManualClock clock;
    wifi.start([&](std::optional<std::string> network) { heard.push_back(std::move(network)); });
    // Even with no service to ask, one report has to come, so that a listener is not left without
    // an answer.
    ASSERT_TRUE(clock.runUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.back(), std::nullopt) << "no NetworkManager: nothing is known";

    // NetworkManager comes, with a wired connection and the Wi-Fi one.
    const std::string active = "/org/freedesktop/NetworkManager/ActiveConnection/";
    const std::string point = "/org/freedesktop/NetworkManager/AccessPoint/7";
    FakeBusService manager(bus.address, {NetworkManagerWifi::service});
    // An SSID is an array of bytes, not a string, so the name is sent byte by byte. The accented
    // letter takes two bytes in UTF-8, and the cast keeps bytes above 127 from turning negative
    // where char is signed.
    auto ssid = [](const std::string& name) {
        std::vector<BusValue> bytes;
        for (char c : name)
            bytes.push_back(BusValue::byte(std::uint8_t(c)));
        return BusValue::array("y", bytes);
    };
    manager.addObject(point, {{"org.freedesktop.NetworkManager.AccessPoint", {{"Ssid", ssid("Harbour Café")}}}});
    // The wired connection is listed first and has the same state as the wireless one, so only its
    // type can rule it out.
    manager.addObject(active + "1", {{"org.freedesktop.NetworkManager.Connection.Active",
                                      {{"Type", BusValue::string("802-3-ethernet")},
                                       {"Id", BusValue::string("Wired")},
                                       {"State", BusValue::uint32(2)},
                                       {"SpecificObject", BusValue::objectPath("/")}}}});
    // The Id differs from the SSID on purpose. The right name is reached by following
    // SpecificObject to the access point.
    manager.addObject(active + "2", {{"org.freedesktop.NetworkManager.Connection.Active",
                                      {{"Type", BusValue::string("802-11-wireless")},
                                       {"Id", BusValue::string("My phone's name for it")},
                                       {"State", BusValue::uint32(2)},
                                       {"SpecificObject", BusValue::objectPath(point)}}}});
    // Added last, so the paths it lists already lead to objects when a client follows them.
    manager.addObject(NetworkManagerWifi::path,
                      {{"org.freedesktop.NetworkManager",
                        {{"ActiveConnections", BusValue::array("o", {BusValue::objectPath(active + "1"),
                                                                     BusValue::objectPath(active + "2")})}}}});
    ASSERT_TRUE(manager.isRunning());
    // Compares with the latest report, so the wait goes on until the whole chain from connection
    // to access point has been read.
    ASSERT_TRUE(clock.runUntil([&] { return heard.back() == std::optional<std::string>("Harbour Café"); }))
        << "the access point's name, not the connection's";

    // The Wi-Fi connection goes: on no network now.
    manager.setProperty(NetworkManagerWifi::path, "org.freedesktop.NetworkManager", "ActiveConnections",
                        BusValue::array("o", {BusValue::objectPath(active + "1")}));
    // The wired connection remains, which must not count as a Wi-Fi network.
    ASSERT_TRUE(clock.runUntil([&] { return heard.back() == std::nullopt; }));
    // Nothing, then the network's name, then nothing again. A report that repeated the previous
    // value would make the list longer.
    EXPECT_EQ(heard.size(), 3u);
}
