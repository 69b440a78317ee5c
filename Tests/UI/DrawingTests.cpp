#include "UI/Qt/Render.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace harbex;
using namespace harbex::ui;

namespace {

// A wide picture: left half red, right half blue.
std::shared_ptr<const EncodedImage> wideImage() {
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter(&image).fillRect(40, 0, 40, 40, Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto encoded = std::make_shared<EncodedImage>();
    encoded->bytes.assign(bytes.begin(), bytes.end());
    return encoded;
}

struct Probe {
    Point at;        // points in the 60 × 60 cell
    QColor expected; // within `tolerance` per channel
    int tolerance = 12;
};

struct DrawingCase {
    const char* name;
    View view; // drawn over white in a 60 × 60 cell
    std::vector<Probe> probes;
};

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

const QColor white(255, 255, 255), red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0), black(0, 0, 0);

std::vector<DrawingCase> cases() {
    const auto wide = wideImage();
    const Paint pureRed = Color(1, 0, 0), pureBlue = Color(0, 0, 1), pureGreen = Color(0, 1, 0);
    ChartSpec bars;
    bars.showsGrid = false;
    bars.marks.push_back({MarkKind::bar, {{0, 1}, {1, 1}, {2, 1}}, pureBlue});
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
         HStack(Alignment::center, 0, {Image(wide).scaledToFill().frame(30, 60), Image(wide).resizable().frame(30, 60)}),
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
        {"brightness adds light", Rectangle().fill(Color(0.2, 0.2, 0.2)).brightness(0.5), {{{30, 30}, QColor(179, 179, 179)}}},
        {"colour multiply tints", Rectangle().fill(Color::white).colorMultiply(Color(0, 0, 1)), {{{30, 30}, blue}}},
        {"alpha shade keeps only the coverage", Circle().fill(pureRed).alphaShade(Color::black),
         {{{30, 30}, black}, {{2, 2}, white}}},
        {"an alpha mask shows the subtree only inside the shape",
         Rectangle().fill(pureRed).mask(Circle().fill(Color::black)),
         {{{30, 30}, red}, {{2, 2}, white}}},
        {"a gradient mask fades it out",
         Rectangle().fill(pureBlue).mask(Rectangle().fill(LinearGradient{{{Color::black, 0}, {Color::clear, 1}}, {0, 0.5}, {1, 0.5}})),
         {{{1, 30}, blue, 20}, {{30, 30}, QColor(127, 127, 255), 20}, {{59, 30}, white, 20}}},
        {"bars stay inside their plot",
         Chart(bars).padding(Edge::leading, 10).padding(Edge::trailing, 10),
         {{{9, 50}, white}, {{51, 50}, white}, {{12, 50}, blue}, {{48, 50}, blue}}},
    };
}

} // namespace

TEST(Drawing, FeaturesPaintWhereTheyShould) {
    const std::vector<DrawingCase> all = cases();
    QImage sheet(int(all.size()) * 64, 64, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::lightGray);
    QPainter sheetPainter(&sheet);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const DrawingCase& c = all[i];
        SCOPED_TRACE(c.name);
        const QImage image = renderToImage(ZStack({Rectangle().fill(Color::white), c.view}).frame(60, 60), {60, 60}, 1);
        sheetPainter.drawImage(int(i) * 64 + 2, 2, image);
        for (const Probe& probe : c.probes) {
            const QColor seen = image.pixelColor(int(probe.at.x), int(probe.at.y));
            EXPECT_TRUE(near(seen, probe.expected, probe.tolerance))
                << "at " << probe.at.x << "," << probe.at.y << ": " << seen.name().toStdString() << " expected "
                << probe.expected.name().toStdString();
        }
    }
    sheetPainter.end();
    // HARBEX_DRAWING_PNG=path keeps the sheet of every case, to look at.
    if (const char* path = std::getenv("HARBEX_DRAWING_PNG"))
        sheet.save(QString::fromUtf8(path));
}
