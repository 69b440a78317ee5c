#include "UI/Qt/DrawnRegion.h"
#include "UI/Qt/Windows.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

// Tests decide whether the desktop composites; the decision goes back after each.
struct Compositing {
    explicit Compositing(bool composites) { setDesktopCompositesForTesting(composites); }
    ~Compositing() { setDesktopCompositesForTesting(std::nullopt); }
    void set(bool composites) { setDesktopCompositesForTesting(composites); }
};

} // namespace

TEST(DrawnRegion, RowsOfPixelsAtLeastAsOpaqueAsTheThreshold) {
    QImage image(6, 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Row 0: a run of two; row 1: two runs around a faint pixel; row 2: nothing.
    for (const auto& [x, y, alpha] :
         {std::tuple{1, 0, 255}, {2, 0, 30}, {0, 1, 200}, {1, 1, 20}, {2, 1, 26}, {5, 1, 255}, {3, 2, 25}})
        image.setPixel(x, y, qRgba(alpha, alpha, alpha, alpha));
    const QRegion drawn = drawnRegion(image, image.rect(), 26);
    QRegion expected;
    expected += QRect(1, 0, 2, 1);
    expected += QRect(0, 1, 1, 1);
    expected += QRect(2, 1, 1, 1);
    expected += QRect(5, 1, 1, 1);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(drawnRegion(image, QRect(2, 0, 10, 10), 26), QRegion(QRect(2, 0, 1, 2)) + QRect(5, 1, 1, 1))
        << "only within the area asked for";
    EXPECT_TRUE(drawnRegion(image, QRect(20, 20, 5, 5), 26).isEmpty());
}

TEST(OpaqueWindows, WithoutACompositorATranslucentPanelIsCutToWhatItDrawsAndKeepsNoShadow) {
    Compositing desktop(false);
    // A rounded card in the middle of a larger panel, with a shadow that would be black without a compositor.
    Panel panel([] {
        return RoundedRectangle(16)
            .fill(Color::white.opacity(0.45))
            .shadow({Color::black.opacity(0.5), 12, 0, 4})
            .frame(100, 60)
            .frame(200, 140);
    });
    panel.resize(200, 140);
    panel.show();
    QApplication::processEvents();
    ASSERT_TRUE(panel.opaqueBackdrop()) << "drawn over a backdrop";
    const auto shape = panel.shownShape();
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->contains(QPoint(100, 70))) << "the card's middle";
    EXPECT_FALSE(shape->contains(QPoint(51, 41))) << "its rounded corner's outside";
    EXPECT_FALSE(shape->contains(QPoint(100, 104))) << "where only its shadow would be";
    EXPECT_FALSE(shape->contains(QPoint(5, 5)));
    EXPECT_EQ(shape->boundingRect(), QRect(50, 40, 100, 60));

    // The pointer's region stays a part of it (a hidden dock's strip at the edge).
    panel.setInputRegion(std::vector<Rect>{Rect(0, 138, 200, 2)});
    EXPECT_TRUE(panel.shownShape()->contains(QPoint(5, 139)));

    // A compositing manager starts: translucent again, uncut.
    desktop.set(true);
    EXPECT_FALSE(panel.opaqueBackdrop());
    EXPECT_FALSE(panel.shownShape());
}

TEST(OpaqueWindows, TitledWindowsAreOpaqueAnywayAndNeverCut) {
    Compositing desktop(false);
    Window window("Settings", [] { return RoundedRectangle(16).fill(Color::white).frame(100, 60); });
    window.resize(200, 140);
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(window.opaqueBackdrop());
    EXPECT_FALSE(window.shownShape());
}
