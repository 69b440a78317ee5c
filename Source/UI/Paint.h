#pragma once

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"

#include <cstdint>
#include <memory>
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
// Every laid-out node carries the foreground it inherits, and a view's node holds
// several paints: a gradient, which few paints are, is shared rather than held, so
// that a paint stays a few words to copy.
class Paint {
public:
    Paint() = default;
    Paint(Color color) : color_(color) {}
    Paint(Style style) : style_(style) {}
    Paint(LinearGradient gradient) : gradients_(std::make_shared<const Gradients>(Gradients{std::move(gradient)})) {}
    Paint(RadialGradient gradient)
        : gradients_(std::make_shared<const Gradients>(Gradients{std::nullopt, std::move(gradient)})) {}
    Paint(AngularGradient gradient)
        : gradients_(std::make_shared<const Gradients>(Gradients{std::nullopt, std::nullopt, std::move(gradient)})) {}

    Paint opacity(double factor) const {
        Paint p = *this;
        p.opacity_ *= factor;
        return p;
    }

    // The concrete colour in a colour scheme (the gradient's first stop for a gradient).
    Color resolved(ColorScheme scheme) const;
    const std::optional<LinearGradient>& gradient() const { return (gradients_ ? *gradients_ : none()).linear; }
    const std::optional<RadialGradient>& radial() const { return (gradients_ ? *gradients_ : none()).radial; }
    const std::optional<AngularGradient>& angular() const { return (gradients_ ? *gradients_ : none()).angular; }
    // The stops of whichever gradient this is (none for a colour or style).
    const std::vector<GradientStop>* stops() const;
    double opacityFactor() const { return opacity_; }
    bool isClear() const { return !style_ && !stops() && color_.alpha * opacity_ <= 0; }
    // Made the same way: the same colour or style, the very same gradients and opacity. Such
    // paints draw alike without resolving them.
    bool isIdentical(const Paint& other) const {
        return color_ == other.color_ && style_ == other.style_ && gradients_ == other.gradients_ &&
               opacity_ == other.opacity_;
    }

private:
    struct Gradients {
        std::optional<LinearGradient> linear;
        std::optional<RadialGradient> radial;
        std::optional<AngularGradient> angular;
    };
    static const Gradients& none();

    Color color_ = Color::clear;
    std::optional<Style> style_;
    std::shared_ptr<const Gradients> gradients_; // none: a colour or a style
    double opacity_ = 1;
};

} // namespace harbex::ui
