#pragma once

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"

#include <functional>
#include <vector>

namespace harbex {

// The confetti that What's New lets fall for certain version numbers: the
// pieces, made once, and where each one is at a moment of the fall.
namespace Confetti {

inline constexpr double duration = 3.2; // seconds
inline constexpr int pieceCount = 70;

struct Piece {
    double x = 0;     // horizontal position, a fraction of the width
    double delay = 0; // seconds
    double speed = 1; // factor
    double sway = 0;  // points
    double spin = 0;  // radians per second
    double size = 0;  // points
    Color color;
};

// A uniform number in the closed range [low, high].
using RandomSource = std::function<double(double low, double high)>;
// The system's random source.
RandomSource systemRandom();

std::vector<Piece> makePieces(int count = pieceCount, const RandomSource& random = systemRandom());

// One piece as drawn at a moment: a rectangle `size` wide and `size`/2 high
// whose top-left corner is (−size/2, −size/4) around `origin`, turned by
// `rotation` radians.
struct Drawn {
    Point origin;
    double rotation = 0; // radians
    double opacity = 1;
    double size = 0;
    Color color;
};

// The pieces in a canvas of `size`, `elapsed` seconds after the burst appeared;
// pieces still waiting or already gone are left out.
std::vector<Drawn> frame(const std::vector<Piece>& pieces, double elapsed, Size size, double burstDuration = duration);
// The burst stops asking for frames a second after its duration.
bool isFinished(double elapsed, double burstDuration = duration);

} // namespace Confetti

} // namespace harbex
