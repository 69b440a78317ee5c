#pragma once

#include "Foundation/Geometry.h"

#include <string>
#include <vector>

namespace harbex::weather {

// The square tile grid of a web map: at level z the world is 2^z × 2^z tiles
// of 256 points, in the spherical Mercator projection, x growing east from
// 180° W and y growing south from about 85° N.
namespace RadarTiles {

inline constexpr double tileSide = 256;                    // points at the tile's own level
inline constexpr double earthCircumference = 40075016.686; // metres at the equator

struct TileKey {
    int z = 0, x = 0, y = 0;
    bool operator==(const TileKey&) const = default;
    std::string text() const; // "z/x/y"
};

// A place in points of the whole world at `zoom` (which may be fractional).
Point worldPoint(double latitude, double longitude, double zoom);
// The zoom at which `metres` across, at `latitude`, take `points`.
double zoomFor(double metres, double latitude, double points);
// `pattern` with its "{z}", "{x}" and "{y}" markers replaced.
std::string url(const std::string& pattern, TileKey key);

struct PlacedTile {
    TileKey key;
    Rect frame; // in the view's points, its top-left at the view's top-left
};
// The tiles that cover a view of `size` centred on `centre` (a world point at
// zoom 0 divided by the tile side: 0…1 each way) at `zoom`, taken
// from level min(floor(zoom), maxLevel) and scaled up to the zoom. Columns wrap
// round the world; rows beyond the poles are left out.
std::vector<PlacedTile> covering(Point centre, double zoom, Size size, int maxLevel);
// A place as a point of the unit world (0…1 each way).
Point unitPoint(double latitude, double longitude);

} // namespace RadarTiles

} // namespace harbex::weather
