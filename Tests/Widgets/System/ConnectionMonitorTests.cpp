/*
 * Checks how ConnectionMonitor turns a network path into an icon name, a sentence and an interface
 * name. The first test hands made-up paths to apply and reads the results back. The second builds
 * small sys and proc trees, has readPath derive the path from them and passes it on to apply, so
 * both halves are covered without touching the machine's real network.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/System/ConnectionMonitor.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

using Type = ConnectionMonitor::InterfaceType;

TEST(ConnectionMonitorTests, PathReportsToSymbolAndSummary) {
    struct Case {
        ConnectionMonitor::Path path;
        const char* symbol;
        const char* summary;
        std::optional<std::string> identifier;
    };
    const std::vector<ConnectionMonitor::Interface> interfaces{
        {"eth0", Type::wiredEthernet}, {"wlan0", Type::wifi}, {"wwan0", Type::cellular}};
    // Wi-Fi wins over Ethernet when both are used, even listed second. The used type picks the
    // interface, so an unsatisfied path with Wi-Fi still yields wlan0, while an other or missing
    // type yields no identifier.
    const Case cases[] = {
        {{false, {}, interfaces}, "wifi.slash", "Not Connected", std::nullopt},
        {{false, {Type::wifi}, interfaces}, "wifi.slash", "Not Connected", "wlan0"},
        {{true, {Type::wiredEthernet, Type::wifi}, interfaces}, "wifi", "Connected over Wi-Fi", "wlan0"},
        {{true, {Type::wiredEthernet}, interfaces}, "cable.connector.horizontal", "Connected over Ethernet", "eth0"},
        {{true, {Type::cellular}, interfaces}, "antenna.radiowaves.left.and.right", "Connected over Cellular", "wwan0"},
        {{true, {Type::other}, interfaces}, "wifi", "Connected", std::nullopt},
        {{true, {}, interfaces}, "wifi", "Connected", std::nullopt},
    };
    ConnectionMonitor monitor([](const std::string& name) { return std::optional<std::string>("HW " + name); });
    EXPECT_TRUE(monitor.isConnected()); // before the first report
    int changes = 0;
    auto subscription = monitor.changed.connect([&] { ++changes; });
    for (const Case& c : cases) {
        monitor.apply(c.path);
        EXPECT_EQ(monitor.symbol(), c.symbol);
        EXPECT_EQ(monitor.summary(), c.summary);
        EXPECT_EQ(monitor.identifier(), c.identifier);
        // The lookup above answers for any name, so hardware may be empty only when no interface
        // was identified.
        EXPECT_EQ(monitor.hardware().has_value(), c.identifier.has_value());
    }
    // Seven cases plus this repeat of the first path make eight reports.
    monitor.apply(cases[0].path);
    EXPECT_EQ(changes, 8); // told on every report, changed or not
}

TEST(ConnectionMonitorTests, ThePathFromProcAndSys) {
    harbex::testing::TemporaryFolder root;
    root.folder("sys/class/net/lo");
    root.folder("sys/class/net/enp3s0/device");
    root.file("sys/class/net/enp3s0/operstate", "up\n");
    root.folder("sys/class/net/wlp2s0/wireless");
    root.folder("sys/class/net/wlp2s0/device");
    root.file("sys/class/net/wlp2s0/operstate", "down\n");
    // Both lines are default routes, and the Wi-Fi one has the lower metric (50 against 100), so
    // it is its operstate that keeps it from being chosen.
    root.file("proc/net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t50\t00000000\n"
                                "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n");
    auto path = ConnectionMonitor::readPath(root.path);
    EXPECT_TRUE(path.satisfied);
    EXPECT_EQ(path.usedTypes, (std::vector<Type>{Type::wiredEthernet})); // the Wi-Fi link is down
    ConnectionMonitor monitor;
    monitor.apply(path);
    EXPECT_EQ(monitor.summary(), "Connected over Ethernet");
    EXPECT_EQ(monitor.identifier(), "enp3s0");

    // With the header alone there is no default route; enp3s0 is still up, yet that doesn't make
    // the path satisfied.
    root.file("proc/net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n");
    monitor.apply(ConnectionMonitor::readPath(root.path));
    EXPECT_EQ(monitor.summary(), "Not Connected");
}

} // namespace
