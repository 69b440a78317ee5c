#include "UI/Qt/TextEngine.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

QImage drawn(const QFont& font, Qt::LayoutDirection direction, const std::function<void(QPainter&)>& draw) {
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(20, 30, 200));
    painter.setLayoutDirection(direction);
    draw(painter);
    return image;
}

} // namespace

// A line drawn from its kept shaping is the line Qt draws, pixel for pixel: the first time,
// again at another place (a label that follows the pointer), and among other lines.
TEST(TextLines, AKeptLineDrawsAsQtDrawsIt) {
    QFont spaced = qtFont(Font::system(13, Weight::semibold));
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    struct Case {
        QString text;
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    const Case cases[] = {
        {"Waiting for Claude usage", qtFont(Font::system(13))},
        {"10:47", qtFont(Font::rounded(22, Weight::semibold))},
        {"SUN", spaced},
        {QString::fromUtf8("שלום world 12"), qtFont(Font::system(12))},
        {QString::fromUtf8("שלום world 12"), qtFont(Font::system(12)), Qt::RightToLeft},
        {QString::fromUtf8("Café ☀ 3 °C"), qtFont(Font::system(11))},
        {"", qtFont(Font::system(13))},
    };
    for (const QPointF at : {QPointF(4, 24), QPointF(10.25, 27.6), QPointF(4, 24)}) {
        for (const Case& c : cases) {
            const QImage expected = drawn(c.font, c.direction, [&](QPainter& p) { p.drawText(at, c.text); });
            const QImage kept = drawn(c.font, c.direction, [&](QPainter& p) { drawTextLine(p, at, c.text); });
            EXPECT_TRUE(kept == expected) << c.text.toStdString() << " at " << at.x() << "," << at.y();
        }
    }
    // The same text in another font is shaped in that font.
    const QImage small =
        drawn(qtFont(Font::system(10)), Qt::LeftToRight, [](QPainter& p) { drawTextLine(p, QPointF(4, 24), "10:47"); });
    const QImage large =
        drawn(qtFont(Font::system(20)), Qt::LeftToRight, [](QPainter& p) { drawTextLine(p, QPointF(4, 24), "10:47"); });
    EXPECT_FALSE(small == large);
}

namespace {

// How many lines Qt's own word wrapping makes of `text` at `width`.
int qtLineCount(const QString& text, const QFont& font, double width) {
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    QTextLayout layout(text, font, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count;
}

} // namespace

// A text measured at a width breaks where Qt breaks it, whether it fits or not: around
// its natural width, with a tab or a forced break inside, at each width in turn as a
// growing card asks.
TEST(TextLines, BreaksWhereQtBreaksAtEveryWidth) {
    const Font font = Font::system(13);
    const double line = measureText(TextProps{"Hg"}, font, std::nullopt).size.height;
    const char* texts[] = {"Waiting for usage",   "Two words",         "Tab\tstop here",
                           "Line\u2028separated", "Trailing spaces  ", "Unbreakable"};
    for (const char* text : texts) {
        const double natural = measureText(TextProps{text}, font, std::nullopt).size.width;
        for (const double width : {natural + 0.5, natural, natural - 1, natural * 0.6, natural * 0.3, natural + 0.5}) {
            const int expected = qtLineCount(QString::fromUtf8(text), qtFont(font), width);
            EXPECT_EQ(measureText(TextProps{text}, font, width).size.height, expected * line)
                << text << " at " << width << " of " << natural;
        }
    }
    // One line shown of two paragraphs: the first is cut short to say more follows.
    TextProps two{"Short\nSecond paragraph"};
    two.lineLimit = 1;
    const double shortWidth = measureText(TextProps{"Short"}, font, std::nullopt).size.width;
    EXPECT_EQ(measureText(two, font, shortWidth + 40).size.height, line);
    EXPECT_GT(measureText(two, font, shortWidth + 40).size.width, shortWidth);
}

// A label is measured at the width its frame offers and drawn in the narrower frame it
// measured: a line shown whole is laid out once for every width it fits, and a narrower
// width still breaks or cuts it.
TEST(TextLines, AWholeLineIsLaidOutOnceForEveryWidthItFits) {
    const Font font = Font::system(13);
    const double line = measureText(TextProps{"Hg"}, font, std::nullopt).size.height;
    for (const std::optional<int> limit : {std::optional<int>(), std::optional<int>(1)}) {
        TextProps text{limit ? "Label laid out once, cut" : "Label laid out once"};
        text.lineLimit = limit;
        const std::uint64_t before = textLayoutsMade();
        const TextBox offered = measureText(text, font, 400);
        const double natural = offered.size.width;
        for (const std::optional<double> width : {std::optional<double>(natural + 0.5), std::optional<double>(natural),
                                                  std::optional<double>(), std::optional<double>(400)}) {
            const TextBox box = measureText(text, font, width);
            EXPECT_EQ(box.size.width, offered.size.width);
            EXPECT_EQ(box.size.height, offered.size.height);
        }
        EXPECT_EQ(textLayoutsMade() - before, 1u) << "one layout for every width it fits";
        const TextBox narrow = measureText(text, font, natural * 0.6);
        EXPECT_LE(narrow.size.width, std::ceil(natural * 0.6));
        EXPECT_EQ(narrow.size.height, limit ? line : 2 * line);
        EXPECT_EQ(measureText(text, font, natural + 0.5).size.width, natural) << "the whole line again";
    }
}

namespace {

// A text drawn in a frame `width` wide, on a transparent picture.
QImage drawnIn(const TextProps& text, const Font& font, double width) {
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const TextBox box = measureText(text, font, width);
    drawText(painter, text, font, Rect{0, 0, std::max(box.size.width, 1.0), box.size.height}, QColor(20, 30, 200));
    return image;
}

TextProps oneLine(std::string string, double minimumScale = 1) {
    TextProps text;
    text.string = std::move(string);
    text.lineLimit = 1;
    text.minimumScale = minimumScale;
    return text;
}

double naturalWidth(const std::string& string, const Font& font) {
    return measureText(oneLine(string), font, std::nullopt).size.width;
}

} // namespace

// Candidates, longest first: the first that fits on one line at full size is shown
// whole; when none fits the last shrinks as far as it may. Never an ellipsis while a
// shorter one fits.
TEST(TextFitting, TheFirstCandidateThatFitsIsShownWhole) {
    const Font font = Font::system(11, Weight::medium);
    const std::vector<std::string> candidates{"Apps 87% · System 12%", "Apps 87%", "8 cores"};
    TextProps text = oneLine(candidates.front(), 0.5);
    text.shorter = {candidates.begin() + 1, candidates.end()};
    struct Case {
        double width;
        std::string shown;
    };
    const std::vector<Case> cases{
        {naturalWidth(candidates[0], font) + 1, candidates[0]},
        {naturalWidth(candidates[0], font) - 1, candidates[1]},
        {naturalWidth(candidates[1], font), candidates[1]},
        {naturalWidth(candidates[1], font) - 1, candidates[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const TextBox box = measureText(text, font, c.width);
        EXPECT_EQ(box.fontScale, 1);
        EXPECT_LE(box.size.width, std::ceil(c.width));
        EXPECT_EQ(drawnIn(text, font, c.width), drawnIn(oneLine(c.shown), font, 240));
    }
    EXPECT_EQ(measureText(text, font, std::nullopt).size.width, naturalWidth(candidates[0], font))
        << "at its ideal size, the first";
    const double narrow = naturalWidth(candidates[2], font) * 0.7;
    const TextBox shrunk = measureText(text, font, narrow);
    EXPECT_LT(shrunk.fontScale, 1) << "none fits: the last shrinks";
    EXPECT_LE(shrunk.size.width, std::ceil(narrow));
}

// A shrinking text with digits of equal width is measured as it is drawn: "76%" in a
// ring that leaves it 80 % of its width shrinks, and is not cut to "7…".
TEST(TextFitting, AShrinkingTextWithEqualWidthDigitsIsNotCut) {
    for (const Font& font : {Font::rounded(9, Weight::semibold).monospacedDigits(),
                             Font::rounded(14, Weight::semibold).monospacedDigits(), Font::system(11)}) {
        SCOPED_TRACE(font.size);
        const TextProps text = oneLine("76%", 0.6);
        const double width = naturalWidth("76%", font) * 0.8;
        const TextBox box = measureText(text, font, width);
        ASSERT_LT(box.fontScale, 1);
        ASSERT_GE(box.fontScale, 0.6);
        Font scaled = font;
        scaled.size = font.size * box.fontScale;
        EXPECT_EQ(drawnIn(text, font, width), drawnIn(oneLine("76%"), scaled, 240)) << "the whole text, smaller";
    }
}
