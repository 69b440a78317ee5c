#include "UI/Qt/TextEngine.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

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
