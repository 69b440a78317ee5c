/*
 * Does the arithmetic of the tile map, with plain functions that share no state. Places are
 * projected to points of a world whose size doubles with each zoom level, or to a unit world that
 * doesn't depend on the zoom. From a centre in that unit world, `covering` works out which tiles a
 * view needs and where they go, and `url` turns a tile's key into its address.
 */
#include "Widgets/Weather/RadarTiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace harbex::weather::RadarTiles {

namespace {

constexpr double maximumLatitude = 85.05112878; // where the square Mercator world ends

void replace(std::string& text, const std::string& marker, const std::string& value) {
    // The search goes on behind the inserted value, so the text just put in is never scanned
    // again.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

} // namespace

std::string TileKey::text() const { return std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y); }

Point worldPoint(double latitude, double longitude, double zoom) {
    const double side = tileSide * std::pow(2.0, zoom);
    // The projection runs to infinity at the poles; the clamp keeps y between 0 and the side.
    const double lat = std::clamp(latitude, -maximumLatitude, maximumLatitude) * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360 * side;
    // At the equator the logarithm is 0 and y is half the side; at the northern limit it is π and
    // y is 0.
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * side;
    return {x, y};
}

double zoomFor(double metres, double latitude, double points) {
    // Written as a negation so that NaN is caught too.
    if (!(metres > 0) || !(points > 0))
        return 0;
    const double lat = std::clamp(latitude, -maximumLatitude, maximumLatitude) * std::numbers::pi / 180;
    // At level 0 one point covers circumference × cos(latitude) / 256 metres.
    return std::log2(earthCircumference * std::cos(lat) * points / (tileSide * metres));
}

std::string url(const std::string& pattern, TileKey key) {
    std::string result = pattern;
    replace(result, "{z}", std::to_string(key.z));
    replace(result, "{x}", std::to_string(key.x));
    replace(result, "{y}", std::to_string(key.y));
    return result;
}

Point unitPoint(double latitude, double longitude) {
    const Point p = worldPoint(latitude, longitude, 0);
    return {p.x / tileSide, p.y / tileSide};
}

std::vector<PlacedTile> covering(Point unitCentre, double zoom, Size size, int maxLevel) {
    std::vector<PlacedTile> tiles;
    // The limit of 30 also keeps `1 << level` below within an int.
    if (!std::isfinite(zoom) || !std::isfinite(unitCentre.x) || !std::isfinite(unitCentre.y) || size.width <= 0 ||
        size.height <= 0 || zoom > 30)
        return tiles;
    // At zoom 8.5 with maxLevel 7 the level is 7 and the scale 2^1.5, so a tile is drawn about 724
    // points wide.
    const int level = std::clamp(int(std::floor(zoom)), 0, std::max(0, maxLevel));
    const double scale = std::pow(2.0, zoom - level);
    const double side = tileSide * scale; // a tile of `level` in points at `zoom`
    const double world = tileSide * std::pow(2.0, zoom);
    const Point centre{unitCentre.x * world, unitCentre.y * world};
    const double left = centre.x - size.width / 2, top = centre.y - size.height / 2;
    const int count = 1 << level;
    // floor rather than a plain cast: with left at -100 and tiles of 256 the first column is -1,
    // where a cast would give 0 and leave a gap.
    const int firstColumn = int(std::floor(left / side)), lastColumn = int(std::floor((left + size.width) / side));
    const int firstRow = std::max(0, int(std::floor(top / side)));
    const int lastRow = std::min(count - 1, int(std::floor((top + size.height) / side)));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // With 4 columns, column -1 becomes 3. The frame keeps the unwrapped column, so the
            // tile still lands left of the edge.
            const int x = ((column % count) + count) % count;
            tiles.push_back({{level, x, row}, Rect(column * side - left, row * side - top, side, side)});
        }
    }
    return tiles;
}

} // namespace harbex::weather::RadarTiles
