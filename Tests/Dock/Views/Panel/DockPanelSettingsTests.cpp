/*
 * Writes preference keys to a store backed by a temporary file and checks the settings value read
 * back from them. The store is installed as the standard defaults, because
 * DockPanelSettings::current() takes no argument and is not told where to read. One test runs all
 * the cases against the same store, emptying it before each one, so a case sees just the keys it
 * has written itself.
 */
#include "Dock/Views/Panel/DockPanelSettings.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace harbex {
namespace {

// The settings value as read from a preferences file in a temporary folder.
class DockPanelSettingsTests : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the fixture lets go of defaults before the folder
    // that holds its file.
    testing::TemporaryFolder folder;
    std::shared_ptr<UserDefaults> defaults;

    void SetUp() override {
        defaults = UserDefaults::persistent(UserDefaults::applicationDomain, folder / "Preferences.plist");
        UserDefaults::setStandard(defaults);
    }
    // The standard defaults outlive a single test; without the reset, later tests in the same
    // process would go on using this store.
    void TearDown() override { UserDefaults::resetStandard(); }
};

TEST_F(DockPanelSettingsTests, EachStoredSettingReachesTheValue) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        std::function<void(const DockPanelSettings&)> check;
    };
    // With nothing stored the icon size reads as 0, which means no size was chosen rather than an
    // icon of no size. The free anchor is likewise empty, not a point at zero.
    const Case cases[] = {
        {"nothing stored", [](UserDefaults&) {},
         [](const DockPanelSettings& s) {
             EXPECT_EQ(s.source, DockPositioning::Source::bottom);
             EXPECT_EQ(s.edge, DockPlacement::bottom);
             EXPECT_FALSE(s.floats);
             EXPECT_EQ(s.iconSize, 0);
             EXPECT_FALSE(s.freeAnchor);
         }},
        {"size and hover effect",
         [](UserDefaults& d) {
             d.set("iconSize", 48.0);
             d.set("hoverEffect", std::string("magnify"));
             d.set("highlightScalePercent", 20.0);
         },
         [](const DockPanelSettings& s) {
             EXPECT_EQ(s.iconSize, 48);
             EXPECT_TRUE(s.magnify);
             EXPECT_EQ(s.highlightPercent, 20);
         }},
        {"switches",
         [](UserDefaults& d) {
             d.set("autoHide", true);
             d.set("keepOnTop", true);
             d.set("layoutLocked", true);
             d.set("keepWindowsClear", true);
             d.set("windowPreviews", true);
             d.set("showLauncher", true);
         },
         [](const DockPanelSettings& s) {
             EXPECT_TRUE(s.autoHide);
             EXPECT_TRUE(s.keepOnTop);
             EXPECT_TRUE(s.layoutLocked);
             EXPECT_TRUE(s.keepWindowsClear);
             EXPECT_TRUE(s.windowPreviews);
             EXPECT_TRUE(s.slots.showLauncher);
         }},
        {"left edge with an offset",
         [](UserDefaults& d) {
             d.set("dockPlacement", std::string("left"));
             // Offsets are one JSON string keyed by placement, with the horizontal part first:
             // [0,-30] under "left" becomes width 0 and height -30.
             d.set("positionOffsets", std::string(R"({"left":[0,-30]})"));
         },
         [](const DockPanelSettings& s) {
             EXPECT_EQ(s.source, DockPositioning::Source::left);
             EXPECT_EQ(s.edge, DockPlacement::left);
             EXPECT_EQ(s.offset, (Size{0, -30}));
         }},
        {"centred", [](UserDefaults& d) { d.set("dockPlacement", std::string("center")); },
         [](const DockPanelSettings& s) {
             EXPECT_EQ(s.source, DockPositioning::Source::center);
             EXPECT_TRUE(s.floats);
         }},
        {"free position",
         [](UserDefaults& d) {
             // The switch makes the source free, and the edge then comes from freePlacement. No
             // dockPlacement is stored in this case.
             d.set("freePosition", true);
             d.set("freePlacement", std::string("top"));
             d.set("freeAnchorX", 0.25);
             d.set("freeAnchorY", 0.75);
         },
         [](const DockPanelSettings& s) {
             EXPECT_EQ(s.source, DockPositioning::Source::free);
             EXPECT_EQ(s.edge, DockPlacement::top);
             EXPECT_TRUE(s.floats);
             EXPECT_TRUE(s.freePosition);
             EXPECT_EQ(s.freeAnchor, (Point{0.25, 0.75}));
         }},
    };
    for (const Case& c : cases) {
        // The checks run inside lambdas, so a failure there would not name its case without this
        // trace.
        SCOPED_TRACE(c.name);
        // Leftover keys would leak into the next case: "center" from the centred case would still
        // be stored when the free position is read.
        for (const std::string& key : defaults->storedKeys())
            defaults->remove(key);
        c.store(*defaults);
        c.check(DockPanelSettings::current());
    }
}

} // namespace
} // namespace harbex
