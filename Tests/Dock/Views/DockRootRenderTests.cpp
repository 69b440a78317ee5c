#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Model/DockTrash.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/DockRootView.h"
#include "Platform/SystemPaths.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"

#include <QImage>
#include <QRectF>
#include <QRegion>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

// The dock of the demo world's default profile, drawn off screen at icon size 64.
class DockRootRenderTests : public DockModelWorld {
protected:
    DockInteractionState state;

    void SetUp() override {
        DockModelWorld::SetUp();
        std::filesystem::copy(SystemPaths::demoWorldFolder() + "/SystemRoot/Applications", root + "/Applications",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    }
};

TEST_F(DockRootRenderTests, TheDefaultProfileRendersItsBarWithTheTrashLast) {
    start();
    DockMetrics metrics;
    metrics.iconSize = 64;
    state.metrics = metrics;
    DockBarFeed feed(*model, state, DockSlotSettings::current());
    feed.place(); // makes the slot list

    const std::vector<DockSlot> slots(feed.bar().slots().begin(), feed.bar().slots().end());
    ASSERT_GE(slots.size(), 2u);
    const double length = std::ceil(DockLayoutEngine::baseLength(slots, metrics));
    const double depth = metrics.windowDepth(DockPlacement::bottom);

    DockRootInputs in;
    in.slots = slots;
    in.metrics = metrics;
    in.geo = {DockPlacement::bottom, {length, depth}};
    in.layout = DockLayoutEngine::layout(slots, metrics, length, std::nullopt, 0, std::nullopt);
    in.tileState = [this](const DizeDoem& item) {
        DockTileState look;
        look.icon = model->icon(item);
        look.showsDot = bool(item.runningApp);
        return look;
    };
    // The Trash closes the tiles; the default widgets follow it in their own section.
    const auto lastTile = std::find_if(slots.rbegin(), slots.rend(), [](const DockSlot& slot) {
        return slot.content.kind() == DockSlotContent::Kind::app || slot.content.kind() == DockSlotContent::Kind::trash;
    });
    ASSERT_NE(lastTile, slots.rend());
    EXPECT_EQ(lastTile->content.kind(), DockSlotContent::Kind::trash);

    const std::string path = std::string(HARBEX_TEST_ARTIFACT_DIR) + "/DockDefaultProfile.png";
    ASSERT_TRUE(ui::writePng(DockRootView(in), in.geo.size, 2, path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    const double barLength = in.layout.barEnd - in.layout.barStart;
    EXPECT_NEAR(image.width(), 2 * barLength, 2) << "the picture is as wide as the bar";
    EXPECT_EQ(image.height(), static_cast<int>(2 * depth));

    ui::Inspector inspector(DockRootView(in), in.geo.size);
    const Rect bar = inspector.frame(inspector.get(ui::TestId{"dock.bar"}));
    EXPECT_NEAR(bar.size.width, barLength, 0.5);
    double previous = -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].content.kind() != DockSlotContent::Kind::app &&
            slots[i].content.kind() != DockSlotContent::Kind::trash)
            continue;
        const Rect tile = inspector.frame(inspector.get(ui::TestId{"slot:" + slots[i].id}));
        const DockSlotFrame& f = in.layout.frames[i];
        EXPECT_NEAR(tile.minX(), f.start, 0.5) << slots[i].id;
        EXPECT_NEAR(tile.size.width, f.length, 0.5) << slots[i].id;
        EXPECT_GT(tile.minX(), previous) << "tiles in slot order";
        previous = tile.minX();
        // Something is drawn at the tile's centre: the icon, not the bare bar.
        const QColor centre = image.pixelColor(int(2 * tile.midX()), int(2 * tile.midY()));
        const QColor barOnly = image.pixelColor(int(2 * (tile.minX() - 1)), int(2 * (bar.minY() + 2)));
        EXPECT_NE(centre.rgba(), barOnly.rgba()) << slots[i].id;
    }
}

} // namespace harbex::testing

