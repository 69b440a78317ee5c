/*
 * Checks how the Dock settings pages turn stored preferences into shown values and typed values
 * into stored ones. The tests write preferences through the fixture, then call functions that take
 * no page or view. Covered are position offsets, footer texts, percent fields, the magnification
 * factor and the system's glass tint. Much of it concerns limits, rounding and what is shown when
 * a preference is absent or of the wrong type.
 */
#include "Dock/Model/DockModelTestSupport.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Model/PositionOffsets.h"
#include "Platform/PreferencesDomains.h"
#include "Settings/Dock/DockSettingsValues.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

class DockSettingsValuesTest : public DockModelFixture {
protected:
    void SetUp() override {
        DockModelFixture::SetUp();
        registerApplicationDefaults();
    }
    // The raw stored text of all offsets. An absent value reads as empty too.
    std::string offsets() { return defaults->string(DockSettings::positionOffsets.name).value_or(""); }
};

// Half steps move away from zero on both sides: 12.5 gives 13 and -12.5 gives -13, where rounding
// up would give -12. Anything beyond 2000 either way stops at the limit.
TEST_F(DockSettingsValuesTest, OffsetsAreRoundedHalfAwayFromZeroAndClamped) {
    struct Case {
        double typed;
        double stored;
    };
    for (const Case c : {Case{12.6, 13}, Case{12.5, 13}, Case{-12.5, -13}, Case{5000, 2000}, Case{-5000, -2000}}) {
        PositionRows::setOffsetX(c.typed);
        EXPECT_EQ(PositionRows::currentOffset().width, c.stored) << c.typed;
    }
}

TEST_F(DockSettingsValuesTest, ResetOfTheLastEntryLeavesTheEmptyText) {
    PositionRows::setOffsetX(13);
    // Entries are kept under the name of the placement, so this proves there is something to
    // remove before the reset.
    ASSERT_NE(offsets().find("bottom"), std::string::npos);
    PositionRows::resetOffset();
    EXPECT_EQ(offsets(), "");
}

// Each placement has its own offset. The pair 10, -4 set at the bottom is not used at the top,
// which reads 0, 0, and it is back unchanged on return.
TEST_F(DockSettingsValuesTest, OffsetsFollowThePlacementSource) {
    PositionRows::setOffsetX(10);
    PositionRows::setOffsetY(-4);
    defaults->set("dockPlacement", std::string("top"));
    EXPECT_EQ(PositionRows::currentOffset(), (Size{0, 0}));
    defaults->set("dockPlacement", std::string("bottom"));
    EXPECT_EQ(PositionRows::currentOffset(), (Size{10, -4}));
}

// The same switch gives different texts depending on dockMode: it is in force alongside the macOS
// Dock and on hold while replacing it. With neither case nor free placement the footer is empty.
TEST_F(DockSettingsValuesTest, TheFooterExplainsBesideAndFreePlacement) {
    EXPECT_EQ(PositionRows::footer(), "");
    defaults->set("moveBesideMacDock", true);
    defaults->set("dockMode", std::string("alongside"));
    EXPECT_EQ(PositionRows::footer(),
              "Harbex sits beside the macOS Dock and follows it when it moves or changes size.");
    defaults->set("dockMode", std::string("replace"));
    EXPECT_EQ(PositionRows::footer(),
              "Move Beside macOS Dock applies again once Harbex no longer replaces the macOS Dock.");
    defaults->set("moveBesideMacDock", false);
    defaults->set("freePosition", true);
    FreePosition::save(DockPlacement::bottom, Point{0.3, 0});
    EXPECT_TRUE(PositionRows::footer().starts_with("Placed by hand. Choose a position to put it back. Drag the Dock"));
    // A Dock placed by hand matches none of the offered positions, so no choice is reported.
    EXPECT_FALSE(PositionRows::positionChoice());
}

