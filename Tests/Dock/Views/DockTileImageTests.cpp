/*
 * Checks which pictures and filled shapes a dock tile's image puts into its layout, and where they
 * lie. The layout is computed and walked but not rendered, so the tests compare sources, names and
 * frames instead of pixels. One helper collects the image nodes in the order the walk meets them;
 * the other tells whether a filled shape occurs. Each test builds DockImage values and hands them
 * to these helpers.
 */
#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Views/DockTileImage.h"
#include "UI/Qt/Layout.h"

#include <gtest/gtest.h>
#include <vector>

using namespace harbex;
using namespace harbex::ui;

namespace {

struct Drawn {
    ImageProps::Source source;
    std::string name;
    Rect frame;
};

// The images a tile picture draws, laid out in a square of `side`.
std::vector<Drawn> imagesIn(const DockImage& image, double side) {
    std::vector<Drawn> found;
    visit(layout(DockTileImage(image), {side, side}), [&](const LayoutNode& node) {
        // The kind is tested before the image fields are read. Plates and tints are shapes, so
        // they stay out of this list and are looked for by tinted().
        if (node.node->kind == Kind::image)
            found.push_back({node.node->image.source, node.node->image.name, node.frame});
        return true;
    });
    return found;
}

// True for a filled shape of whatever purpose, so it serves both for an app folder's plate and for
// a colour tint. The 64 point square is arbitrary, as only presence counts.
bool tinted(const DockImage& image) {
    bool found = false;
    visit(layout(DockTileImage(image), {64, 64}), [&](const LayoutNode& node) {
        // Once true the result stays true, so a later unfilled node cannot clear it.
        found = found || (node.node->kind == Kind::shape && node.node->shape->fill);
        return true;
    });
    return found;
}

} // namespace

TEST(DockTileImage, EachKindDrawsItsPicturesWhereTheyBelong) {
    const auto mail = DockPicture::AppIcon("/Applications/Mail.app");
    struct Case {
        const char* name;
        DockImage image;
        double side;
        std::vector<Drawn> expected;
    };
    // The folder row centres its icon: 82 % of 100 is 82, which leaves (100 - 82) / 2 = 9 points
    // on each side.
    const std::vector<Case> cases{
        {"picture fills what it is given",
         {DockImage::Kind::picture, {mail}, {256, 256}},
         64,
         {{ImageProps::Source::appIcon, "/Applications/Mail.app", Rect{{0, 0}, {64, 64}}}}},
        {"tile keeps its nominal size",
         {DockImage::Kind::tile, {mail}, {100, 100}},
         100,
         {{ImageProps::Source::appIcon, "/Applications/Mail.app", Rect{{0, 0}, {100, 100}}}}},
        {"Finder folder at 82 %",
         {DockImage::Kind::finderFolder, {mail}, {100, 100}},
         100,
         {{ImageProps::Source::appIcon, "/Applications/Mail.app", Rect{{9, 9}, {82, 82}}}}},
        {"nothing", {DockImage::Kind::empty, {}, {256, 256}}, 64, {}},
    };
    for (const auto& c : cases) {
        const auto drawn = imagesIn(c.image, c.side);
        // The count must match before the loop below indexes both lists with the same i; the empty
        // kind expects no image at all.
        ASSERT_EQ(drawn.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].source, c.expected[i].source) << c.name;
            EXPECT_EQ(drawn[i].name, c.expected[i].name) << c.name;
            EXPECT_NEAR(drawn[i].frame.origin.x, c.expected[i].frame.origin.x, 1e-9) << c.name;
            EXPECT_NEAR(drawn[i].frame.origin.y, c.expected[i].frame.origin.y, 1e-9) << c.name;
            EXPECT_NEAR(drawn[i].frame.size.width, c.expected[i].frame.size.width, 1e-9) << c.name;
        }
    }
}

TEST(DockTileImage, AnAppFolderShowsItsFirstFourAppsOnAPlate) {
    // Five apps, one more than the plate shows, so the count of four proves that the fifth is
    // dropped.
    std::vector<DockPicture> apps;
    for (const char* name : {"A", "B", "C", "D", "E"})
        apps.push_back(DockPicture::AppIcon(std::string("/Applications/") + name + ".app"));
    const auto drawn = imagesIn({DockImage::Kind::appFolder, apps, {100, 100}}, 100);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].name, "/Applications/A.app");
    EXPECT_EQ(drawn[3].name, "/Applications/D.app");
    EXPECT_LT(drawn[0].frame.origin.x, drawn[1].frame.origin.x); // two by two
    EXPECT_LT(drawn[0].frame.origin.y, drawn[2].frame.origin.y);
    EXPECT_TRUE(tinted({DockImage::Kind::appFolder, apps, {100, 100}})); // the plate
}

TEST(DockTileImage, ACustomizationDrawsItsPictureAndTintInsteadOfTheIcon) {
    const std::string stamp = "0C3A5B2E-8F1D-4E6A-9B7C-2D4E6F8A0B1C.png";
    auto mail = DockPicture::AppIcon("/Applications/Mail.app");
    // The baseline: an uncustomized tile has no filled shape, so the one found further down must
    // come from the tint.
    EXPECT_FALSE(tinted({DockImage::Kind::tile, {mail}, {64, 64}}));

    // No file of this name is written here; the check concerns the source and path in the layout.
    mail.customization.picture = stamp;
    auto drawn = imagesIn({DockImage::Kind::tile, {mail}, {64, 64}}, 64);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].source, ImageProps::Source::file);
    EXPECT_EQ(drawn[0].name, AppIconCustomizations::picturePath(stamp).value_or(""));

    // A stored name that is not a bare picture name never reaches a file outside the folder.
    for (const std::string hostile : {"/Users/someone/stamp.png", "../../stamp.png"}) {
        mail.customization.picture = hostile;
        drawn = imagesIn({DockImage::Kind::tile, {mail}, {64, 64}}, 64);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].source, ImageProps::Source::appIcon) << hostile;
    }

    // The picture is cleared first, so that the tint is tested on the app's own icon and not
    // together with a leftover picture name.
    mail.customization.picture.reset();
    mail.customization.tint = "#FF0000";
    drawn = imagesIn({DockImage::Kind::tile, {mail}, {64, 64}}, 64);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].source, ImageProps::Source::appIcon);
    EXPECT_TRUE(tinted({DockImage::Kind::tile, {mail}, {64, 64}}));

    // A tint that cannot be read as a colour adds no filled shape.
    mail.customization.tint = "not a colour";
    EXPECT_FALSE(tinted({DockImage::Kind::tile, {mail}, {64, 64}}));
}
