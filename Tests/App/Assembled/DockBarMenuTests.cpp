#include "AssembledApp.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockProfileStore.h"

namespace harbex::testing {

namespace {

// Where on the bar a right click lands.
enum class Spot { icon, marginAboveIcon, marginBelowIcon, automaticSeparator, userSeparator };

struct BarMenuCase {
    const char* name;
    Spot spot;
    const char* shows;  // a row of the menu that opens
    const char* absent; // a row of the other menu
};

class DockBarMenu : public AssembledApp, public ::testing::WithParamInterface<BarMenuCase> {
public:
    std::optional<DockSlot> separator(bool user) {
        for (const DockSlot& slot : dock().feed().bar().slots())
            if (slot.content.kind() == DockSlotContent::Kind::separator && slot.id.starts_with("separator:") == user)
                return slot;
        return std::nullopt;
    }
    // A point across the bar at `depth` from the screen edge, along the middle of the slot.
    QPoint across(const std::string& slotID, double depth) {
        const QPoint middle = slotPoint(slotID);
        return QPoint(middle.x(), int(dock().panel().frame().maxY() - depth));
    }
};

const BarMenuCase barMenuCases[] = {
    {"OnTheIcon", Spot::icon, "Options", "Turn Hiding On"},
    {"InTheMarginAboveTheIcon", Spot::marginAboveIcon, "Turn Hiding On", "Options"},
    {"InTheMarginBelowTheIcon", Spot::marginBelowIcon, "Turn Hiding On", "Options"},
    {"OnAnAutomaticSeparator", Spot::automaticSeparator, "Turn Hiding On", "Remove Separator"},
    {"OnASeparatorTheUserPlaced", Spot::userSeparator, "Remove Separator", "Turn Hiding On"},
};

} // namespace

// A right click on the bar opens the menu of what is under it: a tile's over its icon, the
// bar's over the margins beside the icons and over a separator the dock put there itself,
// a separator's own only over one the user placed.
TEST_P(DockBarMenu, ARightClickOpensTheMenuOfWhatIsUnderIt) {
    const BarMenuCase& c = GetParam();
    auto list = DockProfileStore::shared().active().pinnedPaths;
    list.insert(list.begin() + 1, "separator:" + UUID::random().uuidString());
    DockProfileStore::shared().setPinnedPaths(list, DockProfileStore::shared().activeID.get());
    settle(1);

    const DockMetrics& m = dock().state().metrics.get();
    const double g = m.edgeGap(), p = m.barPadding(), s = m.iconSize;
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    QPoint at;
    switch (c.spot) {
    case Spot::icon: at = across(maps->id, g + p + s / 2); break;
    case Spot::marginAboveIcon: at = across(maps->id, g + p + s + p / 2); break;
    case Spot::marginBelowIcon: at = across(maps->id, g + p / 2); break;
    case Spot::automaticSeparator:
    case Spot::userSeparator: {
        const auto slot = separator(c.spot == Spot::userSeparator);
        ASSERT_TRUE(slot) << "the dock shows no such separator";
        at = across(slot->id, g + p + s / 2);
        break;
    }
    }
    rightClick(at);
    ASSERT_TRUE(DockMenuPresenter::shared().isOpen.get()) << "the right click opened no menu";
    EXPECT_TRUE(pointOf(std::string(c.shows))) << "the menu shows no row \"" << c.shows << "\"";
    EXPECT_FALSE(pointOf(std::string(c.absent))) << "the menu shows \"" << c.absent << "\"";
}

INSTANTIATE_TEST_SUITE_P(Spots, DockBarMenu, ::testing::ValuesIn(barMenuCases),
                         [](const ::testing::TestParamInfo<BarMenuCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace harbex::testing
