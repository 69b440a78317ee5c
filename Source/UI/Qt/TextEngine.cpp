#include "UI/Qt/TextEngine.h"

#include "UI/Qt/Startup.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <unordered_map>

#if defined(HARBEX_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace harbex::ui {

namespace {

QFont::Weight qtWeight(Weight weight) {
    switch (weight) {
    case Weight::ultraLight: return QFont::ExtraLight;
    case Weight::thin: return QFont::Thin;
    case Weight::light: return QFont::Light;
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
    case Weight::heavy: return QFont::ExtraBold;
    case Weight::black: return QFont::Black;
    }
    return QFont::Normal;
}

QPaintDevice* measuringDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Calls `run` for each stretch of non-digits and `digit` for each digit, in order.
template <class Run, class Digit>
void forEachRun(const QString& line, Run run, Digit digit) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && !isDigit(line[i]))
            continue;
        if (i > start)
            run(line.mid(start, i - start));
        if (i < line.size())
            digit(line[i]);
        start = i + 1;
    }
}

// Measuring a text shapes it, and the same few texts are measured again and again: a
// card's labels at each size the card passes through while the magnifier grows it. The
// advance depends on the text and the font alone (every measure is at one resolution).
// Per thread, as fonts are.
double advanceOf(const QFontMetricsF& metrics, const QFont& font, const QString& text) {
    struct Key {
        QString text;
        QFont font;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& key) const { return qHashMulti(0, key.text, key.font); }
    };
    thread_local std::unordered_map<Key, double, Hash> kept;
    Key key{text, font};
    if (const auto found = kept.find(key); found != kept.end())
        return found->second;
    if (kept.size() >= 4096)
        kept.clear();
    const double advance = metrics.horizontalAdvance(text);
    kept.emplace(std::move(key), advance);
    return advance;
}

// Qt 6.4 cannot switch a font to tabular figures, so monospaced digits are laid
// out by hand: every digit takes the widest digit's advance, drawn centred in it,
// and changing numbers keep their width. Each digit's advance is measured once for
// its font: a figure redrawn at every step of an animation beside it shaped ten.
double digitAdvance(const QFontMetricsF& metrics, const QFont& font) {
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, advanceOf(metrics, font, QString(QChar(digit))));
    return widest;
}

double lineAdvance(const QFontMetricsF& metrics, const QFont& font, const QString& line, bool tabular) {
    if (!tabular)
        return advanceOf(metrics, font, line);
    const double cell = digitAdvance(metrics, font);
    double width = 0;
    forEachRun(
        line, [&](const QString& run) { width += advanceOf(metrics, font, run); }, [&](QChar) { width += cell; });
    return width;
}

