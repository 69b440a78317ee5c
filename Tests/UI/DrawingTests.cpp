/*
 * Paints small scenes into images and compares chosen pixels with expected colours, then checks
 * the outline of continuous rounded corners point by point. The first test walks the table from
 * `cases()`: each view is rendered alone over white, its probes are compared through `near`, and
 * the picture is also copied into one contact sheet. The second test skips rendering and samples
 * the path from `shapeOutline`, measuring it against the circular corner computed by
 * `outsideCircular`. An environment variable for each test can keep a PNG for inspection, and
 * neither picture takes part in the checks.
 */
#include "UI/Qt/Render.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

// A wide picture: left half red, right half blue.
std::shared_ptr<const EncodedImage> wideImage() {
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The temporary painter is destroyed at the end of this statement, so nothing is painting on
    // the image any more when it is saved below.
    QPainter(&image).fillRect(40, 0, 40, 40, Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto encoded = std::make_shared<EncodedImage>();
    // The picture goes in as PNG bytes, not as pixels, so the image cases pass through decoding as
    // well as scaling.
    encoded->bytes.assign(bytes.begin(), bytes.end());
    return encoded;
}

struct Probe {
    // Fractions are cut off when the pixel is read, so {30, 30} means the pixel in column 30, row
    // 30.
    Point at;        // points in the 60 × 60 cell
    QColor expected; // within `tolerance` per channel
    int tolerance = 12;
};

struct DrawingCase {
    const char* name;
    View view; // drawn over white in a 60 × 60 cell
    std::vector<Probe> probes;
};

// Alpha counts as a channel too, and a difference equal to the tolerance still passes: with 12, a
// red of 243 matches 255 but 242 does not.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

const QColor white(255, 255, 255), red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0);

std::vector<DrawingCase> cases() {
    const auto wide = wideImage();
    const Paint pureRed = Color(1, 0, 0), pureBlue = Color(0, 0, 1), pureGreen = Color(0, 1, 0);
    // Three bars of equal height, with the grid off so that no grid line can colour the probes
    // that expect white. The plot is padded to 10…50 across the cell, hence white at 9 and 51 and
    // blue at 12 and 48.
    ChartSpec bars;
    bars.showsGrid = false;
    bars.marks.push_back({MarkKind::bar, {{0, 1}, {1, 1}, {2, 1}}, pureBlue});
    // How some expected values arise: grey weighs red by 0.2126 and green by 0.7152, so 255 gives
    // 54 and 182. Brightness gives 0.2 + 0.5 = 0.7, or 179. A quarter turn of the angular gradient
    // is 75% red and 25% blue: (191, 0, 64). The 80 × 40 picture fills 30 × 60 at scale 1.5,
    // cropped to its middle, and fits as 30 × 15, leaving white above. The 20-point square scaled
    // by (2, 0.5) covers 10…50 across and 25…35 down.
    return {
        {"radial gradient: its first stop at the centre, its last at the rim",
         Rectangle().fill(RadialGradient{{{Color(1, 0, 0), 0}, {Color(0, 0, 1), 1}}}),
         {{{30, 30}, red, 20}, {{30, 1}, blue, 20}}},
        {"angular gradient: clockwise from 3 o'clock",
         Rectangle().fill(AngularGradient{{{Color(1, 0, 0), 0}, {Color(0, 0, 1), 1}}}),
         {{{59, 31}, red, 30}, {{30, 59}, QColor(191, 0, 64), 30}, {{59, 29}, blue, 30}}},
        {"a border stays inside the shape",
         Rectangle().strokeBorder(pureRed, 6).padding(10),
         {{{11, 30}, red}, {{15, 30}, red}, {{9, 30}, white}, {{30, 30}, white}}},
        {"fill covers the frame and crops; fit leaves the rest empty",
         HStack(Alignment::center, 0,
                {Image(wide).scaledToFill().frame(30, 60), Image(wide).resizable().frame(30, 60)}),
         {{{5, 2}, red}, {{25, 58}, blue}, {{45, 2}, white}, {{40, 30}, red}, {{50, 30}, blue}}},
        {"a higher z-index draws on top of a later sibling",
         ZStack({Rectangle().fill(pureRed).zIndex(1), Rectangle().fill(pureBlue)}),
         {{{30, 30}, red}}},
        {"multiply darkens what lies beneath",
         ZStack({Rectangle().fill(pureRed), Rectangle().fill(pureGreen).blendMode(BlendMode::multiply)}),
         {{{30, 30}, black}}},
        {"screen lightens what lies beneath",
         ZStack({Rectangle().fill(pureRed), Rectangle().fill(pureGreen).blendMode(BlendMode::screen)}),
         {{{30, 30}, QColor(255, 255, 0)}}},
        {"grayscale", Rectangle().fill(pureRed).grayscale(1), {{{30, 30}, QColor(54, 54, 54)}}},
        {"saturation zero is grey too", Rectangle().fill(pureGreen).saturation(0), {{{30, 30}, QColor(182, 182, 182)}}},
        {"brightness adds light",
         Rectangle().fill(Color(0.2, 0.2, 0.2)).brightness(0.5),
         {{{30, 30}, QColor(179, 179, 179)}}},
        {"colour multiply tints", Rectangle().fill(Color::white).colorMultiply(Color(0, 0, 1)), {{{30, 30}, blue}}},
        {"alpha shade keeps only the coverage",
         Circle().fill(pureRed).alphaShade(Color::black),
         {{{30, 30}, black}, {{2, 2}, white}}},
        {"an alpha mask shows the subtree only inside the shape",
         Rectangle().fill(pureRed).mask(Circle().fill(Color::black)),
         {{{30, 30}, red}, {{2, 2}, white}}},
        {"a gradient mask fades it out",
         Rectangle().fill(pureBlue).mask(
             Rectangle().fill(LinearGradient{{{Color::black, 0}, {Color::clear, 1}}, {0, 0.5}, {1, 0.5}})),
         {{{1, 30}, blue, 20}, {{30, 30}, QColor(127, 127, 255), 20}, {{59, 30}, white, 20}}},
        {"an image stretched wider than tall about its centre",
         Rectangle().fill(pureRed).frame(20, 20).scaleEffect(2, 0.5),
         {{{11, 30}, red}, {{49, 30}, red}, {{8, 30}, white}, {{30, 24}, white}, {{30, 34}, red}}},
        {"continuous corners: the sides reach the frame, the corners stay clear",
         RoundedRectangle(12, CornerStyle::continuous).fill(pureBlue),
         {{{30, 0}, blue}, {{59, 30}, blue}, {{30, 30}, blue}, {{2, 2}, white}, {{57, 57}, white}}},
        {"bars stay inside their plot",
         Chart(bars).padding(Edge::leading, 10).padding(Edge::trailing, 10),
         {{{9, 50}, white}, {{51, 50}, white}, {{12, 50}, blue}, {{48, 50}, blue}}},
    };
}

} // namespace

