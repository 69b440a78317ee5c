#pragma once

#include <cstdint>
#include <vector>

namespace harbex {

// The moving specks that cover a hidden version in the up-to-date panel. Every
// frame starts the same pseudo-random sequence, so the specks stand in the
// same places for the same size and only time moves them.
namespace SpoilerSpecks {

struct Speck {
    double x = 0, y = 0; // centre, in the canvas's points
    double radius = 0;
    double opacity = 1;
};

inline constexpr std::uint64_t seed = 24301;

// A 64-bit linear congruential generator yielding numbers in [0, 1).
class Generator {
public:
    explicit Generator(std::uint64_t state = seed) : state(state) {}
    double next();

private:
    std::uint64_t state;
};

// One speck per 5 square points of a canvas `width` × `height`, at `time`
// seconds (0 when the ink stands still).
std::vector<Speck> specks(double width, double height, double time);

} // namespace SpoilerSpecks

} // namespace harbex
