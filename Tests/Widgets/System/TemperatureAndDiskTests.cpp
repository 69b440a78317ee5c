/*
 * Checks temperature and disk figures, mostly against canned input. Temperatures run from sysfs
 * files through a reader to a monitor, which turns each list of sensor values into a mean, a
 * maximum and a history and reads only while watched. Disk figures run from a mount table and a
 * capacity lookup to a list of volumes, and from raw statvfs blocks to used and free space. Both
 * lookups are passed in as functions, so most tests need no real disk; a few read the machine
 * itself and check plausibility only.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/System/DiskSpace.h"
#include "Widgets/System/TemperatureMonitor.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/statvfs.h>

using namespace harbex;

namespace {

class FakeTemperatures : public TemperatureReader {
public:
    // A plain vector without a lock, so a test fills it before the first watcher starts the reads.
    std::vector<double> next;
    // Atomic, so the count can be read by the test even if the monitor calls the reader from
    // another thread.
    std::atomic<int> reads{0};
    std::vector<double> dieTemperatures() override {
        ++reads;
        return next;
    }
};

class TemperatureMonitorTests : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<FakeTemperatures> reader = std::make_shared<FakeTemperatures>();
    TemperatureMonitor monitor{reader};
};

TEST_F(TemperatureMonitorTests, MeanHottestAndHistory) {
    monitor.apply({40, 50, 60});
    EXPECT_EQ(monitor.cpu(), 50);
    EXPECT_EQ(monitor.hottest(), 60);
    EXPECT_EQ(monitor.sensorCount(), 3);
    EXPECT_EQ(monitor.history().back(), 50);
    // An empty list means that no sensor answered: mean and maximum become empty and the history
    // gains nothing, yet it still counts as having read.
    monitor.apply({});
    EXPECT_FALSE(monitor.cpu());
    EXPECT_FALSE(monitor.hottest());
    EXPECT_EQ(monitor.history().size(), 1u);
    EXPECT_TRUE(monitor.hasRead());
    // The 50 from before and these 60 values make 61, one more than the limit, so the 50 is
    // dropped and 0 is the oldest.
    for (int i = 0; i < 60; ++i)
        monitor.apply({static_cast<double>(i)});
    EXPECT_EQ(monitor.history().size(), 60u);
    EXPECT_EQ(monitor.history().front(), 0);
}

TEST_F(TemperatureMonitorTests, WatchersStartAndStopTheTimer) {
    reader->next = {45};
    // A stop without a watcher leaves the count at 0, so the starts below begin from there.
    monitor.stopWatching();
    EXPECT_EQ(monitor.watchers(), 0);
    monitor.startWatching();
    monitor.startWatching();
    ASSERT_TRUE(clock.runUntil([&] { return monitor.hasRead(); }));
    EXPECT_EQ(reader->reads, 1); // one immediate read for two watchers
    monitor.stopWatching();
    EXPECT_TRUE(monitor.isTimerRunning());
    clock.advance(5);
    // Waits for the history, not for the read count, because a value lands there only once the
    // result has reached the monitor.
    ASSERT_TRUE(clock.runUntil([&] { return monitor.history().size() == 2; }));
    monitor.stopWatching();
    EXPECT_FALSE(monitor.isTimerRunning());
    // Twenty seconds without a watcher bring no further read: the count stays at the immediate one
    // and the one after 5 s.
    clock.advance(20);
    EXPECT_EQ(reader->reads, 2);
}

TEST(SysfsTemperatureTests, ProcessorChipsFirstThenThermalZones) {
    harbex::testing::TemporaryFolder root;
    root.file("sys/class/hwmon/hwmon0/name", "nvme\n");
    root.file("sys/class/hwmon/hwmon0/temp1_input", "38000\n");
    root.file("sys/class/hwmon/hwmon1/name", "coretemp\n");
    root.file("sys/class/hwmon/hwmon1/temp1_input", "52000\n");
    root.file("sys/class/hwmon/hwmon1/temp1_label", "Package id 0\n");
    root.file("sys/class/hwmon/hwmon1/temp2_input", "5000\n");   // exactly 5: dropped
    root.file("sys/class/hwmon/hwmon1/temp3_input", "130000\n"); // exactly 130: dropped
    root.file("sys/class/hwmon/hwmon1/temp4_input", "129900\n");
    root.file("sys/class/hwmon/hwmon1/temp5_input", "5100\n");
    root.file("sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n");
    root.file("sys/class/thermal/thermal_zone0/temp", "61000\n");
    // The files hold thousandths of a degree, so 129900 is 129.9. The nvme chip is passed over
    // although 38 is plausible, and the 61 of the thermal zone is left out while a processor chip
    // gives values.
    EXPECT_EQ(SysfsTemperatureReader(root.path).dieTemperatures(), (std::vector<double>{52, 129.9, 5.1}));

    // Without coretemp the reader falls back to the thermal zones and takes the x86_pkg_temp one.
    // The acpitz zone is not the processor's, so its 27.8 stays out, as does the nvme chip that is
    // still there.
    std::filesystem::remove_all(root / "sys/class/hwmon/hwmon1");
    root.file("sys/class/thermal/thermal_zone1/type", "acpitz\n");
    root.file("sys/class/thermal/thermal_zone1/temp", "27800\n");
    EXPECT_EQ(SysfsTemperatureReader(root.path).dieTemperatures(), (std::vector<double>{61}));
}

TEST(SysfsTemperatureTests, ThisMachineGivesNothingOrPlausibleValues) {
    for (double celsius : SysfsTemperatureReader().dieTemperatures()) {
        EXPECT_GT(celsius, 5);
        EXPECT_LT(celsius, 130);
    }
}

constexpr std::uint64_t GB = 1'000'000'000;

TEST(DiskVolumeTests, MountinfoToVolumes) {
    harbex::testing::TemporaryFolder folder;
    // The optional fields before the lone dash vary in number: none for /proc, two for /mnt/Data.
    // The file system type therefore has to be found from the dash, not by column. \040 is the
    // table's way to write a space.
    const std::string mountinfo =
        folder.file("mountinfo", "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                                 "23 22 0:5 / /proc rw - proc proc rw\n"
                                 "24 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
                                 "25 22 8:17 / /media/user/backup rw - exfat /dev/sdb1 rw\n"
                                 "26 22 8:33 / /mnt/Data rw shared:7 master:1 - ext4 /dev/sdc1 rw\n"
                                 "27 22 8:33 /sub /home/user/bound rw - ext4 /dev/sdc1 rw\n"
                                 "28 22 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
                                 "29 22 8:49 / /mnt/My\\040Disk rw - xfs /dev/sdd1 rw\n"
                                 "30 22 8:65 / /mnt/empty rw - ext4 /dev/sde1 rw\n"
                                 "31 22 0:41 / /run/user/1000 rw - tmpfs tmpfs rw\n");
    // The bind mount /home/user/bound has a capacity here, so its absence from the result is not
    // due to a failed lookup: it shows device 8:33 a second time. /mnt/empty drops out with a
    // total of 0. The key "/mnt/My Disk" is found only if the path was unescaped before the
    // lookup.
    std::map<std::string, VolumeCapacity> capacities{
        {"/", {500 * GB, 100 * GB, 120 * GB}},
        {"/media/user/backup", {1000 * GB, 300 * GB, 400 * GB}},
        {"/mnt/Data", {200 * GB, 50 * GB, 0}},
        {"/mnt/My Disk", {10 * GB, 1 * GB, 0}},
        {"/mnt/empty", {0, 0, 0}},
        {"/home/user/bound", {200 * GB, 50 * GB, 0}},
    };
    auto stat = [&](const std::filesystem::path& path) -> std::optional<VolumeCapacity> {
        auto it = capacities.find(path.string());
        return it == capacities.end() ? std::nullopt : std::optional(it->second);
    };
    auto volumes = DiskVolume::all(mountinfo, stat);
    std::vector<std::string> names;
    for (const auto& volume : volumes)
        names.push_back(volume.name);
    // The startup volume comes first, the others follow by byte value, which puts capitals before
    // "backup".
    EXPECT_EQ(names, (std::vector<std::string>{"/", "Data", "My Disk", "backup"}));
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_TRUE(volumes[0].isStartup);
    // The startup volume takes the larger of its two free figures, 120 over 100, and the
    // difference of 20 is purgeable.
    EXPECT_EQ(volumes[0].free, 120 * GB);
    EXPECT_EQ(volumes[0].purgeable, 20 * GB);
    EXPECT_EQ(volumes[3].free, 300 * GB); // not the startup volume: plain available only
    EXPECT_EQ(volumes[3].purgeable, 0u);

    // The lookup refers to this map, so the change reaches it. With 80 below 100 the plain figure
    // wins and purgeable is 0, not a wrapped negative.
    capacities["/"] = {500 * GB, 100 * GB, 80 * GB};
    auto again = DiskVolume::all(mountinfo, stat);
    EXPECT_EQ(again[0].free, 100 * GB);
    EXPECT_EQ(again[0].purgeable, 0u);
    EXPECT_TRUE(DiskVolume::all(folder / "missing", stat).empty());
}

// What statvfs said of a 270 GB root whose users may write only 81 GB of its
// 249 GB of free blocks: `df` reads 21 % used, not the 70 % of "all but available".
TEST(DiskSpaceTests, UsedIsTotalLessAllFreeBlocksAndTheShareIsOfUsedPlusAvailable) {
    struct Case {
        const char* name;
        fsblkcnt_t blocks, free, available;
        std::uint64_t used;
        double share;
    };
    // First row: used is 66,053,021 − 60,799,015 = 5,254,006 blocks, and its share of used plus
    // available is about 0.209. Third: 950 / (950 + 0) is 1, although 50 blocks are free. Fourth:
    // available is cut to the 100 free blocks, so 900 / 1000 is 0.9. Last: 0 / 0 is taken as 0.
    const Case cases[] = {
        {"reserved blocks", 66'053'021, 60'799'015, 19'830'291, 5'254'006, 5'254'006.0 / (5'254'006 + 19'830'291)},
        {"nothing reserved", 1000, 250, 250, 750, 0.75},
        {"full for users, root's reserve left", 1000, 50, 0, 950, 1.0},
        {"more available than free (never counted twice)", 1000, 100, 300, 900, 0.9},
        {"an empty file system", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        struct statvfs info {};
        // The two sizes differ because statvfs counts blocks in units of f_frsize. Using f_bsize
        // would make each figure four times too small.
        info.f_bsize = 1024;
        info.f_frsize = 4096;
        info.f_blocks = c.blocks;
        info.f_bfree = c.free;
        info.f_bavail = c.available;
        const VolumeCapacity capacity = capacityOf(info);
        const DiskSpace disk =
            DiskSpace::read("/", [&](const std::filesystem::path&) { return std::optional(capacity); });
        EXPECT_EQ(disk.total, c.blocks * 4096) << c.name;
        EXPECT_EQ(disk.free, std::min(c.available, c.free) * 4096) << c.name;
        EXPECT_EQ(disk.used(), c.used * 4096) << c.name;
        EXPECT_NEAR(disk.usedFraction(), c.share, 1e-12) << c.name;
    }
}

TEST(DiskSpaceTests, StartupVolumeOrZeros) {
    auto unreadable =
        DiskSpace::read("/", [](const std::filesystem::path&) { return std::optional<VolumeCapacity>(); });
    EXPECT_EQ(unreadable.free, 0u);
    EXPECT_EQ(unreadable.total, 0u);
    EXPECT_EQ(unreadable.usedFraction(), 0);

    auto real = DiskSpace::read();
    EXPECT_GT(real.total, 0u);
    // Free, reserved and used must not overlap, so together they cannot exceed the total, whatever
    // this machine's disk holds.
    EXPECT_LE(real.free + real.reserved + real.used(), real.total);
    EXPECT_FALSE(DiskVolume::all().empty());
    EXPECT_TRUE(DiskVolume::all().front().isStartup);
}

} // namespace
