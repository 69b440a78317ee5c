#include "UI/Qt/Host.h"
#include "UI/Qt/ImageCache.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Sample/SampleCard.h"
#include "UI/Symbols.h"

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <unistd.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// The image-format plugins this process has loaded, by file name.
std::set<std::string> loadedImagePlugins() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> plugins;
    for (std::string line; std::getline(maps, line);)
        if (const auto at = line.find("/imageformats/"); at != std::string::npos)
            plugins.insert(line.substr(at + 14));
    return plugins;
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// Qt's reader, left to itself, loads every image-format plugin (twenty
// libraries) to find the one that reads a picture; a launch's icons must not
// pay for that. (Writing a picture loads them all too: the JPEG comes last.)
TEST(Render, PicturesDecodeWithNoImageFormatPluginButTheirOwn) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("harbex-pictures-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::vector<std::uint8_t> png =
        bytesOf(fs::path(HARBEX_TEST_DEMO_WORLD) / "SystemRoot/Applications/Mail.app/Contents/Resources/AppIcon.png");
    const std::string svgText = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                                "<rect width=\"20\" height=\"20\" fill=\"teal\"/></svg>";
    const std::vector<std::uint8_t> svg(svgText.begin(), svgText.end());
    std::vector<std::uint8_t> pgm;
    for (const char c : std::string("P5\n30 20\n255\n"))
        pgm.push_back(std::uint8_t(c));
    pgm.resize(pgm.size() + 30 * 20, 128);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes; // none: a JPEG written here
        const char* fileName;            // none: handed over as data
        QSize size;
        std::set<std::string> plugins; // the ones it may load
    };
    const std::vector<Case> cases = {
        {"a PNG file", png, "picture.png", {256, 256}, {}},
        {"PNG data", png, nullptr, {256, 256}, {}},
        {"grey-map data", pgm, nullptr, {30, 20}, {}},
        {"a PNG named as a JPEG", png, "misnamed.jpg", {256, 256}, {}},
        {"an SVG file", svg, "drawing.svg", {20, 20}, {"libqsvg.so"}},
        {"SVG data, first drawn larger", svg, nullptr, {128, 128}, {"libqsvg.so"}},
        {"a JPEG file", {}, "photo.jpeg", {30, 20}, {}},
    };
    std::set<std::string> allowed = loadedImagePlugins();
    for (Case test : cases) {
        if (test.bytes.empty()) {
            QImage photo(30, 20, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(photo.save(&buffer, "JPEG"));
            test.bytes.assign(jpeg.begin(), jpeg.end());
            allowed = loadedImagePlugins();
        }
        ImageProps props;
        if (test.fileName) {
            const fs::path file = root / test.fileName;
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(test.bytes.data()), std::streamsize(test.bytes.size()));
            props.source = ImageProps::Source::file;
            props.name = file.string();
        } else {
            props.source = ImageProps::Source::data;
            props.data = std::make_shared<EncodedImage>(EncodedImage{test.bytes});
        }
        EXPECT_EQ(imageFor(props).size(), test.size) << test.what;
        allowed.insert(test.plugins.begin(), test.plugins.end());
        for (const std::string& plugin : loadedImagePlugins())
            EXPECT_TRUE(allowed.contains(plugin)) << test.what << " loaded " << plugin;
    }
    fs::remove_all(root);
}

