/*
 * Drives SystemMonitor through a reader with canned answers, and ProcSystemReader through /proc
 * and /sys files written into a temporary folder. Processor and network figures are differences
 * between two readings, so a test samples once to prime, moves the manual clock, changes the
 * reader's answers and samples again; memory figures are absolute and count from the first sample.
 * The parsing tests write a fixture file first and then ask a reader rooted at that folder. The
 * last two tests read the running machine, so they check ranges and movement instead of exact
 * numbers.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/System/SystemMonitor.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace harbex;

namespace {

// A reader whose answers the test sets before each sample.
class FakeReader : public SystemReader {
public:
    // An empty optional means that the read failed or found nothing. Ticks, bytes and link
    // therefore start out as failing, while the memory counters answer with defaults until a test
    // replaces or resets them.
    std::optional<CpuTicks> ticks;
    std::optional<MemoryCounters> counters = MemoryCounters{};
    std::optional<NetworkBytes> bytes;
    std::optional<NetworkConnection> link;
    // Counts the calls, because a check that was not due and a check that found the same
    // connection look alike from the monitor's side.
    int connectionReads = 0;

    std::optional<CpuTicks> cpuTicks() override { return ticks; }
    std::optional<MemoryCounters> memory() override { return counters; }
    std::optional<NetworkBytes> networkBytes() override { return bytes; }
    std::optional<NetworkConnection> primaryConnection() override {
        ++connectionReads;
        return link;
    }
    // A round total lets the shares be checked by eye: 370 bytes used make 0.37.
    std::uint64_t memoryTotal() override { return 1000; }
    int coreCount() override { return 4; }
    std::vector<double> loadAverage() override { return {1, 2, 3}; }
};

class SystemMonitorTests : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse. The clock is thus in place
    // before the monitor is built and outlives it, and the reader exists when the monitor's
    // initialiser uses it.
    ManualClock clock;
    // Shared with the monitor, so a test can go on changing the answers after the monitor has been
    // built.
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
    SystemMonitor monitor{reader, nullptr};
};

TEST_F(SystemMonitorTests, TheFirstSamplePrimesAndLaterOnesShareTheTicks) {
    reader->ticks = CpuTicks{100, 50, 10, 840};
    reader->bytes = NetworkBytes{1000, 500};
    monitor.sample();
    // One reading gives nothing to subtract from, so the rates stay 0 and their histories stay
    // empty. Memory needs no earlier reading and gets its first value here.
    EXPECT_EQ(monitor.cpu(), 0);
    EXPECT_EQ(monitor.downloadRate(), 0);
    EXPECT_TRUE(monitor.cpuHistory().empty());
    EXPECT_TRUE(monitor.downloadHistory().empty());
    EXPECT_EQ(monitor.memoryHistory().size(), 1u);

    // The differences add up to 90 ticks, 40 of them idle, so 50 of 90 were busy. Nice time
    // belongs to the user share, 30 + 10 = 40, and together with the 10 system ticks that gives
    // the 50 again.
    reader->ticks = CpuTicks{130, 60, 20, 880}; // +30 user, +10 system, +10 nice, +40 idle
    clock.advance(2);
    monitor.sample();
    EXPECT_DOUBLE_EQ(monitor.cpu(), 50.0 / 90.0);
    EXPECT_DOUBLE_EQ(monitor.cpuUser(), 40.0 / 90.0);
    EXPECT_DOUBLE_EQ(monitor.cpuSystem(), 10.0 / 90.0);
    ASSERT_EQ(monitor.cpuHistory().size(), 1u);
}

TEST_F(SystemMonitorTests, NoElapsedTicksAppendZero) {
    reader->ticks = CpuTicks{100, 50, 10, 840};
    monitor.sample();
    // 100 more user ticks and no idle ones make the processor fully busy, so the 0 expected next
    // cannot be a value left over from the start.
    reader->ticks = CpuTicks{200, 50, 10, 840};
    monitor.sample();
    ASSERT_GT(monitor.cpu(), 0);
    // The tick difference is now 0, and dividing by it would give no number. The monitor reports 0
    // and still appends it: three samples, of which the first only primed, leave two values.
    monitor.sample(); // same ticks again
    EXPECT_EQ(monitor.cpu(), 0);
    EXPECT_EQ(monitor.cpuUser(), 0);
    EXPECT_EQ(monitor.cpuSystem(), 0);
    ASSERT_EQ(monitor.cpuHistory().size(), 2u);
    EXPECT_EQ(monitor.cpuHistory().back(), 0);
}

// Totals count from the priming sample, not from the kernel's own counters, so a first reading of
// 1000 bytes leaves them at 0. Each row is measured against the reading of the row before, which
// makes the order of the rows matter.
TEST_F(SystemMonitorTests, NetworkRatesTotalsAndBackwardsSums) {
    struct Step {
        double after;
        std::uint64_t received, sent;
        double downloadRate, uploadRate;
        std::uint64_t downloadTotal, uploadTotal;
    };
    // Second row: 3000 − 1000 = 2000 bytes over 2 s is 1000 a second. Third: 100 bytes over 0.05 s
    // would read 2000, but the divisor does not go below 0.1 s, so it is 1000. Fourth: sent is
    // judged apart from received and still yields 200 / 2 = 100. Fifth: 900 − 500 = 400 over 2 s
    // is 200, so the lower reading became the new baseline although it added nothing.
    const Step steps[] = {
        {0, 1000, 1000, 0, 0, 0, 0},
        {2, 3000, 1400, 1000, 200, 2000, 400},
        {0.05, 3100, 1400, 1000, 0, 2100, 400}, // 0.05 s apart: divided by 0.1 s
        {2, 500, 1600, 0, 100, 2100, 600},      // received went backwards: rate 0, nothing added
        {2, 900, 1600, 200, 0, 2500, 600},
    };
    for (const Step& step : steps) {
        clock.advance(step.after);
        reader->bytes = NetworkBytes{step.received, step.sent};
        monitor.sample();
        // Received differs in each row, so it is enough to name the one that failed.
        SCOPED_TRACE(step.received);
        EXPECT_DOUBLE_EQ(monitor.downloadRate(), step.downloadRate);
        EXPECT_DOUBLE_EQ(monitor.uploadRate(), step.uploadRate);
        EXPECT_EQ(monitor.downloadTotal(), step.downloadTotal);
        EXPECT_EQ(monitor.uploadTotal(), step.uploadTotal);
    }
    // 1000 is the highest rate in the table. An unsigned difference taken across the backwards
    // reading would wrap to a number near 2^64 and show up here.
    for (double rate : monitor.downloadHistory())
        EXPECT_LE(rate, 1000);
}

TEST_F(SystemMonitorTests, AFailedNetworkReadKeepsTheLastValues) {
    reader->bytes = NetworkBytes{0, 0};
    monitor.sample();
    clock.advance(2);
    reader->bytes = NetworkBytes{2000, 0};
    monitor.sample();
    // From here the network read fails. The rate of 2000 / 2 = 1000 stays and the history gains
    // nothing, so a failed read does not look like a drop to 0.
    reader->bytes.reset();
    clock.advance(2);
    monitor.sample();
    EXPECT_EQ(monitor.downloadRate(), 1000);
    EXPECT_EQ(monitor.downloadHistory().size(), 1u);
}

TEST_F(SystemMonitorTests, TheSixtyFirstValueEvictsTheOldest) {
    std::deque<double> history;
    // 0 to 60 are 61 values. With a limit of 60 the 0 leaves at the front, and 1 to 60 remain,
    // oldest first.
    for (int i = 0; i < 61; ++i)
        SystemMonitor::append(history, i);
    ASSERT_EQ(history.size(), 60u);
    EXPECT_EQ(history.front(), 1);
    EXPECT_EQ(history.back(), 60);
}

TEST_F(SystemMonitorTests, MemoryPartsAndASaturatingAppShare) {
    // App memory is internal less purgeable, 300 − 50 = 250. The purgeable 50 moves to the last
    // part, where it joins the external 200 and makes 250. Used leaves that last part out: 250 +
    // 100 + 20 = 370, of a total of 1000.
    reader->counters = MemoryCounters{300, 50, 100, 20, 200, 7, true};
    monitor.sample();
    EXPECT_EQ(monitor.memoryParts(), (SystemMonitor::MemoryParts{250, 100, 20, 250}));
    EXPECT_EQ(monitor.memoryUsed(), 370u);
    EXPECT_DOUBLE_EQ(monitor.memoryHistory().back(), 0.37);
    EXPECT_EQ(monitor.swapUsed(), 7u);

    // More purgeable than internal: 0, not a wrapped 2^64 − 50.
    reader->counters = MemoryCounters{50, 100, 100, 0, 0, 0, true};
    monitor.sample();
    EXPECT_EQ(monitor.memoryParts().app, 0u);
    EXPECT_EQ(monitor.memoryUsed(), 100u);

    // A failed memory read counts as 0 and is appended, while a failed network read keeps its last
    // rate and appends nothing.
    reader->counters.reset();
    monitor.sample();
    EXPECT_EQ(monitor.memoryUsed(), 0u);
    EXPECT_EQ(monitor.memoryHistory().size(), 3u);
    EXPECT_EQ(monitor.memoryHistory().back(), 0);
}

TEST_F(SystemMonitorTests, TheConnectionIsCheckedEveryThirtySecondsAndPublishedOnlyOnChange) {
    int published = 0;
    // The callback holds a reference to published, which is declared first and so outlives the
    // subscription.
    auto subscription = monitor.connectionChanged.connect([&] { ++published; });
    reader->link = NetworkConnection{"Ethernet", "192.168.1.2"};
    monitor.sample();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(reader->connectionReads, 1);

    clock.advance(2);
    reader->link = NetworkConnection{"Wi-Fi", "10.0.0.3"};
    monitor.sample(); // not due yet
    EXPECT_EQ(reader->connectionReads, 1);
    EXPECT_EQ(monitor.connection()->kind, "Ethernet");

    // It is now 32 s since the connection was last read, so the check is due and finds the link
    // that was set 30 s ago.
    clock.advance(30);
    monitor.sample();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(monitor.connection()->kind, "Wi-Fi");

    clock.advance(31);
    monitor.sample(); // same connection again: read, not published
    EXPECT_EQ(reader->connectionReads, 3);
    EXPECT_EQ(published, 2);

    clock.advance(31);
    // Losing the connection is a change as well: it is published, and the monitor then holds an
    // empty optional instead of the last link.
    reader->link.reset();
    monitor.sample();
    EXPECT_EQ(published, 3);
    EXPECT_FALSE(monitor.connection().has_value());
}

TEST_F(SystemMonitorTests, TheTimerSamplesEveryTwoSeconds) {
    reader->ticks = CpuTicks{0, 0, 0, 0};
    monitor.start();
    EXPECT_EQ(monitor.memoryHistory().size(), 1u);
    // One sample at the start and one each at 2, 4, 6, 8 and 10 s make six. The memory history can
    // serve as the count because the priming sample adds a value to it too.
    clock.advance(10);
    EXPECT_EQ(monitor.memoryHistory().size(), 6u);
}

// Nothing samples while nothing shows the figures: the first watcher starts the
// samples, the last to stop ends them, and a later watcher starts them again.
TEST_F(SystemMonitorTests, ItSamplesOnlyWhileWatched) {
    reader->ticks = CpuTicks{0, 0, 0, 0};
    clock.advance(10);
    EXPECT_TRUE(monitor.memoryHistory().empty());
    EXPECT_FALSE(monitor.isSampling());

    monitor.startWatching();
    // The second watcher raises the count but takes no sample of its own, so the history still
    // holds one value.
    monitor.startWatching();
    EXPECT_EQ(monitor.memoryHistory().size(), 1u) << "the first watcher's sample, at once";
    // Two turns of the 2 s timer add two values. The 4 s after the first stop add two more, as the
    // remaining watcher keeps the timer going.
    clock.advance(4);
    EXPECT_EQ(monitor.memoryHistory().size(), 3u);
    monitor.stopWatching();
    clock.advance(4);
    EXPECT_EQ(monitor.memoryHistory().size(), 5u) << "one watcher is left";
    monitor.stopWatching();
    monitor.stopWatching(); // one too many changes nothing
    EXPECT_FALSE(monitor.isSampling());
    clock.advance(10);
    EXPECT_EQ(monitor.memoryHistory().size(), 5u);

    monitor.startWatching();
    EXPECT_EQ(monitor.memoryHistory().size(), 6u);
    clock.advance(2);
    EXPECT_EQ(monitor.memoryHistory().size(), 7u);
    // Had the surplus stop taken the count to −1, this start would have brought it to 0. Reading 1
    // shows that the count stops at 0.
    EXPECT_EQ(monitor.watchers(), 1);
}

TEST_F(SystemMonitorTests, AStartedMonitorIgnoresAnotherStart) {
    // A second start used to sample at once: no ticks had passed, and the processor read 0 %.
    reader->ticks = CpuTicks{100, 0, 0, 100};
    monitor.start();
    // The timer's sample sees the same ticks as the one taken at the start, so the share is 0
    // until they move.
    clock.advance(2);
    EXPECT_DOUBLE_EQ(monitor.cpu(), 0.0);
    // 50 more user ticks and 50 more idle ones: half of the 100 were busy.
    reader->ticks = CpuTicks{150, 0, 0, 150};
    clock.advance(2);
    ASSERT_DOUBLE_EQ(monitor.cpu(), 0.5);
    monitor.start();
    EXPECT_DOUBLE_EQ(monitor.cpu(), 0.5);
    // The samples at 0, 2 and 4 s make three values. The next 2 s add exactly one, so the second
    // start did not leave a second timer running beside the first.
    EXPECT_EQ(monitor.memoryHistory().size(), 3u);
    clock.advance(2);
    EXPECT_EQ(monitor.memoryHistory().size(), 4u);
}

// --- Readers of /proc and /sys, fed from fixture files ---

class ProcReaderTests : public ::testing::Test {
protected:
    harbex::testing::TemporaryFolder root;

    // A device entry in the interface's folder is what makes the reader count it as physical. The
    // wireless folder is added for a card that should be reported as Wi-Fi.
    void physical(const std::string& name, bool wireless = false) {
        root.folder("sys/class/net/" + name + "/device");
        if (wireless)
            root.folder("sys/class/net/" + name + "/wireless");
    }
};

TEST_F(ProcReaderTests, CpuTicksFoldInterruptsIntoSystemAndWaitsIntoIdle) {
    // The columns are user, nice, system, idle, iowait, irq, softirq and steal. System takes in
    // both interrupt columns, 30 + 6 + 7 = 43, and idle takes iowait and steal, 400 + 5 + 8 = 413.
    // The figures come from the cpu line alone; adding cpu0 would raise user to 11.
    root.file("proc/stat", "cpu  10 2 30 400 5 6 7 8 0 0\ncpu0 1 1 1 1 1 1 1 1\n");
    ProcSystemReader reader(root.path);
    auto ticks = reader.cpuTicks();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->user, 10u);
    EXPECT_EQ(ticks->nice, 2u);
    EXPECT_EQ(ticks->system, 30u + 6 + 7);
    EXPECT_EQ(ticks->idle, 400u + 5 + 8);
    // The same reader is asked again after the file has changed. Without a cpu line the answer is
    // empty, not a set of zeros that could pass for real counters.
    root.file("proc/stat", "intr 1 2 3\n");
    EXPECT_FALSE(reader.cpuTicks());
}

TEST_F(ProcReaderTests, MemoryCountersFromMeminfo) {
    root.file("proc/meminfo", "MemTotal: 1000 kB\nAnonPages: 100 kB\nShmem: 10 kB\nSUnreclaim: 5 kB\n"
                              "KernelStack: 2 kB\nPageTables: 3 kB\nCached: 50 kB\nBuffers: 4 kB\n"
                              "SReclaimable: 6 kB\nSwapTotal: 200 kB\nSwapFree: 150 kB\n");
    ProcSystemReader reader(root.path);
    auto memory = reader.memory();
    ASSERT_TRUE(memory);
    // Linux counts Shmem within Cached, so it is added to internal, 100 + 10 = 110, and taken out
    // of external, 50 + 4 − 10 + 6 = 50. Wired is 5 + 2 + 3 = 10. The file speaks of kB, the
    // reader answers in bytes.
    EXPECT_EQ(memory->internal, 110u * 1024);
    EXPECT_EQ(memory->wired, 10u * 1024);
    EXPECT_EQ(memory->external, (50u + 4 - 10 + 6) * 1024);
    EXPECT_EQ(memory->swapUsed, 50u * 1024);
    EXPECT_EQ(reader.memoryTotal(), 1000u * 1024);
}

// With MemAvailable, what is used is what Linux calls used (the total less
// what is available), and the parts still add up to it: the kernel memory
// outside the named counters is wired.
TEST_F(ProcReaderTests, UsedMemoryIsTheTotalLessWhatIsAvailable) {
    struct Row {
        const char* name;
        const char* meminfo;
        std::uint64_t internal, wired, compressed; // kB
    };
    // First row: used is 1000 − 700 = 300, and after 110 internal and 20 compressed, wired gets
    // the remaining 170, not just the 10 of its own counters. Second: used is 50, so the 80 of
    // AnonPages are cut to 50 and nothing is left for wired. Third: an available figure of 0 is a
    // real value, not a missing one, so all 1000 are used and wired gets 900.
    const Row rows[] = {
        {"kernel memory beyond the counters",
         "MemTotal: 1000 kB\nMemAvailable: 700 kB\nAnonPages: 100 kB\nShmem: 10 kB\n"
         "SUnreclaim: 5 kB\nKernelStack: 2 kB\nPageTables: 3 kB\nZswap: 20 kB\n",
         110, 170, 20},
        {"counters above the used figure", "MemTotal: 1000 kB\nMemAvailable: 950 kB\nAnonPages: 80 kB\n", 50, 0, 0},
        {"nothing available", "MemTotal: 1000 kB\nMemAvailable: 0 kB\nAnonPages: 100 kB\n", 100, 900, 0},
    };
    for (const Row& row : rows) {
        root.file("proc/meminfo", row.meminfo);
        ProcSystemReader reader(root.path);
        const auto memory = reader.memory();
        ASSERT_TRUE(memory) << row.name;
        EXPECT_EQ(memory->internal, row.internal * 1024) << row.name;
        EXPECT_EQ(memory->wired, row.wired * 1024) << row.name;
        EXPECT_EQ(memory->compressed, row.compressed * 1024) << row.name;
    }
}

// Tunnel, bridge and veth traffic may cross a physical card as well, and counting both would count
// it twice. Only eth0 and wlan0 remain, 1000 + 2000 received; no other choice of these lines adds
// up to 3000.
TEST_F(ProcReaderTests, OnlyPhysicalInterfacesAreCounted) {
    root.file("proc/net/dev", "Inter-|   Receive                                                |  Transmit\n"
                              " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
                              "drop fifo colls carrier compressed\n"
                              "    lo: 9000 1 0 0 0 0 0 0 9000 1 0 0 0 0 0 0\n"
                              "  eth0: 1000 1 0 0 0 0 0 0 100 1 0 0 0 0 0 0\n"
                              "wlan0: 2000 1 0 0 0 0 0 0 200 1 0 0 0 0 0 0\n"
                              "docker0: 4000 1 0 0 0 0 0 0 400 1 0 0 0 0 0 0\n"
                              "  tun0: 8000 1 0 0 0 0 0 0 800 1 0 0 0 0 0 0\n"
                              "veth12: 16000 1 0 0 0 0 0 0 1600 1 0 0 0 0 0 0\n");
    physical("eth0");
    physical("wlan0", true);
    root.folder("sys/class/net/docker0"); // virtual: no device behind it
    ProcSystemReader reader(root.path);
    auto bytes = reader.networkBytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->received, 3000u);
    EXPECT_EQ(bytes->sent, 300u);
    EXPECT_FALSE(reader.isPhysicalInterface("../../.."));
}

TEST_F(ProcReaderTests, InterfacesThatComeAndGoBetweenSamplesAreCountedByTheirOwnKind) {
    const std::string header = "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n";
    auto line = [](const std::string& name, int received, int sent) {
        return name + ": " + std::to_string(received) + " 1 0 0 0 0 0 0 " + std::to_string(sent) + " 1 0 0 0 0 0 0\n";
    };
    physical("eth0");
    physical("usb0");
    root.folder("sys/class/net/veth1");
    // One reader serves all the readings, so anything it remembers about the interfaces has to
    // hold up when the list changes.
    ProcSystemReader reader(root.path);
    struct Case {
        std::string interfaces;
        std::uint64_t received, sent;
    };
    // In the fourth reading veth1 stands where eth0 stood. A verdict remembered by position would
    // count its 70 bytes and give 120 instead of 50.
    const Case readings[] = {
        {line("lo", 5, 5) + line("eth0", 100, 10), 100, 10},
        {line("lo", 5, 5) + line("eth0", 150, 20), 150, 20},                       // the same list
        {line("lo", 5, 5) + line("eth0", 160, 30) + line("usb0", 40, 4), 200, 34}, // a port plugged in
        {line("lo", 5, 5) + line("veth1", 70, 7) + line("usb0", 50, 5), 50, 5},    // one gone, a virtual one came
        {line("veth1", 80, 8) + line("lo", 5, 5) + line("usb0", 60, 6), 60, 6},    // the same names, reordered
    };
    for (const Case& reading : readings) {
        root.file("proc/net/dev", header + reading.interfaces);
        const auto bytes = reader.networkBytes();
        ASSERT_TRUE(bytes) << reading.interfaces;
        EXPECT_EQ(bytes->received, reading.received) << reading.interfaces;
        EXPECT_EQ(bytes->sent, reading.sent) << reading.interfaces;
    }
}

TEST_F(ProcReaderTests, ThePrimaryConnectionIsTheDefaultRouteWithTheLowestMetric) {
    struct Case {
        std::string routes;
        std::optional<std::string> kind;
    };
    physical("eth0");
    physical("wlp2s0", true);
    const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    // A default route has destination 0. In the second case metric 100 beats 600 although it is
    // listed later. In the third, tun0 wins with 50 and, having no device entry, is reported under
    // its own name. The last route leads to a single subnet, so there is no primary connection.
    const Case cases[] = {
        {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "Ethernet"},
        {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "Wi-Fi"},
        {"tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "tun0"},
        {"eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        root.file("proc/net/route", header + c.routes);
        auto connection = ProcSystemReader(root.path).primaryConnection();
        SCOPED_TRACE(c.routes);
        ASSERT_EQ(connection.has_value(), c.kind.has_value());
        if (connection) {
            EXPECT_EQ(connection->kind, *c.kind);
        }
    }
}

TEST_F(ProcReaderTests, MemoryPressureFromThePressureStallFigures) {
    struct Case {
        const char* file;
        MemoryPressure expected;
    };
    // The ten-second averages decide: in the second case a avg60 of 40.00 changes nothing while
    // avg10 is 9.99. At exactly 10.00 the "some" line gives a warning, and a "full" of 2.50 does
    // not yet make it critical. Values that are no numbers, and an empty text, count as normal.
    const Case cases[] = {
        {"some avg10=0.15 avg60=0.30 avg300=0.12 total=24662943\nfull avg10=0.00 avg60=0.00 avg300=0.00 "
         "total=9432757\n",
         MemoryPressure::normal},
        {"some avg10=9.99 avg60=40.00 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=1\n",
         MemoryPressure::normal},
        {"some avg10=10.00 avg60=1 avg300=0 total=1\nfull avg10=2.50 avg60=0 avg300=0 total=1\n",
         MemoryPressure::warning},
        {"some avg10=63.20 avg60=1 avg300=0 total=1\nfull avg10=10.00 avg60=0 avg300=0 total=1\n",
         MemoryPressure::critical},
        {"some avg10=nan avg60=1\nfull avg10=abc\n", MemoryPressure::normal},
        {"", MemoryPressure::normal}, // no pressure file on this kernel
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcSystemReader::memoryPressure(c.file), c.expected) << c.file;
    // The static form judges a text, the member form reads the file below its root. A "some" of
    // 12.00 is enough for a warning with "full" at 0, and a root without the file gives normal.
    root.file("proc/pressure/memory",
              "some avg10=12.00 avg60=0 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=1\n");
    EXPECT_EQ(ProcSystemReader(root.path).memoryPressure(), MemoryPressure::warning);
    EXPECT_EQ(ProcSystemReader(root.path + "/nothing").memoryPressure(), MemoryPressure::normal);
}

TEST(SystemMonitorLiveTests, ThisMachineGivesPlausibleFigures) {
    ManualClock clock;
    auto reader = std::make_shared<ProcSystemReader>();
    SystemMonitor monitor(reader, nullptr);
    monitor.sample();
    // Burn a little processor time between the two samples so ticks move.
    volatile double sink = 0;
    // The volatile sink keeps the compiler from removing a loop whose result is not used.
    for (int i = 0; i < 20'000'000; ++i)
        sink = sink + std::sqrt(static_cast<double>(i));
    // The clock moves 2 s whatever time the loop really took. Network rates are divided by that
    // figure, so only wide limits make sense for them, while the processor share rests on the
    // kernel's ticks alone.
    clock.advance(2);
    monitor.sample();
    EXPECT_GE(monitor.cpu(), 0);
    EXPECT_LE(monitor.cpu(), 1);
    EXPECT_GT(monitor.memoryTotal(), 64u * 1024 * 1024);
    EXPECT_GT(monitor.memoryUsed(), 0u);
    EXPECT_LT(monitor.memoryUsed(), monitor.memoryTotal());
    EXPECT_GE(monitor.coreCount(), 1);
    EXPECT_GE(monitor.downloadRate(), 0);
    EXPECT_LT(monitor.downloadRate(), 1e11);
    EXPECT_EQ(monitor.loadAverage().size(), 3u);
    EXPECT_TRUE(reader->networkBytes().has_value());
}

// The reader keeps the kernel's files open between samples: each reading must
// still be a fresh one, not the figures of the first.
TEST(SystemMonitorLiveTests, EachReadingOfTheKernelsFiguresIsFresh) {
    ProcSystemReader reader;
    // Idle time is part of the sum, so it grows even on a machine at rest.
    auto total = [](const CpuTicks& t) { return t.user + t.nice + t.system + t.idle; };
    const auto first = reader.cpuTicks();
    ASSERT_TRUE(first);
    std::optional<CpuTicks> later;
    volatile double sink = 0;
    // The kernel's counters move in steps, and two reads in a row can fall within the same one.
    // The loop therefore works and reads again until the sum differs. After 5 s of real time it
    // gives up, so a reading that stands still fails the check below instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        for (int i = 0; i < 1'000'000; ++i)
            sink = sink + std::sqrt(static_cast<double>(i));
        later = reader.cpuTicks();
        ASSERT_TRUE(later);
    } while (total(*later) == total(*first) && std::chrono::steady_clock::now() < deadline);
    EXPECT_GT(total(*later), total(*first));
    ASSERT_TRUE(reader.memory());
    EXPECT_GT(reader.memoryTotal(), 0u);
}

} // namespace
