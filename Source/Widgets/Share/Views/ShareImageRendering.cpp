/*
 * Draws a view off screen into PNG bytes and measures such bytes by reading them back through Qt,
 * answering nothing when either step fails.
 */
#include "Widgets/Share/Views/ShareImageRendering.h"

#include "UI/Qt/Snapshot.h"

#include <QImage>

namespace harbex::ShareImageRendering {

std::optional<ShareImage::Bytes> png(const ui::View& view, Size size, double scale) {
    if (size.width < 1 || size.height < 1)
        return std::nullopt;
    auto bytes = ui::renderToPng(view, size, scale);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return ShareImage::Bytes(bytes->begin(), bytes->end());
}

std::optional<ShareImage::DecodedSize> decode(const ShareImage::Bytes& bytes) {
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size())) || image.isNull())
        return std::nullopt;
    const Size pixels{static_cast<double>(image.width()), static_cast<double>(image.height())};
    // The first size is pixels divided by this ratio: 1800 pixels at ratio 3 give 600. A ratio of
    // zero or less counts as 1, keeping the division defined.
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    return ShareImage::DecodedSize{{pixels.width / ratio, pixels.height / ratio}, pixels};
}

} // namespace harbex::ShareImageRendering