namespace harbex::testing {

// A widget card whose face changes repaints its own tile and nothing else of
// the glass bar; a card that draws as before repaints nothing, and its look
// (what the dock compares each second) stays the same.
TEST_F(DockRootRenderTests, AChangedWidgetCardRepaintsOnlyItsTile) {
    start();
    model->addWidget(DockWidgetKind::clock);
    DockMetrics metrics;
    metrics.iconSize = 64;
    state.metrics = metrics;
    DockBarFeed feed(*model, state, DockSlotSettings::current());
    feed.place();
    const std::vector<DockSlot> slots(feed.bar().slots().begin(), feed.bar().slots().end());
    const auto widget = std::find_if(slots.begin(), slots.end(), [](const DockSlot& slot) {
        return slot.content.kind() == DockSlotContent::Kind::widget;
    });
    ASSERT_NE(widget, slots.end());
    const double length = std::ceil(DockLayoutEngine::baseLength(slots, metrics));
    const Size size{length, metrics.windowDepth(DockPlacement::bottom)};

    DockRootInputs in;
    in.slots = slots;
    in.metrics = metrics;
    in.geo = {DockPlacement::bottom, size};
    in.layout = DockLayoutEngine::layout(slots, metrics, length, std::nullopt, 0, std::nullopt);
    in.tileState = [this](const DizeDoem& item) {
        DockTileState look;
        look.icon = model->icon(item);
        return look;
    };
    // The first card shows `face`; the others keep theirs.
    std::string face = "12:00";
    const UUID changing = widget->content.widget()->id;
    in.widgetCard = [&face, changing](const WidgetConfiguration& shown, Size card, std::optional<Size>, double,
                                      double radius) {
        return ui::Text(shown.id == changing ? face : shown.id.uuidString().substr(0, 5))
            .font(ui::Font::system(18, ui::Weight::semibold))
            .frame(card.width, card.height)
            .background(ui::RoundedRectangle(radius).fill(Color::white.opacity(0.6)));
    };
    auto draw = [&](ui::Renderer& renderer) {
        const ui::View view = DockRootView(in);
        return renderer.render(ui::layout(view, size), size, 2);
    };

    ui::Renderer renderer;
    EXPECT_FALSE(draw(renderer).isEmpty());
    const auto look = dockWidgetCardLooks(in);
    EXPECT_TRUE(draw(renderer).isEmpty()) << "nothing changed, nothing repaints";
    EXPECT_EQ(dockWidgetCardLooks(in), look);

    face = "12:01";
    EXPECT_NE(dockWidgetCardLooks(in), look);
    const QRegion changed = draw(renderer);
    ASSERT_FALSE(changed.isEmpty());
    ui::Inspector inspector(DockRootView(in), size);
    const Rect tile = inspector.frame(inspector.get(ui::TestId{"slot:" + widget->id}));
    const QRect tilePixels =
        QRectF(tile.minX() * 2, tile.minY() * 2, tile.width() * 2, tile.height() * 2).toAlignedRect();
    EXPECT_TRUE(tilePixels.adjusted(-2, -2, 2, 2).contains(changed.boundingRect()))
        << "repainted " << changed.boundingRect().x() << "," << changed.boundingRect().y() << " "
        << changed.boundingRect().width() << "×" << changed.boundingRect().height() << " of a " << length * 2
        << " pixel bar";
}

} // namespace harbex::testing

namespace harbex::testing {

namespace {

double luminance(const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }

struct Bar {
    const char* name;
    Color desktop; // what shows through the glass
    DockGlassStyle glass;
};

// Bars of every look: light and dark glass over dark and light desktops, and
// solid black and white bars.
std::vector<Bar> barsOfEveryLook() {
    DockGlassStyle lightLiquid;
    lightLiquid.dark = false;
    DockGlassStyle darkLiquid;
    DockGlassStyle blackSolid;
    blackSolid.solid = true;
    blackSolid.color = Color(0.08, 0.08, 0.1);
    DockGlassStyle whiteSolid;
    whiteSolid.solid = true;
    whiteSolid.color = Color(0.96, 0.96, 0.97);
    return {
        {"lightGlassOverBlack", Color(0, 0, 0), lightLiquid}, // a screen without a compositor
        {"lightGlassOverADarkDesktop", Color(0.1, 0.12, 0.16), lightLiquid},
        {"darkGlassOverADarkDesktop", Color(0.1, 0.12, 0.16), darkLiquid},
        {"lightGlassOverALightDesktop", Color(0.9, 0.92, 0.95), lightLiquid},
        {"darkGlassOverALightDesktop", Color(0.9, 0.92, 0.95), darkLiquid},
        {"blackSolidBar", Color(0.5, 0.5, 0.5), blackSolid},
        {"whiteSolidBar", Color(0.5, 0.5, 0.5), whiteSolid},
    };
}

// A one-tile bottom dock at 64 points and its size.
struct OneTileDock {
    std::vector<DockSlot> slots;
    DockMetrics metrics;
    double length = 0;
    Size size;