// Objects of the same bytes (the dock's and the launcher's icon of one app, apps of one
// icon file) share one decoded picture and the sizes made from it, also once the first
// object is gone; other bytes get their own. A picture is kept premultiplied, as it is
// drawn, with no second copy for drawing.
TEST(Render, ObjectsOfTheSameBytesShareOnePicture) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                            "<rect width=\"20\" height=\"20\" fill=\"teal\"/></svg>";
    auto encoded = [](const std::string& text) {
        ImageProps props;
        props.source = ImageProps::Source::data;
        props.data = std::make_shared<EncodedImage>(EncodedImage{std::vector<std::uint8_t>(text.begin(), text.end())});
        return props;
    };
    ImageProps first = encoded(svg), second = encoded(svg);
    const ImageProps other = encoded(svg + " ");
    ASSERT_FALSE(imageFor(first).isNull());
    EXPECT_EQ(imageFor(second).cacheKey(), imageFor(first).cacheKey());
    EXPECT_NE(imageFor(other).cacheKey(), imageFor(first).cacheKey());
    const qint64 drawn = scaledImageFor(first, QSize(40, 40), true).image.cacheKey();
    EXPECT_EQ(scaledImageFor(second, QSize(40, 40), true).image.cacheKey(), drawn);
    first.data.reset();
    const ScaledImage still = scaledImageFor(second, QSize(40, 40), true);
    EXPECT_EQ(still.image.cacheKey(), drawn);
    EXPECT_EQ(QColor(still.image.pixel(20, 20)), QColor("teal"));

    namespace fs = std::filesystem;
    const std::vector<std::uint8_t> png =
        bytesOf(fs::path(HARBEX_TEST_DEMO_WORLD) / "SystemRoot/Applications/Mail.app/Contents/Resources/AppIcon.png");
    ImageProps raster;
    raster.source = ImageProps::Source::data;
    raster.data = std::make_shared<EncodedImage>(EncodedImage{png});
    EXPECT_EQ(imageFor(raster).format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(Render, SampleCardRendersToAPngOfTheRequestedScale) {
    const View card = sample::sampleCard({}, [](sample::SampleCardState) {});
    const Size size = sizeThatFits(card, {});
    ASSERT_GT(size.width, 300);
    ASSERT_GT(size.height, 150);

    const QImage image = renderToImage(card, size, 2);
    EXPECT_EQ(image.width(), int(std::ceil(size.width * 2)));
    EXPECT_EQ(image.height(), int(std::ceil(size.height * 2)));
    EXPECT_EQ(opaquePixels(image), image.width() * image.height()); // the backdrop covers the card's bounds
    // The five-hour bar is green where it is filled and grey after.
    Inspector inspector(card, size);
    const Rect track = inspector.node(inspector.get(TestId{"sample.5h"})).children.at(1).frame;
    const QColor bar = image.pixelColor(int((track.minX() + 10) * 2), int(track.midY() * 2));
    const QColor rest = image.pixelColor(int((track.maxX() - 10) * 2), int(track.midY() * 2));
    EXPECT_LT(std::abs(rest.red() - rest.green()), 10) << rest.name().toStdString();
    EXPECT_GT(bar.green(), bar.red() + 60) << bar.name().toStdString();

    const auto png = renderToPng(card, size, 1);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ((*png)[1], 'P');
    EXPECT_FALSE(renderToPng(card, {0, 10}, 1));

    const std::string path = (std::filesystem::temp_directory_path() / "harbex-sample-card.png").string();
    ASSERT_TRUE(writePng(card, size, 2, path));
    QImage read(QString::fromStdString(path));
    EXPECT_EQ(read.size(), image.size());
    std::filesystem::remove(path);
}

TEST(Render, DecorationsPaint) {
    const View view =
        ZStack({
                   Rectangle().fill(Color::white),
                   Circle().fill(Color::blue).frame(20, 20).shadow(Shadow{Color::black.opacity(0.5), 4, 0, 4}),
               })
            .frame(60, 60);
    const QImage image = renderToImage(view, {60, 60}, 1);
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Color::blue.redComponent * 255, 122, 255));
    const QColor shade = image.pixelColor(30, 43); // just below the circle: the shadow
    EXPECT_LT(shade.red(), 250);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

TEST(Symbols, EveryMappedNameIsAGlyphOfTheIconFont) {
    const std::string path = symbols::fontPath();
    if (path.empty())
        GTEST_SKIP() << "The icon font package is not installed.";
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    ASSERT_GE(id, 0);
    QFont font(QFontDatabase::applicationFontFamilies(id).front());
    const QFontMetrics metrics(font);
    for (std::string_view name : symbols::knownNames())
        EXPECT_TRUE(metrics.inFontUcs4(uint(symbols::codepoint(name)))) << name;
    EXPECT_TRUE(metrics.inFontUcs4(uint(symbols::fallback)));
    EXPECT_EQ(symbols::codepoint("no.such.symbol"), 0u);
    for (const char* name : {"house.fill", "asterisk",  "chevron.right",     "trash",
                             "folder",     "gearshape", "magnifyingglass",   "xmark",
                             "plus",       "minus",     "checkmark",         "clock",
                             "calendar",   "cpu",       "memorychip",        "battery.100",
                             "wifi",       "cloud.sun", "music.note",        "doc.on.clipboard",
                             "note.text",  "tray",      "camera.viewfinder", "switch.2",
                             "sparkles",   "chart.bar"})
        EXPECT_NE(symbols::codepoint(name), 0u) << name;
}

TEST(Symbols, UnknownNamesStillDrawSomething) {
    const QImage image =
        renderToImage(Symbol("no.such.symbol").symbolSize(20).foregroundStyle(Color::black), {24, 24}, 1);
    EXPECT_GT(opaquePixels(image), 10);
}

