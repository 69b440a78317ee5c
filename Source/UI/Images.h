#pragma once

// Images and canvases: encoded images held undecoded, the canvas handle, and
// the image a node shows.

#include "UI/Font.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

// An encoded image (PNG, JPEG, SVG, an icon family…) held in memory. Models hold
// it without decoding it; the renderer decodes it once per object and keeps it.
struct EncodedImage {
    std::vector<unsigned char> bytes;
};

// What a canvas draws with. Only the renderer's side knows how to call it
// (UI/Qt/Canvas.h), so the view tree stays free of any drawing library.
class CanvasDrawer {
public:
    virtual ~CanvasDrawer() = default;
};

enum class ContentMode { fit, fill };

struct ImageProps {
    enum class Source { file, data, appIcon, symbol } source = Source::file;
    std::string name; // file path, app path or symbol name
    std::shared_ptr<const EncodedImage> data;
    bool resizable = false;
    double symbolPoints = 0; // 0: follow the font
    std::optional<Weight> symbolWeight;
    ContentMode contentMode = ContentMode::fit;
};

} // namespace harbex::ui
