#pragma once

#include "Widgets/Clipboard/ClipboardBoard.h"

#include <optional>

namespace harbex {

// The size, in points, of a PNG or TIFF image, read from its header; none when
// the data is not a well-formed image of that type.
struct ClipImageSize {
    double width = 0;
    double height = 0;
};

std::optional<ClipImageSize> decodeClipImage(const std::string& type, const Bytes& data);

} // namespace harbex