TEST(Render, AppIconsComeFromTheBundlesPictureOrIconFamily) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("harbex-appicons-" + std::to_string(::getpid()));
    fs::create_directories(root / "Family.app/Contents/Resources");
    fs::create_directories(root / "Bare.app/Contents/Resources");
    fs::copy_file(fs::path(HARBEX_TEST_DEMO_WORLD) /
                      "SystemRoot/Applications/Music.app/Contents/Resources/AppIcon.icns",
                  root / "Family.app/Contents/Resources/AppIcon.icns");

    ImageProps family;
    family.source = ImageProps::Source::appIcon;
    family.name = (root / "Family.app").string();
    EXPECT_FALSE(imageFor(family).isNull()) << "an icon family alone is the app's icon";

    ImageProps bare = family;
    bare.name = (root / "Bare.app").string();
    EXPECT_TRUE(imageFor(bare).isNull());
    EXPECT_EQ(imageNaturalSize(bare).width, 64) << "a bundle without a picture gets the generic tile's size";
    fs::remove_all(root);
}

TEST(Render, DrawingsAreDrawnAgainAtTheSizeTheyShowAt) {
    // A one-pixel hairline at the drawing's own 16-unit scale: scaled up from a
    // small raster it would blur across many pixels; drawn afresh it stays one
    // column wide at any size.
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 512 512\">"
        "<rect x=\"256\" y=\"0\" width=\"1\" height=\"512\" fill=\"black\"/></svg>";
    ImageProps drawing;
    drawing.source = ImageProps::Source::data;
    drawing.data = std::make_shared<EncodedImage>(EncodedImage{std::vector<std::uint8_t>(svg.begin(), svg.end())});
    EXPECT_EQ(imageFor(drawing).width(), 128) << "first drawn larger than its own size";
    EXPECT_EQ(imageNaturalSize(drawing).width, 256) << "and counted larger still";
    const ScaledImage sharp = scaledImageFor(drawing, QSize(512, 512), true);
    ASSERT_TRUE(sharp.exact);
    ASSERT_EQ(sharp.image.size(), QSize(512, 512));
    int dark = 0;
    for (int x = 0; x < 512; ++x)
        dark += qAlpha(sharp.image.pixel(x, 100)) > 0;
    EXPECT_EQ(dark, 1);

    // A desktop app's picture is where the application's locator says.
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("harbex-drawn-" + std::to_string(::getpid()) + ".svg");
    {
        std::ofstream out(file);
        out << svg;
    }
    appIconLocator() = [file](const std::string& app) -> std::optional<std::string> {
        return app.ends_with("editor.desktop") ? std::optional(file.string()) : std::nullopt;
    };
    ImageProps app;
    app.source = ImageProps::Source::appIcon;
    app.name = "/usr/share/applications/editor.desktop";
    EXPECT_FALSE(imageFor(app).isNull());
    // An app's drawing is kept small until it is shown larger, yet counts as large as ever.
    EXPECT_LE(imageFor(app).width(), 128);
    EXPECT_EQ(imageNaturalSize(app).width, 256);
    // Moving at a size larger than the kept picture, it is scaled down from a larger one,
    // not up: the hairline stays within two columns.
    for (const int side : {200, 240, 130}) {
        const ScaledImage moving = scaledImageFor(app, QSize(side, side), false);
        ASSERT_FALSE(moving.exact) << side;
        EXPECT_GE(moving.image.width(), side) << side;
        QImage shown(side, side, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, side, side), moving.image);
        painter.end();
        int columns = 0;
        for (int x = 0; x < side; ++x)
            columns += qAlpha(shown.pixel(x, side / 3)) > 0;
        EXPECT_LE(columns, 2) << side;
    }
    EXPECT_EQ(scaledImageFor(app, QSize(300, 300), true).image.size(), QSize(300, 300));
    app.name = "/usr/share/applications/other.desktop";
    EXPECT_TRUE(imageFor(app).isNull());
    appIconLocator() = nullptr;
    fs::remove(file);
}

// The native editor of a field paints above the scene: under a sheet, an alert
// or the dimming behind them it hides, and it comes back when they go.
TEST(Render, AFieldsEditorHidesUnderWhatTheSceneLaysOverIt) {
    bool sheet = true;
    Host host([&sheet] {
        std::vector<View> layers{
            VStack(Alignment::leading, 0, {TextField("X", "12", [](const std::string&) {}).frame(80, 24), Spacer()})};
        if (sheet)
            layers.push_back(ZStack({Rectangle().fill(Color::black.opacity(0.18)),
                                     Text("Export Settings").padding(20).background(Color::white)}));
        return ZStack(layers);
    });
    host.resize(300, 200);
    host.scene().setSize({300, 200});
    host.show();
    QApplication::processEvents();
    auto* line = host.findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible()) << "the field's digits paint through the sheet";
    sheet = false;
    host.scene().invalidate();
    host.resize(300, 201); // lays the scene out again
    QApplication::processEvents();
    EXPECT_TRUE(line->isVisible());
}

