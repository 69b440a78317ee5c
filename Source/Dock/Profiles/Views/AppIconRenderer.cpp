/*
 * Builds the 512-pixel PNG of a customized app icon and imports pictures for customization
 * records. Pixels pass through three forms: encoded bytes, the filters' `RGBAImage`, and `QImage`,
 * which does the decoding, scaling and painting. `render` chooses a base image, scales it, filters
 * it and encodes it; `apply` first looks up the record by app path. A picture that doesn't load
 * gives way to the app's icon. No image is kept between calls, and `install` hands `render` to
 * `AppIconCustomizations`.
 */
#include "Dock/Profiles/Views/AppIconRenderer.h"

#include "Foundation/FileSystem.h"
#include "Foundation/UUID.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace harbex::AppIconRenderer {

namespace {

// Copied row by row because `QImage` sets its own line length in bytes; both sides hold four bytes
// a pixel, so the rows themselves need no conversion.
QImage toQImage(const RGBAImage& image) {
    QImage result(image.width, image.height, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(result.scanLine(y), image.at(0, y), std::size_t(image.width) * 4);
    return result;
}

// Converts first, since a decoded image may be indexed, premultiplied or without alpha, while the
// row copy needs exactly four bytes a pixel.
RGBAImage fromQImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    RGBAImage result(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(result.at(0, y), image.constScanLine(y), std::size_t(image.width()) * 4);
    return result;
}

// Drawn into a square of `pixels`, stretched, with smooth scaling.
QImage squared(const QImage& image, int pixels) {
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` holds uninitialized memory, so without this the transparent parts of the
    // image would be blended over stray pixels.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(0, 0, pixels, pixels), image);
    painter.end();
    return canvas;
}

} // namespace

std::optional<RGBAImage> decode(const ui::EncodedImage& image) {
    QImage decoded;
    if (!decoded.loadFromData(image.bytes.data(), static_cast<int>(image.bytes.size())))
        return std::nullopt;
    return fromQImage(decoded);
}

std::optional<RGBAImage> decodeFile(const std::string& path) {
    QImage decoded;
    if (!decoded.load(QString::fromStdString(path)))
        return std::nullopt;
    return fromQImage(decoded);
}

std::shared_ptr<const ui::EncodedImage> encode(const RGBAImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!toQImage(image).save(&buffer, "PNG"))
        return nullptr;
    auto result = std::make_shared<ui::EncodedImage>();
    result->bytes.assign(bytes.begin(), bytes.end());
    return result;
}

RGBAImage scaled(const RGBAImage& image, int pixels) { return fromQImage(squared(toQImage(image), pixels)); }

RGBAImage shaped(const RGBAImage& picture) {
    constexpr double side = 1024;
    const int pixels = static_cast<int>(side);
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With a side of 1024 the inset is 100, which leaves a square of 824 and a corner radius of
    // 185. The margin also gives the shadow room: it reaches about 31 points below the square
    // (20.48 of blur plus 10.24 of drop).
    const double inset = side * 100 / 1024;
    const QRectF square(inset, inset, side - 2 * inset, side - 2 * inset);
    const double radius = square.width() * 185 / 824;
    QPainterPath shape;
    shape.addRoundedRect(square, radius, radius);

    // The shadow: black at 30 %, blurred by about 2 % of the side and dropped
    // by 1 % (downwards on screen). Qt has no blur on a painter, so a few
    // widening, fading rings stand in for it.
    const double blur = side * 0.02;
    const QPointF drop(0, side * 0.01);
    constexpr int rings = 6;
    painter.setPen(Qt::NoPen);
    // Goes from the widest ring (20.48 points out) to the narrowest (about 3.4). Each is a filled
    // shape at 5 % black, so the layers add up towards the square and thin out at the edge.
    for (int i = rings; i >= 1; --i) {
        const double grow = blur * i / rings;
        QPainterPath ring;
        ring.addRoundedRect(square.adjusted(-grow, -grow, grow, grow).translated(drop), radius + grow, radius + grow);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.3 / rings)));
        painter.drawPath(ring);
    }
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3f));
    painter.drawPath(shape.translated(drop));

    // Set only after the shadow is painted: a clip to the shape any earlier would cut away the
    // part of the shadow that shows around it.
    painter.setClipPath(shape);
    const double w = std::max(picture.width, 1), h = std::max(picture.height, 1);
    // The larger factor fills the square and lets the longer side overflow into the clip. A 2048 ×
    // 1024 picture gets 824 / 1024, is drawn 1648 × 824, and loses 412 points at the left and at
    // the right.
    const double factor = std::max(square.width() / w, square.height() / h);
    const QSizeF drawn(picture.width * factor, picture.height * factor);
    painter.drawImage(QRectF(square.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                      toQImage(picture));
    painter.end();
    return fromQImage(canvas);
}

std::shared_ptr<const ui::EncodedImage> render(const std::shared_ptr<const ui::EncodedImage>& icon,
                                               const AppIconCustomization& customization) {
    std::optional<RGBAImage> base;
    if (customization.picture) {
        // Only a bare picture name in the pictures folder is read.
        if (auto file = AppIconCustomizations::picturePath(*customization.picture)) {
            if (auto picture = decodeFile(*file))
                base = customization.shapesPicture ? shaped(*picture) : *picture;
        }
    }
    // Reached with no base when no picture is set, its name is refused or its file doesn't decode.
    // If the icon doesn't decode either, it is returned untouched, which may be null.
    if (!base && icon)
        base = decode(*icon);
    if (!base)
        return icon;
    // Scaled before filtering, so the filters work on 512 × 512 pixels whatever the size of the
    // source.
    const RGBAImage flat = scaled(*base, renderPixels);
    if (!IconFilters::changesColors(customization))
        return encode(flat);
    return encode(IconFilters::apply(flat, customization));
}

std::shared_ptr<const ui::EncodedImage> apply(const std::shared_ptr<const ui::EncodedImage>& icon,
                                              const std::string& path) {
    const AppIconCustomization customization = AppIconCustomizations::shared().customization(path);
    // Returning the same pointer spares an uncustomized icon a decode and a second encode.
    if (customization == AppIconCustomization{})
        return icon;
    return render(icon, customization);
}

void install() { AppIconCustomizations::setRenderer(render); }

std::optional<std::string> importPicture(const std::string& path) {
    QImage source;
    if (!source.load(QString::fromStdString(path)))
        return std::nullopt;
    const QImage square = squared(source, picturePixels).convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG"))
        return std::nullopt;
    const std::string folder = AppIconCustomizations::picturesFolder();
    (void)FileSystem::createDirectories(folder);
    // A fresh name for each import keeps earlier pictures intact. Only the name is returned,
    // because `render` resolves it against the pictures folder.
    const std::string name = UUID::random().uuidString() + ".png";
    if (!FileSystem::writeAtomically(folder + "/" + name, std::string(bytes.constData(), std::size_t(bytes.size())),
                                     0644))
        return std::nullopt;
    return name;
}

} // namespace harbex::AppIconRenderer