// The typed number is divided by the scale and then clamped: 150 / 100 = 1.5 becomes 1, and 5 /
// 100 = 0.05 becomes 0.2. For display the value is multiplied, so 0.404 gives 40.4 and, with no
// decimals, "40". A trailing ".0" is dropped.
TEST_F(DockSettingsValuesTest, PercentFieldsClampTypedNumbersAndRoundShownOnes) {
    EXPECT_EQ(PercentValue::stored(150, 0.2, 1, 100), 1);
    EXPECT_EQ(PercentValue::stored(5, 0.2, 1, 100), 0.2);
    EXPECT_EQ(PercentValue::stored(55, 0, 40, 1), 40);
    EXPECT_EQ(PercentValue::text(0.404, 100, 0), "40");
    EXPECT_EQ(PercentValue::text(2.5, 1, 1), "2.5");
    EXPECT_EQ(PercentValue::text(2.0, 1, 1), "2");
    EXPECT_EQ(PercentValue::fieldLabel("%"), "Percent");
    EXPECT_EQ(PercentValue::fieldLabel("pt"), "Value");
}

// The factor is large size over tile size with one decimal: 128 / 48 = 2.67 gives 2.7. It never
// goes below 1, so 40 / 64 = 0.63 shows as 1.
TEST_F(DockSettingsValuesTest, TheScaleTextWritesTheMacDocksFactor) {
    struct Case {
        double large, tile;
        const char* text;
    };
    for (const Case c : {Case{96, 64, "1.5\u00D7"}, Case{128, 48, "2.7\u00D7"}, Case{40, 64, "1\u00D7"},
                         Case{128, 64, "2\u00D7"}, Case{3, 1, "3\u00D7"}})
        EXPECT_EQ(HoverOptions::scaleText(c.large, c.tile), c.text) << c.large << "/" << c.tile;
    EXPECT_EQ(HoverOptions::scaleText(), "2\u00D7") << "both macOS Dock values unset";
    setSystemDock("largesize", PlistValue(96.0));
    setSystemDock("tilesize", PlistValue(64.0));
    // The reading taken by the call above is cached, so without this the new sizes would not be
    // seen.
    Magnification::forgetCachedReading();
    EXPECT_EQ(HoverOptions::scaleText(), "1.5\u00D7");
}

TEST_F(DockSettingsValuesTest, ValueTextsOfTheDockPage) {
    // The size runs from 24 to 128, so 76 is (76 - 24) / 104 = 50%.
    EXPECT_EQ(DockPageValues::sizeText(76), "50%");
    EXPECT_EQ(DockPageValues::sizeText(24), "0%");
    EXPECT_EQ(DockPageValues::sizeText(128), "100%");
    EXPECT_EQ(DockPageValues::separatorText(1.5), "1.5 pt");
    // Written widths snap to half points: 2.3 is nearer to 2.5 than to 2.
    EXPECT_EQ(DockPageValues::separatorWritten(2.3), 2.5);
    EXPECT_EQ(HoverOptions::highlightValueText(2), "+2%");
    EXPECT_EQ(HoverOptions::magnifiedValueText(128.4), "128 pt");
}

} // namespace
} // namespace harbex::testing

namespace harbex::testing {
namespace {

TEST_F(DockSettingsValuesTest, TheSystemGlassTintIsReadFromEveryApplicationsPreferences) {
    const auto write = [](std::optional<PlistValue> value) {
        // A separate object on the same folder does the writing, so the reader cannot learn the
        // value from its own memory.
        PreferencesDomains(PreferencesDomains::shared().folder())
            .setValue(".GlobalPreferences", "NSGlassTintAmount", value);
    };
    EXPECT_EQ(DockPageValues::systemGlassTint(), 0) << "absent";
    // Numbers are limited to 0 through 1, and a whole number is accepted. The text "0.5" is not
    // parsed and counts as 0, like an absent value.
    const std::vector<std::pair<PlistValue, double>> cases{{PlistValue(0.35), 0.35},
                                                           {PlistValue(1), 1},
                                                           {PlistValue(1.7), 1},
                                                           {PlistValue(-0.2), 0},
                                                           {PlistValue("0.5"), 0}};
    for (const auto& [stored, read] : cases) {
        write(stored); // another program's write: seen without a restart
        EXPECT_DOUBLE_EQ(DockPageValues::systemGlassTint(), read);
    }
}

} // namespace
} // namespace harbex::testing