// Whether Qt's breaking could end a line of `text` before its width runs out: a tab
// (whose stops the plain measure does not know) or a forced break.
bool breaksOnItsOwn(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

struct Lines {
    std::vector<QString> texts;
    // Each line's advance without its surrounding spaces: where centred or trailing lines
    // start. Measuring a line shapes it, and a card's texts are drawn at every repaint.
    std::vector<double> advances;
    double width = 0;
    double lineHeight = 0;
    double ascent = 0;
};

// Breaks text into at most `limit` lines of `width`; the last kept line is
// elided when text remains.
Lines breakLines(const QString& string, const QFont& font, std::optional<double> width, std::optional<int> limit,
                 Truncation truncation, bool tabular) {
    const QFontMetricsF metrics(font, measuringDevice());
    Lines lines;
    lines.lineHeight = std::ceil(metrics.height());
    lines.ascent = metrics.ascent();
    const QStringList paragraphs = string.split(QLatin1Char('\n'));
    const int maxLines = limit && *limit > 0 ? *limit : 1 << 20;
    const Qt::TextElideMode elide = truncation == Truncation::head     ? Qt::ElideLeft
                                    : truncation == Truncation::middle ? Qt::ElideMiddle
                                                                       : Qt::ElideRight;
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        // A paragraph whose laid-out width fits stays whole: equal-width digits
        // are measured by hand, and Qt's own breaking would measure them otherwise.
        // Other text that fits keeps Qt's breaking from shaping it again at every width,
        // unless it is the last line shown and more follows (that line is elided).
        const bool lastShownOfMore = int(lines.texts.size()) + 1 == maxLines && p + 1 < paragraphs.size();
        if (!width || (tabular && lineAdvance(metrics, font, paragraph, true) <= *width) ||
            (!tabular && !lastShownOfMore && !paragraph.isEmpty() && !breaksOnItsOwn(paragraph) &&
             lineAdvance(metrics, font, paragraph, false) <= *width)) {
            lines.texts.push_back(paragraph);
        } else {
            QTextLayout layout(paragraph, font, measuringDevice());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(*width);
                lines.texts.push_back(paragraph.mid(line.textStart(), line.textLength()));
                if (int(lines.texts.size()) == maxLines) {
                    const bool rest =
                        line.textStart() + line.textLength() < paragraph.size() || p + 1 < paragraphs.size();
                    if (rest || advanceOf(metrics, font, lines.texts.back().trimmed()) > *width) {
                        const QString remaining = paragraph.mid(line.textStart()) +
                                                  (p + 1 < paragraphs.size() ? QStringLiteral(" …") : QString());
                        lines.texts.back() = metrics.elidedText(remaining.simplified(), elide, *width);
                    }
                    break;
                }
            }
            layout.endLayout();
            if (paragraph.isEmpty())
                lines.texts.push_back(QString());
        }
        if (int(lines.texts.size()) >= maxLines)
            break;
    }
    if (int(lines.texts.size()) > maxLines)
        lines.texts.resize(maxLines);
    for (const QString& text : lines.texts) {
        lines.width = std::max(
            lines.width, lineAdvance(metrics, font, text.endsWith(QLatin1Char(' ')) ? text.trimmed() : text, tabular));
        lines.advances.push_back(lineAdvance(metrics, font, text.trimmed(), tabular));
    }
    if (width)
        lines.width = std::min(lines.width, *width);
    return lines;
}

struct Measured {
    Lines lines;
    double fontScale = 1;
    // Set where the text is one paragraph shown whole at full size: the same lines at every
    // width from its advance up (and with no width at all).
    std::optional<double> wholeFrom;
};

// The width of `string` on one line in `font`, digits of equal width where the font asks for them.
double oneLineAdvance(const QFont& qfont, const QString& string, bool tabular) {
    return lineAdvance(QFontMetricsF(qfont, measuringDevice()), qfont, string, tabular);
}

Measured layoutText(const TextProps& text, const Font& font, std::optional<double> width) {
    QFont qfont = qtFont(font);
    const bool tabular = font.monospacedDigitsOn;
    if (!text.shorter.empty()) {
        // The first candidate that fits on one line at full size; else the last, which may shrink.
        // Without a width (the text's ideal size) that is the first.
        const std::string* chosen = &text.string;
        if (width && oneLineAdvance(qfont, QString::fromStdString(text.string), tabular) > *width + 0.001) {
            chosen = &text.shorter.back();
            for (const std::string& candidate : text.shorter)
                if (oneLineAdvance(qfont, QString::fromStdString(candidate), tabular) <= *width + 0.001) {
                    chosen = &candidate;
                    break;
                }
        }
        TextProps one = text;
        one.string = *chosen;
        one.shorter.clear();
        one.lineLimit = 1;
        return layoutText(one, font, width);
    }
    const QString string = QString::fromStdString(text.string);
    if (width && text.minimumScale < 1) {
        // Shrink before truncating, as far as the minimum scale allows.
        const double natural = oneLineAdvance(qfont, string, tabular);
        const bool singleLine = text.lineLimit && *text.lineLimit == 1;
        if (singleLine && natural > *width && natural > 0) {
            // A font's advances do not shrink exactly with its size: a step smaller until it fits.
            double scale = std::max(text.minimumScale, *width / natural);
            while (scale > text.minimumScale && oneLineAdvance(qtFont(font, scale), string, tabular) > *width)
                scale = std::max(text.minimumScale, scale - 0.01);
            return {breakLines(string, qtFont(font, scale), width, text.lineLimit, text.truncation, tabular), scale};
        }
    }
    return {breakLines(string, qfont, width, text.lineLimit, text.truncation, tabular), 1};
}

} // namespace

