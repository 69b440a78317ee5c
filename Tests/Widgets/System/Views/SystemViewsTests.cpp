/*
 * Builds the system cards from fixed figures and checks them two ways: by calling the helpers that
 * give their words and fractions, and by laying out their bodies and looking through Inspector for
 * the text a user would read. sample() is the busy machine that several tests share, while tile()
 * and backdrop() dress the cards for two PNG sheets. The sheets are written to be looked at: a
 * test fails on them only when the writing fails, and its other checks search the laid-out views,
 * not the pixels.
 */
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Framework/WidgetFormat.h"
#include "Widgets/System/Views/SystemViews.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace systemviewstests {

using namespace ui;

// Makes the folder before giving the path, so a first run can write there. An existing folder is
// no error for create_directories.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// The stops at 0 and 1 run from corner {0, 0} to corner {1, 1}, so the colour changes along the
// diagonal of whatever it lies behind.
View backdrop() {
    return Rectangle().fill(LinearGradient{{{Color(0.16, 0.2, 0.32), 0}, {Color(0.3, 0.16, 0.26), 1}}, {0, 0}, {1, 1}});
}

// The frame insets a card's content; the sheet draws the same inset around each.
View tile(View content, Size size) {
    // A tenth of the shorter side: a 364 × 104 card gets 10.4 points on each edge and a tile of
    // 384.8 × 124.8. The background is applied after the padding, so it covers the inset as well
    // as the content.
    const double inset = 0.1 * std::min(size.width, size.height);
    return content.frame(size.width, size.height)
        .padding(inset)
        .background(RoundedRectangle(0.22 * std::min(size.width, size.height), CornerStyle::continuous)
                        .fill(Paint(Color(0.1, 0.1, 0.14, 0.85))));
}

// The ull suffix makes the product 64-bit, which the sums below need: 16 * GiB is 2^34, too large
// for 32 bits.
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// A busy afternoon on a 16 GB, 8-core laptop on Wi-Fi.
SystemSnapshot sample() {
    // The tests quote these figures as text, so changing one here means changing the expected
    // strings too: the load average, the core count, the connection, the uptime, and the 0.31 and
    // 0.15 that become "Apps 31% · System 15%". The two shares add up to the 0.46 of the whole.
    SystemSnapshot s;
    s.cpu = 0.46;
    s.cpuUser = 0.31;
    s.cpuSystem = 0.15;
    s.coreCount = 8;
    for (int i = 0; i < 60; ++i) {
        // Every seventh sample gets a spike of 0.25. The curve peaks at 0.25 + 0.2 + 0.25 = 0.7,
        // so the history stays within 0 to 1.
        s.cpuHistory.push_back(0.25 + 0.2 * std::sin(i / 5.0) + (i % 7 == 0 ? 0.25 : 0));
        s.memoryHistory.push_back(0.58 + 0.06 * std::sin(i / 14.0));
        // The last 19 samples (41 to 59) are raised by 2.4e6, which gives the graph a step near
        // its end.
        s.downloadHistory.push_back(1.2e6 + 9e5 * std::sin(i / 4.0) + (i > 40 ? 2.4e6 : 0));
        s.uploadHistory.push_back(2.5e5 + 1.5e5 * std::cos(i / 6.0));
    }
    s.memoryTotal = 16 * GiB;
    // Multiplied before it is divided: in integers 62 / 100 alone would be 0. The product, about
    // 1.07e12, fits easily in 64 bits.
    s.memoryUsed = s.memoryTotal * 62 / 100;
    // Halves and fifths are added as integer parts, here 6.5 GiB. With wired at about 2.2 and
    // compressed at 1 the three come to about 9.7 GiB, close to the 9.92 GiB given as used.
    s.app = 6 * GiB + GiB / 2;
    s.wired = 2 * GiB + GiB / 5;
    s.compressed = GiB;
    s.cached = 4 * GiB;
    s.swapUsed = GiB / 4;
    s.downloadRate = 3.6e6;
    s.uploadRate = 3.1e5;
    s.downloadTotal = 2'730'000'000;
    s.uploadTotal = 412'000'000;
    s.connection = NetworkConnection{"Wi-Fi", std::string("192.168.1.24")};
    s.loadAverage = {2.84, 2.41, 2.07};
    // 3 days and 5 hours in seconds, 277200, read on the card as "Up 3d 5h".
    s.uptime = 3 * 86400 + 5 * 3600;
    // The available bytes come first, then the total.
    s.disk = DiskSpace{212'000'000'000, 494'000'000'000};
    return s;
}