// A field's native editor shows only as much of the field as its scroll view
// does: one scrolled out of sight is hidden, one half in sight is cut at the
// scroll view's edge, never painting over what lies outside it.
TEST(Render, AFieldsEditorShowsOnlyWhereItsScrollViewShowsIt) {
    Host host([] {
        return VStack(
            Alignment::leading, 0,
            {Text("Header").frame(300, 40),
             ScrollView(Axis::vertical,
                        VStack(Alignment::leading, 0,
                               {Rectangle().fill(Color::gray).frame(300, 150),
                                TextField("X", "12", [](const std::string&) {}).frame(200, 24).testId("field"),
                                Rectangle().fill(Color::gray).frame(300, 300)}))
                 .frame(300, 100)});
    });
    host.resize(300, 140);
    host.scene().setSize({300, 140});
    host.show();
    QApplication::processEvents();
    auto* line = host.findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible()) << "a field below the scroll view's bottom paints over the window";
    // The wheel over the scroll view, until the field's top 12 points have passed under the header.
    host.scene().scroll({150, 90}, 0, 162);
    host.resize(300, 141);
    QApplication::processEvents();
    ASSERT_TRUE(line->isVisible());
    EXPECT_FALSE(line->mask().isEmpty()) << "the field's upper half paints over the header";
    EXPECT_GE(line->mapTo(&host, line->mask().boundingRect().topLeft()).y(), 40);
}

// A field's text follows its alignment, off screen and in the native editor alike.
TEST(Render, TextFieldsDrawTheirTextWhereTheirAlignmentPutsIt) {
    const auto inkColumns = [](const QImage& image) {
        int first = image.width(), last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::pair{first, last};
    };
    for (const auto& [alignment, expected] :
         std::vector<std::pair<TextAlignment, Qt::Alignment>>{{TextAlignment::leading, Qt::AlignLeft},
                                                              {TextAlignment::center, Qt::AlignHCenter},
                                                              {TextAlignment::trailing, Qt::AlignRight}}) {
        const View field = BorderlessTextField("Name", "Home", [](const std::string&) {})
                               .font(Font::system(22, Weight::semibold))
                               .foregroundStyle(Color::black)
                               .multilineTextAlignment(alignment)
                               .frame(300, 40);
        const auto [first, last] = inkColumns(renderToImage(field, {300, 40}, 1));
        ASSERT_LT(first, last);
        const double middle = (first + last) / 2.0;
        if (alignment == TextAlignment::leading)
            EXPECT_LT(last, 150);
        else if (alignment == TextAlignment::center)
            EXPECT_NEAR(middle, 150, 6);
        else
            EXPECT_GT(first, 150);

        Host host([field] { return field; });
        host.resize(300, 40);
        host.scene().setSize({300, 40});
        host.show();
        QApplication::processEvents();
        auto* line = host.findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->alignment() & Qt::AlignHorizontal_Mask, expected);
    }
}

// A picture is drawn without the painter's whole state saved around it: what its drawing sets
// for itself (device pixels, smooth scaling, a crop, the tile of an app without one) must be
// put back, or what is drawn after it lands elsewhere or looks otherwise.
TEST(Render, WhatIsDrawnAfterAPictureLandsAsItWouldWithoutThePicture) {
    namespace fs = std::filesystem;
    const auto picture = std::make_shared<EncodedImage>(EncodedImage{
        bytesOf(fs::path(HARBEX_TEST_DEMO_WORLD) / "SystemRoot/Applications/Mail.app/Contents/Resources/AppIcon.png")});
    const std::vector<std::pair<std::string, View>> pictures = {
        {"at a size of its own", Image(picture).resizable().frame(24, 24)},
        {"scaled between whole pixels", Image(picture).resizable().frame(23.4, 23.4)},
        {"filled and cropped", Image(picture).resizable().scaledToFill().frame(30, 18)},
        {"turned", Image(picture).resizable().frame(24, 24).rotationEffect(20)},
        {"an app without a picture", AppIcon("/nowhere/None.app").frame(24, 24)},
    };
    for (const auto& entry : pictures) {
        const std::string& name = entry.first;
        const View& shown = entry.second;
        auto scene = [&](bool withPicture) {
            return HStack({
                              shown.opacity(withPicture ? 1 : 0),
                              Rectangle().fill(Color::blue).frame(12, 12).rotationEffect(30),
                              Image(picture).resizable().frame(17.3, 17.3),
                              Text("Ag").foregroundStyle(Color::red),
                          })
                .padding(3);
        };
        const QImage with = renderToImage(scene(true), {120, 40}, 1.5);
        const QImage without = renderToImage(scene(false), {120, 40}, 1.5);
        // The picture's own column is left out: only what comes after it is compared.
        const int after = int(std::ceil((3 + 30 + 4) * 1.5));
        EXPECT_TRUE(with.copy(after, 0, with.width() - after, with.height()) ==
                    without.copy(after, 0, without.width() - after, without.height()))
            << name;
    }
}