void beginReadingFonts() {
#if defined(HARBEX_HAVE_FONTCONFIG)
    // fontconfig reads its configuration, a few dozen XML files, on its first call: 10–15 ms.
    // Qt makes that call for its first font, once the application object exists; read here
    // in the meantime, it is ready by then. fontconfig guards its configuration for threads.
    std::thread([] { FcInit(); }).detach();
#endif
}

QFont qtFont(const Font& font, double extraScale) {
    static const QString sans = [] {
        const QStringList families = QFontDatabase::families();
        return families.contains(QStringLiteral("Inter")) ? QStringLiteral("Inter") : QStringLiteral("Sans Serif");
    }();
    QFont qfont;
    switch (font.design) {
    case Design::monospaced: qfont = QFontDatabase::systemFont(QFontDatabase::FixedFont); break;
    case Design::serif: qfont.setFamily(QStringLiteral("Serif")); break;
    default: qfont.setFamily(sans); break;
    }
    // Our points are device-independent pixels; every device we measure and paint
    // on is set to 96 dots per inch, so a point size of ¾ gives one pixel per point.
    qfont.setPointSizeF(font.size * extraScale * 0.75);
    qfont.setWeight(qtWeight(font.weight));
    if (font.trackingPoints != 0)
        qfont.setLetterSpacing(QFont::AbsoluteSpacing, font.trackingPoints);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

QColor qtColor(Color color) {
    return QColor::fromRgbF(float(color.redComponent), float(color.greenComponent), float(color.blueComponent),
                            float(std::clamp(color.alpha, 0.0, 1.0)));
}

namespace {

// Everything that decides how a text breaks and shrinks.
struct LayoutKey {
    std::string string;
    std::vector<std::string> shorter;
    double size, tracking, width, minimumScale;
    int weight, design, lineLimit, truncation;
    bool tabular;
    bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& k) const {
        std::size_t h = std::hash<std::string>()(k.string);
        for (const std::string& candidate : k.shorter)
            h = h * 31 + std::hash<std::string>()(candidate);
        for (double d : {k.size, k.tracking, k.width, k.minimumScale})
            h = h * 31 + std::hash<double>()(d);
        return h * 31 + std::size_t(k.weight * 1000 + k.design * 100 + k.lineLimit * 10 + k.truncation) * 2 + k.tabular;
    }
};

LayoutKey layoutKey(const TextProps& text, const Font& font, std::optional<double> width) {
    return {text.string,          text.shorter,           font.size,
            font.trackingPoints,  width.value_or(-1),     text.minimumScale,
            int(font.weight),     int(font.design),       text.lineLimit.value_or(0),
            int(text.truncation), font.monospacedDigitsOn};
}

std::uint64_t layoutsMade = 0;

// The width a text's whole-line layout is kept under (no width proposed is): it holds for
// every width it fits.
constexpr double wholeWidth = -std::numeric_limits<double>::infinity();

// Where `measured` (laid out at `width`) shows the whole text on one line at full size, the
// width from which every wider one lays it out alike: only the advance is compared with the
// width on that road.
std::optional<double> wholeFrom(const Measured& measured, const TextProps& text, const Font& font,
                                std::optional<double> width) {
    if (measured.fontScale != 1 || measured.lines.texts.size() != 1 || text.string.empty())
        return std::nullopt;
    const QString string = QString::fromStdString(text.string);
    if (measured.lines.texts.front() != string || breaksOnItsOwn(string))
        return std::nullopt;
    const QFont qfont = qtFont(font);
    const double advance = oneLineAdvance(qfont, string, font.monospacedDigitsOn);
    if (width && advance > *width)
        return std::nullopt;
    return advance;
}

// Breaking lines is the costly part of text: measuring and every repaint share one result.
// A label is measured at the width its frame offers and drawn in the narrower frame it
// measured (on the painting thread): a text shown whole is kept once for every width it
// fits, not broken again at each.
const Measured& cachedLayout(const TextProps& text, const Font& font, std::optional<double> width) {
    static std::unordered_map<LayoutKey, Measured, LayoutKeyHash> cache;
    LayoutKey key = layoutKey(text, font, width);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    LayoutKey whole = layoutKey(text, font, wholeWidth);
    if (auto found = cache.find(whole); found != cache.end() && (!width || *width >= *found->second.wholeFrom))
        return found->second;
    if (cache.size() > 8192)
        cache.clear();
    ++layoutsMade;
    Measured measured = layoutText(text, font, width);
    measured.wholeFrom = wholeFrom(measured, text, font, width);
    if (measured.wholeFrom)
        return cache.insert_or_assign(std::move(whole), std::move(measured)).first->second;
    return cache.emplace(std::move(key), std::move(measured)).first->second;
}

} // namespace