// The sizes lie close to the limits, so a moved limit shows: 299 × 100 is still medium and 300 ×
// 100 is large; upright, 100 × 150 is medium, 100 × 160 tall and 100 × 300 very tall.
TEST(SystemArrangementTest, FollowsTheProportions) {
    struct Case {
        Size size;
        SystemArrangement expected;
    };
    // An empty size has no proportion to go by and must still give an answer, small.
    const Case cases[] = {
        {{100, 160}, SystemArrangement::tall},     {{100, 150}, SystemArrangement::medium},
        {{100, 300}, SystemArrangement::veryTall}, {{100, 100}, SystemArrangement::small},
        {{150, 100}, SystemArrangement::medium},   {{299, 100}, SystemArrangement::medium},
        {{300, 100}, SystemArrangement::large},    {{0, 0}, SystemArrangement::small},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemArrangement(c.size), c.expected) << c.size.width << " × " << c.size.height;
    // The monitor cards have no tall form: 100 × 160, tall for the system card above, is compact
    // here.
    EXPECT_EQ(monitorArrangement({100, 160}), MonitorArrangement::compact);
    EXPECT_EQ(monitorArrangement({100, 150}), MonitorArrangement::medium);
    EXPECT_EQ(monitorArrangement({300, 100}), MonitorArrangement::large);
}

TEST(SystemWidgetCardTest, DetailsWithoutLoadConnectionOrMemory) {
    // Apart from uptime and cores the snapshot keeps its defaults, so the card has to leave out
    // what it has no figures for.
    SystemSnapshot data;
    data.uptime = 7500;
    data.coreCount = 4;
    SystemWidgetCard card{data, WidgetStyle::cpu, {300, 100}};
    // With true the detail tells the load and the cores; without a load average only the cores are
    // left, and no empty part or separator remains.
    EXPECT_EQ(card.cpuDetail(true), std::vector<std::string>{"4 cores"});
    EXPECT_EQ(card.loadHelp(), "");
    // The details are alternatives from the longest to the shortest. Without a connection
    // "Offline" takes its place, and the unit stays.
    EXPECT_EQ(card.networkDetail(true), (std::vector<std::string>{"Offline · Mbps", "Mbps"}));
    // 7500 s is 2 h (7200 s) and 5 min (300 s).
    EXPECT_EQ(card.overviewDetail(true), (std::vector<std::string>{"Up 2h 5m", "2h 5m"}));
    // Without memory figures the fraction has to be a plain 0, and the network scale 1.2 and not
    // 0, so that a graph still has a range to draw in.
    EXPECT_EQ(data.memoryFraction(), 0);
    EXPECT_DOUBLE_EQ(data.networkScale(), 1.2);

    // The same card is given new data: its texts must follow the data it holds now, with nothing
    // kept from the first round.
    card.data = sample();
    EXPECT_EQ(card.cpuDetail(true), (std::vector<std::string>{"Load 2.84 · 8 cores", "Load 2.84", "8 cores"}));
    // With false the shares of apps and system replace the load; the shortest form is still the
    // cores.
    EXPECT_EQ(card.cpuDetail(false), (std::vector<std::string>{"Apps 31% · System 15%", "Apps 31%", "8 cores"}));
    EXPECT_EQ(card.loadHelp(), "Load average: 2.84, 2.41, 2.07 (1, 5 and 15 minutes)");
    EXPECT_EQ(card.networkDetail(true).front(), "Wi-Fi · 192.168.1.24 · Mbps");
}

TEST(SystemWidgetCardTest, RingShowsTheUnclampedPercentage) {
    Size size{80, 80};
    // 0.456 rounds to 46, while 1.3 and -0.2 lie outside the ring's 0 to 1 and must still be told
    // as they are. Only the first element names std::pair; the others take the type deduced from
    // it.
    for (auto [fraction, text] : {std::pair{0.456, "46"}, {1.3, "130"}, {-0.2, "-20"}}) {
        Inspector inspector(Ring{fraction, Paint(Color::blue), "CPU", std::nullopt, 100}.body(), size);
        // The negative number may be written with a hyphen or with the minus sign U+2212, and
        // either passes. For the other two values both searches look for the same text.
        EXPECT_TRUE(inspector.find(std::string(text)) || inspector.find(std::string(text) == "-20" ? "−20" : text))
            << text;
    }
}

