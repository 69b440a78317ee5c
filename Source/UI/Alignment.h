#pragma once

// Where views sit and how big they ask to be: alignments, axes, edges, frames
// and grid columns.

#include <limits>
#include <optional>

namespace harbex::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

enum class HAlign { leading, center, trailing };
enum class VAlign { top, center, bottom, firstTextBaseline };

// Where a child sits inside the space its parent gives it.
struct Alignment {
    HAlign horizontal = HAlign::center;
    VAlign vertical = VAlign::center;

    static const Alignment center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading,
        bottomTrailing, firstTextBaseline;
    bool operator==(const Alignment&) const = default;
};
inline constexpr Alignment Alignment::center{HAlign::center, VAlign::center};
inline constexpr Alignment Alignment::leading{HAlign::leading, VAlign::center};
inline constexpr Alignment Alignment::trailing{HAlign::trailing, VAlign::center};
inline constexpr Alignment Alignment::top{HAlign::center, VAlign::top};
inline constexpr Alignment Alignment::bottom{HAlign::center, VAlign::bottom};
inline constexpr Alignment Alignment::topLeading{HAlign::leading, VAlign::top};
inline constexpr Alignment Alignment::topTrailing{HAlign::trailing, VAlign::top};
inline constexpr Alignment Alignment::bottomLeading{HAlign::leading, VAlign::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HAlign::trailing, VAlign::bottom};
inline constexpr Alignment Alignment::firstTextBaseline{HAlign::center, VAlign::firstTextBaseline};

enum class Axis { horizontal, vertical };
enum class Edge { top, leading, bottom, trailing };

// The flexible frame: any field left out follows the child.
struct Frame {
    std::optional<double> width, height;
    std::optional<double> minWidth, idealWidth, maxWidth;
    std::optional<double> minHeight, idealHeight, maxHeight;
    Alignment alignment = Alignment::center;
};

// A width or height given as a fraction of what the parent proposes.
struct Fraction {
    double value = 1;
};

struct GridColumn {
    enum class Kind { fixed, flexible, adaptive } kind = Kind::flexible;
    double size = 0; // fixed: width; adaptive: minimum width
    double maximum = infinity;
    static GridColumn fixed(double w) { return {Kind::fixed, w, w}; }
    static GridColumn flexible(double min = 10, double max = infinity) { return {Kind::flexible, min, max}; }
    static GridColumn adaptive(double min, double max = infinity) { return {Kind::adaptive, min, max}; }
};

} // namespace harbex::ui
