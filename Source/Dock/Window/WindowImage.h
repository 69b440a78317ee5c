#pragma once

#include "UI/View.h"

#include <memory>

namespace harbex {

// A picture of a window as the previews and the overview show it: its size in
// pixels and the encoded picture the views draw. Shared and never changed, so
// that two lists holding the same picture compare equal by identity.
struct WindowImage {
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::shared_ptr<const ui::EncodedImage> encoded; // none when nothing could encode it
};

using WindowImageRef = std::shared_ptr<const WindowImage>;

} // namespace harbex
