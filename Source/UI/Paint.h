#pragma once

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace harbex::ui {

// Colours that depend on where they are drawn: the label hierarchy and the accent.
enum class Style { primary, secondary, tertiary, quaternary, accent, separator, windowBackground };

enum class ColorScheme { light, dark };

struct GradientStop {
    Color color;
    double location = 0; // 0…1 along the gradient
};

// A linear gradient between two unit points of the shape's bounds.
struct LinearGradient {
    std::vector<GradientStop> stops;
    Point start{0.5, 0};
    Point end{0.5, 1};
};

// A radial gradient from `center` (unit point of the bounds) out to `endRadius`, in
// fractions of the shorter side.
struct RadialGradient {
    std::vector<GradientStop> stops;
    Point center{0.5, 0.5};
    double startRadius = 0;
    double endRadius = 0.5;
};

// An angular (conic) gradient around `center`, starting at `startDegrees` (0 is 3 o'clock) and
// running clockwise once around.
struct AngularGradient {
    std::vector<GradientStop> stops;
    Point center{0.5, 0.5};
    double startDegrees = 0;
};

// What fills a shape or colours text: a colour, a semantic style, or a gradient.
class Paint {
public:
    Paint() = default;
    Paint(Color color) : color_(color) {}
    Paint(Style style) : style_(style) {}
    Paint(LinearGradient gradient) : gradient_(std::move(gradient)) {}
    Paint(RadialGradient gradient) : radial_(std::move(gradient)) {}
    Paint(AngularGradient gradient) : angular_(std::move(gradient)) {}

    Paint opacity(double factor) const {
        Paint p = *this;
        p.opacity_ *= factor;
        return p;
    }

    // The concrete colour in a colour scheme (the gradient's first stop for a gradient).
    Color resolved(ColorScheme scheme) const;
    const std::optional<LinearGradient>& gradient() const { return gradient_; }
    const std::optional<RadialGradient>& radial() const { return radial_; }
    const std::optional<AngularGradient>& angular() const { return angular_; }
    // The stops of whichever gradient this is (none for a colour or style).
    const std::vector<GradientStop>* stops() const;
    double opacityFactor() const { return opacity_; }
    bool isClear() const { return !style_ && !stops() && color_.alpha * opacity_ <= 0; }

private:
    Color color_ = Color::clear;
    std::optional<Style> style_;
    std::optional<LinearGradient> gradient_;
    std::optional<RadialGradient> radial_;
    std::optional<AngularGradient> angular_;
    double opacity_ = 1;
};

} // namespace harbex::ui
