// The radar service's list of frames (its weather-maps document) and the tile
// grid the map asks for. The first byte picks the reader; the rest is the
// document, or the view (centre, zoom and size) the map can be in.
// Invariants: a document that decodes gives the newest frame last and reads
// the same again; a tile address has no marker left; the covering tiles lie
// on the grid of one level no higher than the limit, each once, and together
// cover the view.

#include "Widgets/Weather/RadarTiles.h"

#include "FuzzSupport.h"
#include "Widgets/Weather/RadarCoordinator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

using namespace harbex;
using namespace harbex::weather;

namespace {

// A number in [low, high] from the next two bytes.
double scaled(std::string_view& bytes, double low, double high) {
    std::uint16_t raw = 0;
    const std::size_t n = std::min<std::size_t>(2, bytes.size());
    std::memcpy(&raw, bytes.data(), n);
    bytes.remove_prefix(n);
    return low + (high - low) * (raw / 65535.0);
}

void checkDocument(std::string_view body) {
    const auto maps = RadarCoordinator::decode(body);
    const auto again = RadarCoordinator::decode(body);
    FUZZ_CHECK(static_cast<bool>(maps) == static_cast<bool>(again));
    if (!maps || maps->past.empty())
        return;
    FUZZ_CHECK(maps->past == again->past && maps->host == again->host);
    const std::string pattern = maps->host + maps->past.back() + RadarCoordinator::tileSuffix;
    const std::string url = RadarTiles::url(pattern, {3, 4, 2});
    FUZZ_CHECK_MSG(url.find("{z}") == std::string::npos || maps->host.find("{z}") != std::string::npos ||
                       maps->past.back().find("{z}") != std::string::npos,
                   url);
}

void checkCovering(std::string_view bytes) {
    const Point centre{scaled(bytes, 0, 1), scaled(bytes, 0, 1)};
    const double zoom = scaled(bytes, 0, 20);
    const Size size{scaled(bytes, 1, 3000), scaled(bytes, 1, 3000)};
    const int maxLevel = static_cast<int>(scaled(bytes, 0, RadarCoordinator::maximumLevel));
    const auto tiles = RadarTiles::covering(centre, zoom, size, maxLevel);
    std::map<std::tuple<int, int, int>, Rect> seen;
    double area = 0;
    for (const auto& tile : tiles) {
        FUZZ_CHECK(tile.key.z >= 0 && tile.key.z <= maxLevel && tile.key.z <= std::floor(zoom));
        FUZZ_CHECK(tile.key.z == tiles.front().key.z);
        const int side = 1 << tile.key.z;
        FUZZ_CHECK(tile.key.x >= 0 && tile.key.x < side && tile.key.y >= 0 && tile.key.y < side);
        FUZZ_CHECK(std::isfinite(tile.frame.width()) && tile.frame.width() > 0);
        area += tile.frame.width() * tile.frame.height();
        // Columns wrap round the world: a tile shown twice is shown a whole
        // number of worlds to the side, in the same row.
        const auto [first, added] = seen.emplace(std::tuple{tile.key.z, tile.key.x, tile.key.y}, tile.frame);
        if (!added) {
            const double worlds = (tile.frame.minX() - first->second.minX()) / (side * tile.frame.width());
            FUZZ_CHECK(tile.frame.minY() == first->second.minY());
            FUZZ_CHECK_MSG(std::fabs(worlds - std::round(worlds)) < 1e-6 && std::round(worlds) != 0,
                           std::to_string(worlds));
        }
    }
    const double worldSide = RadarTiles::tileSide * std::pow(2.0, zoom);
    // Rows beyond the poles are left out, so only a view inside the world is covered whole.
    const double top = centre.y * worldSide - size.height / 2, bottom = centre.y * worldSide + size.height / 2;
    if (top >= 0 && bottom <= worldSide)
        FUZZ_CHECK(area >= size.width * size.height * 0.999);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        checkDocument(rest);
    else
        checkCovering(rest);
    return 0;
}
