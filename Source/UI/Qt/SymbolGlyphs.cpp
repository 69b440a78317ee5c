#include "UI/Qt/SymbolGlyphs.h"

#include "UI/Symbols.h"

#include <QFile>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace harbex::ui {

namespace {

// Outlines are taken at this em size and boolean-combined there, so that
// flattening curves stays finer than any size a view draws a symbol at.
constexpr double workingEm = 256;

// The icon font's file, mapped once and kept mapped for the life of the process:
// only the tables and outlines that are drawn come into memory, where a copy
// read whole held all of it. A QRawFont belongs to the thread that made it: its
// glyphs live in that thread's FreeType data, which goes when the thread ends.
// Frames are painted on pool threads that come and go, so each use makes its
// own font from these bytes on the thread at hand.
const QByteArray& iconFontData() {
    static QFile* const file = new QFile(QString::fromStdString(symbols::fontPath())); // never closed
    static const QByteArray data = [] {
        if (file->fileName().isEmpty() || !file->open(QIODevice::ReadOnly))
            return QByteArray();
        if (const uchar* mapped = file->map(0, file->size()))
            return QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(file->size()));
        return file->readAll(); // a file system that cannot map
    }();
    return data;
}

QRawFont iconFont() { return iconFontData().isEmpty() ? QRawFont() : QRawFont(iconFontData(), workingEm); }

struct IconFontMetrics {
    bool valid = false;
    double lineHeight = 0; // the box a glyph is centred by: its advance across, the font's line down
};

const IconFontMetrics& iconFontMetrics() {
    static const IconFontMetrics metrics = [] {
        const QRawFont font = iconFont();
        if (!font.isValid())
            return IconFontMetrics{};
        return IconFontMetrics{true, (font.ascent() + font.descent()) / workingEm};
    }();
    return metrics;
}

// A glyph's outline at the working size, from the line's top.
QPainterPath glyphPath(const QRawFont& font, char32_t codepoint) {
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
    const QRawFont font = iconFont();
    if (!font.isValid())
        return {};
    QPainterPath path = glyphPath(font, glyph.codepoint);
    if (glyph.behind) {
        // The front glyph at the bottom right, the one behind smaller at the top
        // left, cut back where they meet so that the front stays readable.
        QTransform front;
        front.translate(workingEm * 0.2, workingEm * 0.14).scale(0.8, 0.8);
        path = front.map(path);
        QTransform back;
        back.translate(-workingEm * 0.04, -workingEm * 0.06).scale(0.66, 0.66);
        QPainterPath behind = back.map(glyphPath(font, glyph.behind)).subtracted(grown(path, workingEm * 0.05));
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
    // Asked for on the main thread and on the painting thread. Entries are never
    // removed, so a reference stays good after the lock is let go.
    static std::mutex lock;
    static std::map<std::tuple<char32_t, char32_t, Weight>, QPainterPath> cache;
    const symbols::Glyph glyph = symbols::glyph(name).value_or(symbols::Glyph{symbols::fallback});
    const auto key = std::make_tuple(glyph.codepoint, glyph.behind, weight);
    {
        std::lock_guard held(lock);
        if (auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    QPainterPath outline = outlineOf(glyph, weight);
    std::lock_guard held(lock);
    return cache.emplace(key, std::move(outline)).first->second;
}

bool drawSymbolGlyph(QPainter& p, const QRectF& frame, std::string_view name, double points, Weight weight,
                     const QColor& color) {
    const IconFontMetrics& font = iconFontMetrics();
    if (!font.valid)
        return false;
    const QPainterPath& outline = symbolOutline(name, weight);
    const double em = points * 1.2;
    const double advance = em; // the icon font's glyphs are all one em wide
    const double height = font.lineHeight * em;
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
