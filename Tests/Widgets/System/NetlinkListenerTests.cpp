/*
 * Tests the way from a kernel network message to the monitor's report. Handmade buffers check
 * reportsChange alone, then a real listener is opened, once idle and once in a child process that
 * raises its own loopback link, away from the machine's real network. The last tests build fake
 * sys and proc trees to check hardware names and that follow reads the current path itself instead
 * of waiting for a message.
 */
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"
#include "Widgets/System/ConnectionMonitor.h"
#include "Widgets/System/NetlinkListener.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace harbex;

namespace {

// Messages laid end to end as the kernel sends them, each padded to 4 bytes.
std::vector<unsigned char> messages(std::initializer_list<std::pair<unsigned short, unsigned>> typesAndPayloads) {
    std::vector<unsigned char> buffer;
    for (auto [type, payload] : typesAndPayloads) {
        nlmsghdr header{};
        // The length covers the header and the unpadded payload, while the buffer grows by the
        // aligned size: a 3-byte payload gives 19 and takes up 20.
        header.nlmsg_len = static_cast<unsigned>(NLMSG_LENGTH(payload));
        header.nlmsg_type = type;
        const std::size_t start = buffer.size();
        buffer.resize(start + NLMSG_ALIGN(header.nlmsg_len));
        std::memcpy(buffer.data() + start, &header, sizeof header);
    }
    return buffer;
}

TEST(NetlinkListenerTests, WhichMessagesReportAChange) {
    struct Case {
        const char* name;
        std::vector<unsigned char> buffer;
        bool change;
    };
    // The message takes 32 bytes and is cut to 24, but its header still claims 32; reading on by
    // that length would leave the buffer.
    auto truncated = messages({{RTM_NEWLINK, 16}});
    truncated.resize(truncated.size() - 8);
    const Case cases[] = {
        {"link up", messages({{RTM_NEWLINK, 16}}), true},
        {"link gone", messages({{RTM_DELLINK, 16}}), true},
        {"address", messages({{RTM_NEWADDR, 8}}), true},
        {"address removed", messages({{RTM_DELADDR, 8}}), true},
        {"route", messages({{RTM_NEWROUTE, 12}}), true},
        {"route removed", messages({{RTM_DELROUTE, 12}}), true},
        {"neighbour only", messages({{RTM_NEWNEIGH, 12}}), false},
        {"change after a neighbour", messages({{RTM_NEWNEIGH, 3}, {RTM_NEWROUTE, 12}}), true},
        {"done", messages({{NLMSG_DONE, 4}}), false},
        {"empty", {}, false},
        {"shorter than a header", std::vector<unsigned char>(8, 0), false},
        {"length beyond the datagram", truncated, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetlinkListener::reportsChange(c.buffer.data(), c.buffer.size()), c.change) << c.name;
}

TEST(NetlinkListenerTests, OpensWithoutPrivilegesAndStopsCleanly) {
    NetlinkListener listener([] {});
    EXPECT_TRUE(listener.isListening());
    EXPECT_EQ(listener.deliveredBatches(), 0);
}

// Bringing a link up needs a network of our own: a child process enters a new
// user and network namespace (where it may configure links), listens there,
// and sets its loopback up. Exit 0: the change was delivered.
TEST(NetlinkListenerTests, ALinkComingUpIsDelivered) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on each path, so it never goes on to the parent's remaining tests
    // or exit handlers. Its code tells the parent what happened: 77 skips the test, other nonzero
    // codes fail it.
    if (child == 0) {
        // CLONE_NEWUSER is refused in a multithreaded process; right after fork the child has just
        // one thread.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            _exit(77);
        // Opened after unshare, because a socket stays in the network namespace where it was
        // created, and before the link is raised, so that the message isn't missed.
        NetlinkListener listener([] {});
        if (!listener.isListening())
            _exit(2);
        const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        if (control < 0 || ioctl(control, SIOCGIFFLAGS, &request) != 0)
            _exit(3);
        // The flags were read first so that adding IFF_UP keeps the others as they were.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (ioctl(control, SIOCSIFFLAGS, &request) != 0)
            _exit(77);
        // Delivery doesn't happen inside the ioctl call, so the count is polled every 10 ms for up
        // to 5 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (listener.deliveredBatches() == 0 && std::chrono::steady_clock::now() < deadline)
            usleep(10000);
        _exit(listener.deliveredBatches() > 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "unprivileged network namespaces are not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NetlinkListenerTests, HardwareNamesOfLinuxInterfaces) {
    harbex::testing::TemporaryFolder root;
    root.folder("sys/class/net/lo");
    root.folder("sys/class/net/docker0");
    root.folder("sys/class/net/enp3s0/device");
    root.folder("sys/class/net/wlp2s0/device");
    root.folder("sys/class/net/wlp2s0/phy80211");
    // lo and docker0 have no device folder and so get no hardware name; phy80211 next to device is
    // what turns Ethernet into Wi-Fi.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"lo", std::nullopt}, {"docker0", std::nullopt}, {"enp3s0", "Ethernet"},
        {"wlp2s0", "Wi-Fi"},  {"missing", std::nullopt}, {"../enp3s0", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ConnectionMonitor::linuxHardwareName(name, root.path), expected) << name;
}

TEST(NetlinkListenerTests, FollowingReadsThePathAtOnce) {
    harbex::testing::TemporaryFolder root;
    root.folder("sys/class/net/enp3s0/device");
    root.file("sys/class/net/enp3s0/operstate", "up\n");
    root.file("proc/net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n");
    ConnectionMonitor monitor(
        [&](const std::string& name) { return ConnectionMonitor::linuxHardwareName(name, root.path); });
    // No wait follows: follow must have read and applied the path by the time it returns.
    monitor.follow(root.path);
    EXPECT_TRUE(monitor.isListening());
    EXPECT_EQ(monitor.summary(), "Connected over Ethernet");
    EXPECT_EQ(monitor.hardware(), "Ethernet");
    EXPECT_EQ(monitor.identifier(), "enp3s0");
}

} // namespace