TEST(SystemWidgetCardTest, EveryStyleInEverySize) {
    // From square to wide and to upright: 364 / 104 is 3.5, past the 3 from which a shape is
    // large, and 260 / 80 is 3.25, past the 3 for very tall.
    const std::vector<Size> sizes{{104, 104}, {220, 104}, {364, 104}, {80, 160}, {80, 260}};
    std::vector<View> rows;
    // One row for each style and one column for each size, so the sheet holds 20 cards.
    for (auto style : {WidgetStyle::overview, WidgetStyle::cpu, WidgetStyle::memory, WidgetStyle::network}) {
        std::vector<View> row;
        for (auto size : sizes)
            row.push_back(tile(SystemWidgetCard{sample(), style, size}.body(), size));
        rows.push_back(HStack(Alignment::top, 16, std::move(row)));
    }
    View sheet = VStack(Alignment::leading, 16, rows).padding(20).background(backdrop()).colorScheme(ColorScheme::dark);
    // With nothing proposed the sheet takes the size it asks for. The picture and the inspector
    // both get that size, so they show the same layout.
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("SystemCards")));
    // This searches the whole sheet: a hit says that some card shows the text, not which one. The
    // long forms looked for here need a card with room for them.
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Load 2.84 · 8 cores"));
    EXPECT_TRUE(inspector.find("Wi-Fi · 192.168.1.24 · Mbps"));
    EXPECT_TRUE(inspector.find("Up 3d 5h · Load 2.84"));
    EXPECT_TRUE(inspector.find("Session"));
}

TEST(MonitorCardsTest, TemperatureActivityAndDisk) {
    const std::vector<Size> sizes{{104, 104}, {220, 104}, {364, 104}};
    std::vector<double> temperatures;
    // A wave between 49 and 67 degrees.
    for (int i = 0; i < 60; ++i)
        temperatures.push_back(58 + 9 * std::sin(i / 8.0));
    std::vector<DiskVolume> volumes{{"/", "Debian", 212'000'000'000, 494'000'000'000, true, 0},
                                    {"/media/backup", "Backup", 1'420'000'000'000, 2'000'000'000'000, false, 0},
                                    {"/media/photos", "Photos", 88'000'000'000, 500'000'000'000, false, 0},
                                    {"/media/stick", "Stick", 3'000'000'000, 32'000'000'000, false, 0}};
    std::vector<View> rows;
    // Takes any callable from a size to a view and calls it once for each size, so the card and
    // the tile around it get the same measure.
    auto addRow = [&](auto make) {
        std::vector<View> row;
        for (auto size : sizes)
            row.push_back(tile(make(size), size));
        rows.push_back(HStack(Alignment::top, 16, std::move(row)));
    };
    addRow([&](Size s) { return TemperatureCard{63.4, 71.2, temperatures, true, s}.body(); });
    // No readings at all. The flag is false at width 104 and true at 220 and 364, so both of its
    // values are laid out without a temperature.
    addRow([&](Size s) { return TemperatureCard{std::nullopt, std::nullopt, {}, s.width > 200, s}.body(); });
    addRow([&](Size s) { return ActivityCard{sample(), s}.body(); });
    addRow([&](Size s) { return DiskCard{DiskSpace{212'000'000'000, 494'000'000'000}, volumes, s}.body(); });
    // An empty list of volumes: the card has only the DiskSpace to go by.
    addRow([&](Size s) { return DiskCard{DiskSpace{212'000'000'000, 494'000'000'000}, {}, s}.body(); });
    View sheet = VStack(Alignment::leading, 16, rows).padding(20).background(backdrop()).colorScheme(ColorScheme::dark);
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("SystemMonitorCards")));
    Inspector inspector(sheet, size);
    // 63.4 lies between the 60 where "Warm" begins and the 80 where "Hot" does.
    EXPECT_TRUE(inspector.find("Warm"));
    EXPECT_TRUE(inspector.find("Hottest 71°"));
    EXPECT_TRUE(inspector.find("N/A"));
    EXPECT_TRUE(inspector.find("Peak"));
    // In the full list the volume at "/" is called Debian, so the bare slash is expected from the
    // last row, whose list is empty.
    EXPECT_TRUE(inspector.find("/")) << "the startup volume read on its own, when the list has none";
    // Photos is the third volume of the list and Stick the fourth: even the widest card leaves the
    // fourth out.
    EXPECT_TRUE(inspector.find("Photos"));
    EXPECT_FALSE(inspector.find("Stick"));
}