TEST(Drawing, FeaturesPaintWhereTheyShould) {
    const std::vector<DrawingCase> all = cases();
    // Each case gets a 64-pixel column: its 60-pixel cell with a margin of 2 on both sides. Case 3
    // is therefore drawn at x = 3 * 64 + 2 = 194.
    QImage sheet(int(all.size()) * 64, 64, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::lightGray);
    QPainter sheetPainter(&sheet);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const DrawingCase& c = all[i];
        SCOPED_TRACE(c.name);
        // The white rectangle beneath makes uncovered pixels opaque white, which the probes
        // expect, alpha included. At scale 1 a point in the cell is also a pixel of the image, so
        // the probes need no conversion.
        const QImage image = renderToImage(ZStack({Rectangle().fill(Color::white), c.view}).frame(60, 60), {60, 60}, 1);
        sheetPainter.drawImage(int(i) * 64 + 2, 2, image);
        for (const Probe& probe : c.probes) {
            const QColor seen = image.pixelColor(int(probe.at.x), int(probe.at.y));
            EXPECT_TRUE(near(seen, probe.expected, probe.tolerance))
                << "at " << probe.at.x << "," << probe.at.y << ": " << seen.name().toStdString() << " expected "
                << probe.expected.name().toStdString();
        }
    }
    // Painting has to be finished before the sheet is saved below.
    sheetPainter.end();
    // HARBEX_DRAWING_PNG=path keeps the sheet of every case, to look at.
    if (const char* path = std::getenv("HARBEX_DRAWING_PNG"))
        sheet.save(QString::fromUtf8(path));
}

namespace {

struct CornerCase {
    Rect frame;
    double radius;
};

ShapeProps roundedRect(double radius, CornerStyle style) {
    ShapeProps shape;
    shape.shape = ShapeKind::roundedRectangle;
    shape.cornerRadius = radius;
    shape.cornerStyle = style;
    return shape;
}

// How far `p` lies outside the circular rounded rectangle (negative inside).
double outsideCircular(Point p, const Rect& f, double r) {
    // (cx, cy) is `p` moved to the nearest point of the inner rectangle joining the arc centres.
    // Only in a corner square do both coordinates move. For a 100 × 60 frame with radius 12, the
    // point (100, 0) gives (88, 12), and hypot(12, 12) - 12 is about 4.97 outside. The radius must
    // not exceed half the shorter side, or the clamp bounds would cross.
    const double cx = std::clamp(p.x, f.minX() + r, f.maxX() - r), cy = std::clamp(p.y, f.minY() + r, f.maxY() - r);
    const bool inCorner = cx != p.x && cy != p.y;
    if (inCorner)
        return std::hypot(p.x - cx, p.y - cy) - r;
    // Elsewhere one side decides: the largest of the four signed distances is negative inside,
    // zero on an edge and positive beyond it.
    return std::max({f.minX() - p.x, p.x - f.maxX(), f.minY() - p.y, p.y - f.maxY()});
}

} // namespace

