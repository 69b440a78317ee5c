#pragma once

#include "UI/View.h"
#include "Widgets/Share/ShareImage.h"

#include <optional>

namespace harbex::ShareImageRendering {

// A card drawn off screen at `scale` (the cards use 3) as PNG bytes; nothing
// when it cannot be drawn.
std::optional<ShareImage::Bytes> png(const ui::View& view, Size size, double scale);

// What Qt's image readers make of the bytes: the checks of a drawn picture.
std::optional<ShareImage::DecodedSize> decode(const ShareImage::Bytes& bytes);

} // namespace harbex::ShareImageRendering