std::uint64_t textLayoutsMade() { return layoutsMade; }

TextBox measureText(const TextProps& text, const Font& font, std::optional<double> width) {
    const Measured& measured = cachedLayout(text, font, width);
    TextBox box;
    box.size = {std::ceil(measured.lines.width), measured.lines.lineHeight * double(measured.lines.texts.size())};
    box.baseline = measured.lines.ascent;
    box.fontScale = measured.fontScale;
    return box;
}

// Shaping a line (the font's glyphs for its characters and where each goes) is most of
// what drawing it costs. A line drawn again in the same font on a device of the same
// resolution (a card's texts at every repaint, a label that moves with the pointer) is
// drawn from the shaping kept the first time. Per thread, as fonts are.
void drawTextLine(QPainter& painter, const QPointF& baseline, const QString& text) {
    struct Shaped {
        std::unique_ptr<QTextLayout> layout;
        double ascent = 0;
    };
    // By the font itself: its key as text was made anew for each line drawn.
    struct Key {
        QString text;
        QFont font;
        int dpi = 0;
        int direction = 0;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& key) const {
            return qHashMulti(0, key.text, key.font, key.dpi, key.direction);
        }
    };
    thread_local std::unordered_map<Key, Shaped, Hash> kept;
    QPaintDevice* device = painter.device();
    const Key key{text, painter.font(), device ? device->logicalDpiY() : 0, int(painter.layoutDirection())};
    auto found = kept.find(key);
    if (found == kept.end()) {
        // Enough for every line a few windows show; a long run of new texts starts afresh.
        if (kept.size() >= 1024)
            kept.clear();
        auto layout = std::make_unique<QTextLayout>(text, painter.font(), device);
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(painter.layoutDirection());
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        double ascent = 0;
        if (line.isValid()) {
            line.setLineWidth(1e6);
            ascent = line.ascent();
        }
        layout->endLayout();
        found = kept.emplace(key, Shaped{std::move(layout), ascent}).first;
    }
    found->second.layout->draw(&painter, QPointF(baseline.x(), baseline.y() - found->second.ascent));
}

void drawText(QPainter& painter, const TextProps& text, const Font& font, const Rect& frame, const QColor& color) {
    // Allow a hair of slack so that rounding never drops the last word to a new line.
    const Measured& measured = cachedLayout(text, font, frame.width() + 0.5);
    const QFont qfont = qtFont(font, measured.fontScale);
    painter.setFont(qfont);
    painter.setPen(color);
    const QFontMetricsF metrics(qfont, measuringDevice());
    double y = frame.minY() + measured.lines.ascent;
    for (std::size_t i = 0; i < measured.lines.texts.size(); ++i) {
        const QString& line = measured.lines.texts[i];
        if (y - measured.lines.ascent >= frame.maxY() + 0.5)
            break;
        const bool tabular = font.monospacedDigitsOn;
        double x = frame.minX();
        if (text.alignment != TextAlignment::leading) {
            const double lineWidth = measured.lines.advances[i];
            x += text.alignment == TextAlignment::center ? (frame.width() - lineWidth) / 2 : frame.width() - lineWidth;
        }
        if (!tabular) {
            drawTextLine(painter, QPointF(x, y), line);
        } else {
            const double cell = digitAdvance(metrics, qfont);
            forEachRun(
                line,
                [&](const QString& run) {
                    drawTextLine(painter, QPointF(x, y), run);
                    x += advanceOf(metrics, qfont, run);
                },
                [&](QChar digit) {
                    const QString one(digit);
                    drawTextLine(painter, QPointF(x + (cell - advanceOf(metrics, qfont, one)) / 2, y), one);
                    x += cell;
                });
        }
        y += measured.lines.lineHeight;
    }
}

} // namespace harbex::ui
