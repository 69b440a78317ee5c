/*
 * Turns picture files into small PNG thumbnails on a worker queue and draws them in a rounded
 * frame. FileThumbnailMaker hands each request to its serial queue, where the file is opened,
 * decoded near the wanted size and encoded again. FileThumbnailView shows a thumbnail's image when
 * it has one and the type symbol otherwise.
 */
#include "Widgets/Thumbnails/Views/FileThumbnailMaker.h"

#include "Foundation/SerialQueue.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace harbex {

FileThumbnailMaker::FileThumbnailMaker() : queue(std::make_unique<SerialQueue>("Harbex.fileThumbnails")) {}

FileThumbnailMaker::~FileThumbnailMaker() = default;

// `done` is called once per request, from the queue and not from the caller's thread, and gets
// null when the file can't be read or decoded.
void FileThumbnailMaker::make(const std::string& path, int pixelSide,
                              std::function<void(std::shared_ptr<const ui::EncodedImage>)> done) {
    queue->async([path, pixelSide, done = std::move(done)] {
        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(true);
        if (!reader.canRead()) {
            done(nullptr);
            return;
        }
        // Read at a reduced size where the format allows it: a large photo never decodes whole.
        const QSize full = reader.size();
        // The shorter side lands on pixelSide: 4000 × 3000 at 256 is read as 341 × 256. The box is
        // square, so turning the photo by its stored orientation keeps that true.
        if (full.isValid() && (full.width() > pixelSide || full.height() > pixelSide))
            reader.setScaledSize(full.scaled(pixelSide, pixelSide, Qt::KeepAspectRatioByExpanding));
        QImage image = reader.read();
        if (image.isNull()) {
            done(nullptr);
            return;
        }
        // Catches pictures whose size the reader couldn't tell before decoding, so no scaled size
        // was set above.
        if (image.width() > pixelSide && image.height() > pixelSide)
            image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto encoded = std::make_shared<ui::EncodedImage>();
        encoded->bytes.assign(bytes.begin(), bytes.end());
        done(std::move(encoded));
    });
}

ui::View FileThumbnailView(const FileThumbnail& thumbnail, double side, std::optional<double> width,
                           std::optional<double> cornerRadius) {
    using namespace ui;
    // A side of 100 gives a radius of 16.
    const double radius = cornerRadius.value_or(0.16 * side);
    const double w = width.value_or(side);
    View picture =
        thumbnail.image
            ? Image(thumbnail.image).resizable().scaledToFill()
            : ZStack({Rectangle().fill(Paint(Style::primary).opacity(0.06)),
                      Symbol(thumbnail.typeSymbol).font(Font::system(side * 0.42)).foregroundStyle(Style::secondary)});
    return picture.frame(w, side)
        .clipShape(RoundedRectangle(radius, CornerStyle::continuous))
        .overlay(
            RoundedRectangle(radius, CornerStyle::continuous).strokeBorder(Paint(Style::primary).opacity(0.12), 0.5));
}

} // namespace harbex