    explicit OneTileDock(DockSlot slot) : slots{std::move(slot)} {
        metrics.iconSize = 64;
        length = std::ceil(DockLayoutEngine::baseLength(slots, metrics));
        size = {length, metrics.windowDepth(DockPlacement::bottom)};
    }
};

// The dock's tile drawn with `icon` on `bar`: how light the bar is beside it,
// and the darkest and lightest points of the tile's picture.
struct TileOnBar {
    ui::View dock;
    double behind = 0, darkest = 1, lightest = 0;
    double middle = 0; // a little below the picture's middle: inside a bin's body
};

TileOnBar tileOnBar(const OneTileDock& one, const DockImageRef& icon, const Bar& bar) {
    DockRootInputs in;
    in.slots = one.slots;
    in.metrics = one.metrics;
    in.geo = {DockPlacement::bottom, one.size};
    in.glass = bar.glass;
    in.layout = DockLayoutEngine::layout(one.slots, one.metrics, one.length, std::nullopt, 0, std::nullopt);
    in.tileState = [icon](const DizeDoem&) { return DockTileState{.icon = icon}; };
    TileOnBar result{
        DockRootView(in).background(ui::Rectangle().fill(bar.desktop)).frame(one.size.width, one.size.height)};
    const QImage image = ui::renderToImage(result.dock, one.size, 2);
    ui::Inspector inspector(DockRootView(in), one.size);
    const Rect tile = inspector.frame(inspector.get(ui::TestId{"tile:" + one.slots.front().id + ".icon"}));
    const Rect barRect = inspector.frame(inspector.get(ui::TestId{"dock.bar"}));
    result.behind = luminance(image.pixelColor(int(2 * (barRect.minX() + 6)), int(2 * barRect.midY())));
    result.middle = luminance(image.pixelColor(int(2 * tile.midX()), int(2 * (tile.midY() + 0.08 * tile.height()))));
    for (int y = int(2 * tile.minY()); y < int(2 * tile.maxY()); ++y)
        for (int x = int(2 * tile.minX()); x < int(2 * tile.maxX()); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            result.lightest = std::max(result.lightest, l);
            result.darkest = std::min(result.darkest, l);
        }
    return result;
}

// Dark ink in a light rim whatever the bar, and one of them far from the bar.
void expectInkInALightRim(const TileOnBar& t, const std::string& what) {
    const std::string seen = what + ": bar " + std::to_string(t.behind) + ", tile " + std::to_string(t.darkest) + "…" +
                             std::to_string(t.lightest);
    EXPECT_LE(t.darkest, 0.25) << seen;
    EXPECT_GE(t.lightest, 0.85) << seen;
    EXPECT_GT(std::max(t.lightest - t.behind, t.behind - t.darkest), 0.38) << seen;
}

} // namespace

// The Trash brings its own colours, as an app's icon does: dark ink in a light
// rim stands out whether the bar is dark or light, whatever the appearance
// says and whatever shows through the glass.
TEST(DockTrashRenderTests, TheTrashStandsOutOnDarkAndLightBars) {
    const std::vector<Bar> bars = barsOfEveryLook();
    DizeDoem trash;
    trash.id = "trash";
    trash.kind = DizeDoem::Kind::trash;
    trash.name = "Trash";
    const OneTileDock one(DockSlot{"trash", DockSlotContent::trash(trash), 64, true});
    const Size size = one.size;

    std::vector<ui::View> sheet;
    for (const bool full : {false, true}) {
        const DockImageRef icon = std::make_shared<const DockImage>(
            DockImage{DockImage::Kind::tile, {DockTrash::picture(full)}, Size{256, 256}});
        for (const Bar& bar : bars) {
            const TileOnBar t = tileOnBar(one, icon, bar);
            const std::string what = std::string(bar.name) + (full ? " (full)" : " (empty)");
            expectInkInALightRim(t, what);
            // Full: what was thrown away shows light inside the bin. Empty: the bar shows through.
            if (full)
                EXPECT_GE(t.middle, 0.85) << what;
            else
                EXPECT_NEAR(t.middle, t.behind, 0.12) << what;
            sheet.push_back(t.dock);
        }
    }
    const auto half = sheet.begin() + std::ssize(bars);
    std::vector<ui::View> rows{ui::HStack(ui::Alignment::center, 0, std::vector<ui::View>(sheet.begin(), half)),
                               ui::HStack(ui::Alignment::center, 0, std::vector<ui::View>(half, sheet.end()))};
    const double columns = double(std::size(bars));
    EXPECT_TRUE(ui::writePng(ui::VStack(ui::Alignment::leading, 0, std::move(rows)),
                             {columns * size.width, 2 * size.height}, 2,
                             std::string(HARBEX_TEST_ARTIFACT_DIR) + "/DockTrashOnBars.png"));
}

// A folder, drive or document in the dock without a picture of its own is a
// symbol, drawn like the Trash: dark ink in a light rim on every bar.
TEST(DockFolderRenderTests, SymbolFoldersStandOutOnDarkAndLightBars) {
    const std::vector<Bar> bars = barsOfEveryLook();
    DizeDoem folder;
    folder.id = "/Users/demo/Documents";
    folder.kind = DizeDoem::Kind::folder;
    folder.name = "Documents";
    const OneTileDock one(DockSlot{folder.id, DockSlotContent::app(folder), 64, true});
    const Size size = one.size;

    std::vector<ui::View> rows;
    for (const char* symbol : {"folder", "externaldrive", "doc"}) {
        const DockImageRef icon = std::make_shared<const DockImage>(
            DockImage{DockImage::Kind::finderFolder, {DockPicture::Symbol(symbol)}, Size{256, 256}});
        std::vector<ui::View> row;
        for (const Bar& bar : bars) {
            const TileOnBar t = tileOnBar(one, icon, bar);
            expectInkInALightRim(t, std::string(symbol) + " on " + bar.name);
            row.push_back(t.dock);
        }
        rows.push_back(ui::HStack(ui::Alignment::center, 0, std::move(row)));
    }
    EXPECT_TRUE(ui::writePng(ui::VStack(ui::Alignment::leading, 0, std::move(rows)),
                             {double(bars.size()) * size.width, 3 * size.height}, 2,
                             std::string(HARBEX_TEST_ARTIFACT_DIR) + "/DockSymbolFoldersOnBars.png"));
}

} // namespace harbex::testing
