/*
 * Checks how the stored list of dock widgets is read from JSON and written back. Reading does more
 * than parse: data that is missing or cannot be read gives the default list, older kinds and
 * styles are turned into present ones, and a list with an entry of an older layout version, or of
 * none, is brought up to version 2 as a whole. The reading tests therefore compare the fields that
 * such a conversion may change.
 */
#include "Dock/Widgets/WidgetConfiguration.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

std::optional<std::vector<std::uint8_t>> bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

const std::string idA = "11111111-1111-1111-1111-111111111111";
const std::string idB = "22222222-2222-2222-2222-222222222222";

// extra goes in just before the closing brace and must bring its own leading comma. Without it the
// entry has no layoutVersion and is treated as old.
std::string entry(const std::string& id, const std::string& kind, const std::string& size,
                  const std::string& extra = "") {
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","size":")" + size + R"(","order":0,"isEnabled":true)" +
           extra + "}";
}

TEST(WidgetConfigurationTests, AbsentEmptyOrUnreadableDataGivesTheSameDefaultList) {
    const auto& defaults = WidgetConfiguration::defaultList();
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[0].kind, DockWidgetKind::clock);
    EXPECT_EQ(defaults[1].kind, DockWidgetKind::weather);
    EXPECT_EQ(defaults[2].kind, DockWidgetKind::aiUsage);
    EXPECT_EQ(defaults[2].size, WidgetSize::large);
    EXPECT_EQ(defaults[0].layoutVersion, 2);

    // One bad entry is enough to reject the whole list: a kind in the wrong case, an unknown size
    // or style, or no order. A valid empty array is different and stays empty, so a user who
    // removed all widgets does not get the defaults back.
    for (auto data : {std::optional<std::vector<std::uint8_t>>{}, bytes(""), bytes("{}"), bytes("not json"),
                      bytes("[" + entry(idA, "Clock", "small") + "]"), bytes("[" + entry(idA, "clock", "huge") + "]"),
                      bytes(R"([{"id":")" + idA + R"(","kind":"clock","size":"small","isEnabled":true}])"),
                      bytes("[" + entry(idA, "clock", "small", R"(,"style":"fancy")") + "]")}) {
        EXPECT_EQ(WidgetConfiguration::list(data), defaults);
    }
    EXPECT_TRUE(WidgetConfiguration::list(bytes("[]")).empty());
}

TEST(WidgetConfigurationTests, MinimalEntryEncodesExactlyFiveKeys) {
    WidgetConfiguration configuration;
    configuration.id = *UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    configuration.kind = DockWidgetKind::notes;
    configuration.size = WidgetSize::small;
    // order and isEnabled are written even at their defaults, while unset optional fields are left
    // out altogether. The ID was parsed from lower case and comes out in upper case.
    EXPECT_EQ(
        WidgetConfiguration::encodeList({configuration}),
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"notes","size":"small","order":0,"isEnabled":true}])");
}

TEST(WidgetConfigurationTests, FullEntryRoundTripsWithReferenceDateAndBase64) {
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::weather;
    configuration.size = WidgetSize::large;
    configuration.isEnabled = false;
    configuration.settings = std::vector<std::uint8_t>{1, 2, 3};
    configuration.style = WidgetStyle::weekly;
    configuration.layoutVersion = 2;
    configuration.sizedAt = Date::fromReferenceDate(800000000.5);

    const std::string text = WidgetConfiguration::encodeList({configuration});
    // The bytes 1, 2, 3 become AQID in Base64, and the date is written as seconds from the
    // reference date with its half second kept.
    EXPECT_NE(text.find(R"("settings":"AQID","style":"weekly","layoutVersion":2,"sizedAt":800000000.5})"),
              std::string::npos)
        << text;
    auto decoded = WidgetConfiguration::list(bytes(text));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], configuration);
}

TEST(WidgetConfigurationTests, EntriesWithoutLayoutVersionTakeTheirKindsDefaultSize) {
    auto list = WidgetConfiguration::list(bytes("[" + entry(idA, "aiUsage", "small") + "," +
                                                entry(idB, "search", "large", R"(,"layoutVersion":null)") + "]"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].size, WidgetSize::large);
    EXPECT_EQ(list[1].size, WidgetSize::small);
    EXPECT_EQ(list[0].layoutVersion, 2);
    EXPECT_EQ(list[1].layoutVersion, 2);
}

TEST(WidgetConfigurationTests, SystemBatteryFaceBecomesTheOneBatteryWidget) {
    auto list = WidgetConfiguration::list(bytes("[" + entry(idA, "system", "large", R"(,"style":"battery")") + "," +
                                                entry(idB, "batteries", "small") + "]"));
    // The first entry wins: it keeps its ID and the second is dropped. The kind batteries is
    // accepted as well, since an unknown kind would have given the three defaults.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, *UUID::parse(idA));
    EXPECT_EQ(list[0].kind, DockWidgetKind::battery);
    EXPECT_EQ(list[0].style, std::nullopt);
    EXPECT_EQ(list[0].size, WidgetSize::medium); // no layout version: the system kind's default
}

TEST(WidgetConfigurationTests, CurrentListsKeepSeveralBatteryWidgets) {
    const std::string v2 = R"(,"layoutVersion":2)";
    // Merging belongs to the upgrade of old lists, so with version 2 on both entries nothing is
    // dropped and the large size stays.
    auto list = WidgetConfiguration::list(
        bytes("[" + entry(idA, "battery", "small", v2) + "," + entry(idB, "battery", "large", v2) + "]"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].size, WidgetSize::large);
}

TEST(WidgetConfigurationTests, DateOnlyClockBecomesDigitalAndKeepsItsSizeWhenVersioned) {
    auto list = WidgetConfiguration::list(
        bytes("[" + entry(idA, "clock", "large", R"(,"style":"dateOnly","layoutVersion":2)") + "]"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].style, WidgetStyle::digital);
    EXPECT_EQ(list[0].size, WidgetSize::large);
}

TEST(WidgetConfigurationTests, OneOldEntryNormalisesTheWholeList) {
    const std::string v1 = R"(,"layoutVersion":1)";
    auto list = WidgetConfiguration::list(bytes("[" + entry(idA, "notes", "large", R"(,"layoutVersion":7)") + "," +
                                                entry(idB, "shelf", "small", v1) + "]"));
    ASSERT_EQ(list.size(), 2u);
    // Version 1 in the second entry sets off the upgrade, and it takes the first entry along, down
    // from 7 to 2.
    EXPECT_EQ(list[0].layoutVersion, 2);
    EXPECT_EQ(list[1].layoutVersion, 2);
    EXPECT_EQ(list[1].size, WidgetSize::small); // a version, however old, keeps the chosen size
}

TEST(WidgetConfigurationTests, FittedSizeFallsBackToTheKindsLastSize) {
    WidgetConfiguration search;
    search.kind = DockWidgetKind::search;
    search.size = WidgetSize::large;
    // The stored size is large, which search does not offer, while the clock below does and keeps
    // it.
    EXPECT_EQ(search.fittedSize(), WidgetSize::small);
    WidgetConfiguration clock;
    clock.size = WidgetSize::large;
    EXPECT_EQ(clock.fittedSize(), WidgetSize::large);
}

} // namespace
} // namespace harbex
