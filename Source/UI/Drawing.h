#pragma once

// How a node is drawn beyond its content: shadows, blend modes, image filters,
// layering, masks and the rest of its decoration.

#include "Foundation/Geometry.h"
#include "UI/Paint.h"

#include <memory>
#include <optional>

namespace harbex::ui {

struct Node;

struct Shadow {
    Color color = Color::black.opacity(0.25);
    double radius = 8;
    double x = 0, y = 2;
};

enum class BlendMode {
    normal,
    multiply,
    screen,
    overlay,
    darken,
    lighten,
    colorDodge,
    colorBurn,
    difference,
    plusLighter,
    destinationOut
};

// Colour adjustments of a subtree's pixels, applied in this order.
struct ImageFilters {
    double brightness = 0;              // -1…1, added to every channel
    double saturation = 1;              // 0 is grey, 1 unchanged, above 1 more vivid
    double grayscale = 0;               // 0…1 of the way to grey
    std::optional<Color> colorMultiply; // a tint: channels multiplied by this colour
    std::optional<Color> alphaShade;    // the coverage alone, painted in this colour
    bool any() const { return brightness != 0 || saturation != 1 || grayscale != 0 || colorMultiply || alphaShade; }
};

struct Drawing {
    BlendMode blendMode = BlendMode::normal;
    ImageFilters filters;
    double zIndex = 0;                // among siblings, higher draws later (on top)
    std::shared_ptr<const Node> mask; // a filled shape over the frame: its alpha is the subtree's
    // Drawn from a picture of the subtree kept while it looks the same, wherever it moves.
    bool keepsPicture = false;
};

// The decoration of a node: drawn, never measured.
struct Decoration {
    double opacity = 1;
    double scale = 1;
    double scaleX = 1, scaleY = 1; // per axis, on top of `scale`
    Point scaleAnchor{0.5, 0.5};
    double rotationDegrees = 0;
    double blurRadius = 0;
    bool clips = false;
    std::shared_ptr<const Node> clipShape;
    std::optional<Shadow> shadow;
    std::optional<Paint> material;
};

} // namespace harbex::ui
