#include "UI/Qt/Render.h"
#include "UI/Symbols.h"

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace harbex;
using namespace harbex::ui;

namespace symboltests {

// Ink: the sum of coverage over the image, in pixels.
double ink(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

QImage drawn(const std::string& name, Weight weight = Weight::regular, double points = 40) {
    return renderToImage(Symbol(name).symbolSize(points, weight).foregroundStyle(Color::black),
                         {points * 1.2, points * 1.2}, 1);
}

bool skipWithoutFont() { return symbols::fontPath().empty(); }

TEST(SymbolTable, EveryNameTheViewsUseIsKnown) {
    for (const char* name :
         {"airplane", "arrow.down.right.and.arrow.up.left", "arrow.up.arrow.down", "battery.0percent",
          "battery.25percent", "battery.50percent", "battery.75percent", "battery.100percent",
          "bubble.left.and.bubble.right", "bubble.left.and.text.bubble.right", "checklist", "circle.fill", "cross.case",
          "dollarsign.circle", "exclamationmark.icloud", "film", "folder.badge.questionmark", "gamecontroller",
          "graduationcap", "hammer", "leaf", "location.slash", "lock.shield", "macwindow", "mappin.slash", "newspaper",
          "plus.circle.fill", "popcorn", "rectangle.grid.1x2", "sidebar.left", "slider.horizontal.3", "sparkle",
          "sportscourt", "square.grid.2x2", "square.grid.3x3.fill", "square.grid.4x3.fill", "terminal.fill",
          "wand.and.stars", "waveform.path.ecg.rectangle", "wrench.and.screwdriver", "cloud.sun",
          // the launcher's view modes
          "square.grid.3x3", "list.bullet",
          // the widget kinds' symbols
          "gauge.with.dots.needle.33percent", "cpu.fill", "thermometer.medium", "internaldrive", "waveform.path.ecg",
          "play.circle", "list.clipboard",
          // the weather codes' symbols
          "sun.max.fill", "moon.stars.fill", "cloud.sun.fill", "cloud.moon.fill", "cloud.fog.fill",
          "cloud.drizzle.fill", "cloud.rain.fill", "cloud.heavyrain.fill", "cloud.snow.fill", "cloud.bolt.rain.fill",
          "cloud.fill"})
        EXPECT_NE(symbols::codepoint(name), 0u) << name;
}

// A name and its ".fill" form are different glyphs where the font has both, and
// the filled one carries more ink.
TEST(SymbolTable, FilledAndOutlinedFormsDiffer) {
    if (skipWithoutFont())
        GTEST_SKIP() << "The icon font package is not installed.";
    for (const char* name : {"bell", "bookmark", "briefcase", "checkmark.circle", "circle", "cloud",
                             "exclamationmark.triangle", "heart", "info.circle", "lock", "person", "play.circle",
                             "plus.circle", "questionmark.circle", "star", "trash", "xmark.circle"}) {
        const std::string filled = std::string(name) + ".fill";
        ASSERT_NE(symbols::codepoint(filled), 0u) << filled;
        EXPECT_NE(symbols::codepoint(name), symbols::codepoint(filled)) << name;
        EXPECT_GT(ink(drawn(filled)), ink(drawn(name)) * 1.15) << name;
    }
    // A folder that cannot be found is a folder with a question mark, not one struck through.
    ASSERT_TRUE(symbols::glyph("folder.badge.questionmark"));
    EXPECT_EQ(symbols::glyph("folder.badge.questionmark")->codepoint, symbols::codepoint("folder"));
    EXPECT_EQ(symbols::glyph("folder.badge.questionmark")->behind, 0xE887u) << "help: a question mark in a circle";
    // Weather draws a sun behind its cloud (the font has none: two glyphs make it).
    ASSERT_TRUE(symbols::glyph("cloud.sun"));
    EXPECT_NE(symbols::glyph("cloud.sun")->behind, 0u);
    // The sun shows at the top left, where a plain cloud leaves the square empty.
    for (const char* name : {"cloud.sun", "cloud.sun.fill"}) {
        const QImage sun = drawn(name).convertToFormat(QImage::Format_ARGB32);
        const QImage cloud = drawn("cloud").convertToFormat(QImage::Format_ARGB32);
        EXPECT_GT(ink(sun.copy(0, 0, 18, 18)), ink(cloud.copy(0, 0, 18, 18)) + 20) << name;
    }
}

// The font has one weight: heavier weights thicken the outline, lighter ones thin
// it, in order, whether the weight is the symbol's own or the text's around it.
TEST(SymbolTable, WeightThickensAndThinsTheStrokes) {
    if (skipWithoutFont())
        GTEST_SKIP() << "The icon font package is not installed.";
    for (const char* name : {"gearshape", "star", "xmark", "folder.badge.questionmark"}) {
        double previous = 0;
        for (const Weight weight : {Weight::ultraLight, Weight::thin, Weight::light, Weight::regular, Weight::medium,
                                    Weight::semibold, Weight::bold, Weight::heavy, Weight::black}) {
            const double now = ink(drawn(name, weight));
            EXPECT_GT(now, previous) << name << " weight " << int(weight);
            previous = now;
        }
    }
    const auto inFont = [](Weight weight) {
        return ink(
            renderToImage(Symbol("star").font(Font::system(40, weight)).foregroundStyle(Color::black), {48, 48}, 1));
    };
    EXPECT_GT(inFont(Weight::bold), inFont(Weight::regular) * 1.1);
}

TEST(SymbolTable, MirroredGlyphsAreDrawnFlipped) {
    if (skipWithoutFont())
        GTEST_SKIP() << "The icon font package is not installed.";
    const QImage left = drawn("sidebar.left");
    // The font's sidebar is on the right, beside the larger pane: flipped, the
    // narrow sidebar is on the left and the pane's ink on the right.
    const QImage argb = left.convertToFormat(QImage::Format_ARGB32);
    EXPECT_LT(ink(argb.copy(0, 0, 24, 48)), ink(argb.copy(24, 0, 24, 48)));
}

// What the source scan takes for a symbol name, and what it leaves alone.
// Frames are painted on pool threads that end when idle. The first symbol
// drawn on such a thread must not take the icon font with it when it ends.
TEST(SymbolTable, SymbolsStillDrawAfterTheThreadThatDrewTheFirstOneEnds) {
    if (skipWithoutFont())
        GTEST_SKIP() << "The icon font package is not installed.";
    double first = 0;
    std::thread([&] { first = ink(drawn("gearshape")); }).join();
    EXPECT_GT(first, 10);
    // Symbols not drawn before, on new threads and on this one.
    for (const char* name : {"clock", "moon.fill", "trash"}) {
        double later = 0;
        std::thread([&] { later = ink(drawn(name)); }).join();
        EXPECT_GT(later, 10) << name;
    }
    for (const char* name : {"bell", "house", "plus"})
        EXPECT_GT(ink(drawn(name)), 10) << name << ", on the main thread";
}

TEST(SymbolScan, FindsLiteralsPassedAsSymbolNames) {
    struct Case {
        const char* source;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {R"(Symbol("house.fill").resizable())", {"house.fill"}},
        {R"(ui::Symbol(full ? "trash.full" : "trash"))", {"trash.full", "trash"}},
        {"Symbol(\n    isOn\n        ? \"bell.fill\"\n        : \"bell\")", {"bell.fill", "bell"}},
        {R"(Symbol(profile.symbol).symbolSize(12))", {}},
        {R"x(Symbol(name + std::string(")")))x", {")"}},
        {R"(MenuItem{"Refresh", [] {}}.withImage("arrow.clockwise"))", {"arrow.clockwise"}},
        {R"(item->setSymbol("gauge"); symbolIcon(item.image, 22))", {"gauge"}},
        {R"(DockProfile p{.symbol = "briefcase"}; p.symbol = "star"; Tile{symbol: "leaf"})",
         {"briefcase", "star", "leaf"}},
        {R"(KindInfo{.symbolName{"cpu"}}; Label(title, systemImage: "plus"))", {"cpu", "plus"}},
        {R"(MenuItem blank; blank.image = "square.dashed"; item.image = preset.symbol)", {"square.dashed"}},
        {R"(Text("Symbol"); object["symbol"] = symbol; // a symbol name, e.g. "house.fill")", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(symbols::namesUsedIn(c.source), c.names) << c.source;
}

// Every symbol name written in the sources is in the table: a view that names an
// unknown symbol fails here, with the file it is in.
TEST(SymbolScan, EveryNameInTheSourcesIsInTheTable) {
    namespace fs = std::filesystem;
    std::map<std::string, std::set<std::string>> unknown;
    int files = 0, names = 0;
    for (const auto& entry : fs::recursive_directory_iterator(HARBEX_SOURCE_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        ++files;
        for (const std::string& name : symbols::namesUsedIn(text.str())) {
            ++names;
            if (symbols::codepoint(name) == 0)
                unknown[name].insert(fs::relative(entry.path(), HARBEX_SOURCE_DIR).string());
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_GT(names, 3); // the scan sees the sources' symbols at all
    for (const auto& [name, where] : unknown)
        ADD_FAILURE() << "\"" << name << "\" is not in the symbol table (UI/Symbols.cpp); used in " << *where.begin();
}

// Every symbol drawn once in a grid: each cell has ink. With HARBEX_SYMBOL_SHEET
// set to a path, the sheet is written there as a PNG to look at.
TEST(SymbolTable, EverySymbolDrawsInASheet) {
    if (skipWithoutFont())
        GTEST_SKIP() << "The icon font package is not installed.";
    const std::vector<std::string_view> names = symbols::knownNames();
    const int columns = 8;
    std::vector<View> rows;
    for (std::size_t start = 0; start < names.size(); start += columns) {
        std::vector<View> cells;
        for (std::size_t i = start; i < std::min(names.size(), start + columns); ++i)
            cells.push_back(VStack(Alignment::center, 4,
                                   {Symbol(std::string(names[i]))
                                        .symbolSize(24)
                                        .foregroundStyle(Color::black)
                                        .testId(std::string(names[i])),
                                    Text(std::string(names[i])).font(Font::system(8)).lineLimit(2).frame(120, 22)})
                                .frame(124, 64));
        rows.push_back(HStack(Alignment::top, 0, cells));
    }
    const double height = 64.0 * double(rows.size());
    const QImage sheet =
        renderToImage(VStack(Alignment::leading, 0, rows).background(Color::white), {124.0 * columns, height}, 2);
    if (const char* path = std::getenv("HARBEX_SYMBOL_SHEET"))
        sheet.save(path);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int x = int(i % columns) * 124 * 2, y = int(i / columns) * 64 * 2;
        const QImage cell =
            sheet.copy(x + 2 * 47, y + 2 * 8, 2 * 30, 2 * 30).convertToFormat(QImage::Format_Grayscale8);
        int dark = 0;
        for (int yy = 0; yy < cell.height(); ++yy)
            for (int xx = 0; xx < cell.width(); ++xx)
                dark += cell.pixelColor(xx, yy).lightness() < 128;
        EXPECT_GT(dark, 20) << names[i];
    }
}

} // namespace symboltests