TEST(MonitorCardsTest, TemperatureWordsAndTexts) {
    // The text rounds but the word is chosen from the exact value, so 59.6 reads "60°" and is
    // still "Cool". Both 60 and 80 already belong to the warmer word.
    EXPECT_EQ(TemperatureCard::text(59.6), "60°");
    EXPECT_EQ(TemperatureCard::word(59.6), "Cool");
    EXPECT_EQ(TemperatureCard::word(60), "Warm");
    EXPECT_EQ(TemperatureCard::word(80), "Hot");
    // With no volumes startup() makes one from the DiskSpace, named "/", and a total of 0 passes
    // through it.
    DiskCard disk{DiskSpace{0, 0}, {}, {300, 100}};
    EXPECT_EQ(disk.startup().name, "/");
    EXPECT_EQ(disk.startup().total, 0u);

    const std::pair<ThermalState, const char*> thermal[] = {{ThermalState::nominal, "Normal"},
                                                            {ThermalState::fair, "Fair"},
                                                            {ThermalState::serious, "Serious"},
                                                            {ThermalState::critical, "Critical"},
                                                            {ThermalState::unknown, "\u2014"}};
    for (auto [state, word] : thermal) {
        EXPECT_EQ(TemperatureCard::thermalStat(state).word, word);
        // The thermal word has to find room in the medium card as well as in the large one, here
        // without a temperature history.
        for (Size size : {Size{220, 104}, Size{364, 104}}) {
            Inspector inspector(TemperatureCard{63.4, 71.2, {}, true, size, state}.body(), size);
            EXPECT_TRUE(inspector.find(word)) << word << " at " << size.width;
        }
    }
}

// 1000 GB of which 600 GB are available to the user and 250 GB kept for the
// administrator: 150 GB used, 20 % as `df` reads it (not the 40 % of "all but
// available") on the tile, the volume ring, the system card and the popup's gauge.
TEST(MonitorCardsTest, DiskFiguresLeaveTheAdministratorsReserveOut) {
    // Decimal gigabytes, unlike GiB above.
    constexpr std::uint64_t GB = 1'000'000'000;
    // Available, total, then the reserve. Used is 1000 - 600 - 250 = 150, and its share is taken
    // of what the user can reach: 150 / (150 + 600) = 20 %.
    const DiskSpace disk{600 * GB, 1000 * GB, 250 * GB};
    const std::vector<DiskVolume> volumes{{"/", "/", 600 * GB, 1000 * GB, true, 0, 250 * GB}};
    {
        Inspector compact(DiskCard{disk, volumes, {104, 104}}.body(), {104, 104});
        EXPECT_TRUE(compact.find("20%"));
    }
    // With the empty list the card makes its own startup volume, which must carry the reserve over
    // from the DiskSpace; otherwise used would be 400 GB and the share 40 %.
    for (const auto& list : {volumes, std::vector<DiskVolume>{}}) {
        Inspector large(DiskCard{disk, list, {364, 104}}.body(), {364, 104});
        EXPECT_TRUE(large.find("20%")) << list.size();
        EXPECT_TRUE(large.find(WidgetFormat::diskBytes(150 * GB))) << "the Used stat";
        EXPECT_FALSE(large.find("Purgeable")) << "no purgeable space, no row for it";
    }
    // The row appears only with space to show, so the same card is laid out again with 30 GB of
    // it.
    std::vector<DiskVolume> purgeable = volumes;
    purgeable[0].purgeable = 30 * GB;
    EXPECT_TRUE(Inspector(DiskCard{disk, purgeable, {364, 104}}.body(), {364, 104}).find("Purgeable"));
    SystemSnapshot data = sample();
    data.disk = disk;
    Inspector card(SystemWidgetCard{data, WidgetStyle::overview, {364, 104}}.body(), {364, 104});
    EXPECT_TRUE(card.find("20%"));
    SystemPopup popup;
    popup.data.disk = disk;
    // The gauges are found by position: the disk's is the third, so a change of their order has to
    // be followed here.
    EXPECT_EQ(GaugeCard::percent(popup.gauges()[2].fraction), 20);
    // The popup's disk gauge tells the free space in the disk widget's units.
    EXPECT_EQ(popup.gauges()[2].detail, WidgetFormat::diskBytes(600 * GB) + " free");
}

} // namespace systemviewstests
} // namespace harbex

namespace harbex {
namespace systemviewstests {

// In the dock's medium tile the unavailable mark is tiny; it stayed "N/" over "A".
TEST(MonitorCardsTest, UnavailableTemperatureStaysOnOneLine) {
    // The tiles shrink down to 60 × 12, since the wrapping depends on how little room the mark
    // has.
    for (Size size : {Size{140, 38}, Size{120, 30}, Size{100, 22}, Size{90, 16}, Size{60, 12}}) {
        Inspector inspector(TemperatureCard{std::nullopt, std::nullopt, {}, true, size}.body(), size);
        // Measures the text itself, not the tile: on one line "N/A" is wider than it is high, and
        // broken over two lines it would be higher than wide.
        const Rect frame = inspector.frame(inspector.get("N/A"));
        EXPECT_GT(frame.width(), frame.height()) << size.width << " × " << size.height;
    }
}

} // namespace systemviewstests
} // namespace harbex
