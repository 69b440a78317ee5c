#include "UI/Qt/SymbolGlyphs.h"

#include "UI/Symbols.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace harbex::ui {

namespace {

// Outlines are taken at this em size and boolean-combined there, so that
// flattening curves stays finer than any size a view draws a symbol at.
constexpr double workingEm = 256;

const QRawFont& iconFont() {
    static const QRawFont font = [] {
        const std::string path = symbols::fontPath();
        return path.empty() ? QRawFont() : QRawFont(QString::fromStdString(path), workingEm);
    }();
    return font;
}

// The box a glyph is centred by: its advance across, the font's line down.
double lineHeight(const QRawFont& font) { return (font.ascent() + font.descent()) / workingEm; }

// A glyph's outline at the working size, from the line's top.
QPainterPath glyphPath(char32_t codepoint) {
    const QRawFont& font = iconFont();
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&codepoint, 1));
    if (glyphs.isEmpty() || glyphs.front() == 0)
        return {};
    QPainterPath path = font.pathForGlyph(glyphs.front());
    path.translate(0, font.ascent()); // from the baseline to the line's top
    return path;
}

QPainterPath grown(const QPainterPath& path, double offset) {
    QPainterPathStroker stroker;
    stroker.setWidth(2 * std::abs(offset));
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    const QPainterPath band = stroker.createStroke(path);
    return offset > 0 ? path.united(band) : path.subtracted(band);
}

QPainterPath outlineOf(const symbols::Glyph& glyph, Weight weight) {
    if (!iconFont().isValid())
        return {};
    QPainterPath path = glyphPath(glyph.codepoint);
    if (glyph.behind) {
        // The front glyph at the bottom right, the one behind smaller at the top
        // left, cut back where they meet so that the front stays readable.
        QTransform front;
        front.translate(workingEm * 0.2, workingEm * 0.14).scale(0.8, 0.8);
        path = front.map(path);
        QTransform back;
        back.translate(-workingEm * 0.04, -workingEm * 0.06).scale(0.66, 0.66);
        QPainterPath behind = back.map(glyphPath(glyph.behind)).subtracted(grown(path, workingEm * 0.05));
        path.addPath(behind);
    }
    if (const double offset = symbols::weightOffset(weight) * workingEm; offset != 0)
        path = grown(path, offset);
    QTransform toUnit;
    toUnit.scale(1 / workingEm, 1 / workingEm);
    return toUnit.map(path);
}

} // namespace

const QPainterPath& symbolOutline(std::string_view name, Weight weight) {
    static std::map<std::tuple<char32_t, char32_t, Weight>, QPainterPath> cache;
    const symbols::Glyph glyph = symbols::glyph(name).value_or(symbols::Glyph{symbols::fallback});
    const auto key = std::make_tuple(glyph.codepoint, glyph.behind, weight);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, outlineOf(glyph, weight)).first;
    return found->second;
}

bool drawSymbolGlyph(QPainter& p, const QRectF& frame, std::string_view name, double points, Weight weight,
                     const QColor& color) {
    const QRawFont& font = iconFont();
    if (!font.isValid())
        return false;
    const QPainterPath& outline = symbolOutline(name, weight);
    const double em = points * 1.2;
    const double advance = em; // the icon font's glyphs are all one em wide
    const double height = lineHeight(font) * em;
    const QPointF origin(frame.center().x() - advance / 2, frame.center().y() - height / 2);
    const auto glyph = symbols::glyph(name);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    if (glyph && glyph->mirrored) {
        p.translate(advance, 0);
        p.scale(-1, 1);
    }
    p.scale(em, em);
    p.fillPath(outline, color);
    p.restore();
    return true;
}

} // namespace harbex::ui
