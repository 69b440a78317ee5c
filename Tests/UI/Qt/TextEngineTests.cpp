#include "UI/Qt/TextEngine.h"

#include <QImage>
#include <QPainter>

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