TEST(Drawing, ContinuousCornersLeaveTheEdgesGentlyInsideTheCircularCorner) {
    for (const CornerCase& c : {CornerCase{{0, 0, 100, 60}, 12}, CornerCase{{10, 20, 80, 80}, 20},
                                CornerCase{{0, 0, 200, 40}, 10}, CornerCase{{5, 5, 120, 90}, 25}}) {
        SCOPED_TRACE(std::to_string(c.frame.width()) + "x" + std::to_string(c.frame.height()) + " r" +
                     std::to_string(c.radius));
        const Rect& f = c.frame;
        const double r = c.radius;
        const QPainterPath outline = shapeOutline(roundedRect(r, CornerStyle::continuous), f);
        std::vector<Point> points;
        // 4001 samples, both ends included. The longest frame has a perimeter of 2 * (200 + 40) =
        // 480, so neighbours on a straight side are at most about 0.12 apart.
        for (int i = 0; i <= 4000; ++i) {
            const QPointF p = outline.pointAtPercent(i / 4000.0);
            points.push_back({p.x(), p.y()});
        }
        // Inside the circular shape everywhere, and strictly inside where the circle meets the edge.
        double worst = -1;
        for (const Point& p : points)
            worst = std::max(worst, outsideCircular(p, f, r));
        EXPECT_LE(worst, 1e-3);
        // Takes the sample whose x is closest, without interpolating. Restricting it to the top
        // right quarter keeps the bottom edge and the left corner, which cross other or equal x
        // values, out of the answer.
        auto edgeGapAt = [&](double x) { // distance below the top edge where the outline crosses x (near the top right)
            double best = 1e9, gap = 0;
            for (const Point& p : points)
                if (p.y < f.midY() && p.x > f.midX() && std::abs(p.x - x) < best)
                    best = std::abs(p.x - x), gap = p.y - f.minY();
            return gap;
        };
        // A circular corner would still have a gap of zero here, so this fails if the continuous
        // style falls back to a plain arc.
        EXPECT_GT(edgeGapAt(f.maxX() - r), 0.01 * r) << "at the circle's tangent point the corner has already turned";
        // A circle is off the edge by r - sqrt(0.96) * r, about 0.02 r, at this x, so 0.03 r again
        // tells the two corners apart.
        EXPECT_GT(edgeGapAt(f.maxX() - 0.8 * r), 0.03 * r);
        // It meets the straight edges: the middle of every side lies on the frame.
        for (const Point& side : {Point{f.midX(), f.minY()}, Point{f.maxX(), f.midY()}, Point{f.midX(), f.maxY()},
                                  Point{f.minX(), f.midY()}}) {
            double nearest = 1e9;
            for (const Point& p : points)
                nearest = std::min(nearest, std::hypot(p.x - side.x, p.y - side.y));
            // With samples 0.12 apart, a side that reaches the frame has one within about 0.06 of
            // its middle.
            EXPECT_LT(nearest, 0.1) << side.x << "," << side.y;
        }
        // It leaves the edge gently: a fifth of a radius past where it leaves the edge (1.528 radii from the
        // corner) it has moved off far less than a circle a fifth of a radius past its tangent point.
        const double circleOff = r - std::sqrt(r * r - 0.04 * r * r);
        // 1.528 - 0.2 = 1.328 radii from the corner. `circleOff` is about 0.0202 r, so for r = 20
        // the outline may have moved off by at most about 0.1.
        EXPECT_LT(edgeGapAt(f.maxX() - 1.328 * r), circleOff / 4);
        EXPECT_LT(edgeGapAt(f.maxX() - 1.6 * r), 1e-6) << "on the edge before the corner begins";
    }

    // HARBEX_CORNERS_PNG=path draws the two corners over each other, to look at.
    if (const char* path = std::getenv("HARBEX_CORNERS_PNG")) {
        // The circular corner is a half-transparent red fill, with the continuous one as a thin
        // blue line above it, so the difference shows along the rim.
        const View both = ZStack({
            Rectangle().fill(Color::white),
            RoundedRectangle(60).fill(Color(1, 0, 0, 0.5)).frame(300, 200),
            RoundedRectangle(60, CornerStyle::continuous).stroke(Color(0, 0, 1), 2).frame(300, 200),
        });
        renderToImage(both, {340, 240}, 2).save(QString::fromUtf8(path));
    }
}
