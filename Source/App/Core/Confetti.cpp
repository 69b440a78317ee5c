/*
 * Computes falling confetti as plain data, with no clock or drawing of its own. Each piece gets
 * its random traits once; a frame is then worked out from those traits and the elapsed time alone,
 * so frames can be skipped or repeated and nothing is kept between them.
 */
#include "App/Core/Confetti.h"

#include <array>
#include <cmath>
#include <random>

namespace harbex::Confetti {

namespace {

const std::array<Color, 6>& palette() {
    static const std::array<Color, 6> colors{
        Color(0.94, 0.35, 0.62), Color(1.0, 0.62, 0.8), Color::yellow, Color::cyan, Color::purple, Color::orange,
    };
    return colors;
}

} // namespace

RandomSource systemRandom() {
    return [](double low, double high) {
        static std::mt19937_64 engine{std::random_device{}()};
        // The next value after `high` makes the range closed.
        std::uniform_real_distribution<double> distribution(low, std::nextafter(high, high + 1));
        return distribution(engine);
    };
}

// Draws six numbers per piece in a fixed order, which a scripted source has to follow: x, delay,
// speed, sway, spin, size. Colours cycle instead, so piece 6 looks like piece 0. A negative count
// gives no pieces.
std::vector<Piece> makePieces(int count, const RandomSource& random) {
    std::vector<Piece> pieces;
    pieces.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Piece piece;
        piece.x = random(0, 1);
        piece.delay = random(0, 0.7);
        piece.speed = random(0.55, 1.0);
        piece.sway = random(8, 28);
        piece.spin = random(2, 7);
        piece.size = random(6, 11);
        piece.color = palette()[std::size_t(i) % palette().size()];
        pieces.push_back(piece);
    }
    return pieces;
}

std::vector<Drawn> frame(const std::vector<Piece>& pieces, double elapsed, Size size, double burstDuration) {
    std::vector<Drawn> drawn;
    for (const Piece& piece : pieces) {
        const double t = elapsed - piece.delay;
        if (t <= 0)
            continue;
        // At 3.2 seconds the divisor is 2.6, so a piece of speed 1 is half-way 1.3 seconds after
        // its delay. burstDuration has to stay above 0.6.
        const double progress = t * piece.speed / (burstDuration - 0.6);
        if (progress >= 1)
            continue;
        Drawn one;
        one.opacity = progress <= 0.8 ? 1 : (1 - progress) / 0.2;
        // The height runs from 20 points above the canvas to 20 below it, so pieces enter and
        // leave out of sight.
        one.origin = {size.width * piece.x + piece.sway * std::sin(9 * piece.x + 3 * t),
                      (size.height + 40) * progress - 20};
        one.rotation = t * piece.spin;
        one.size = piece.size;
        one.color = piece.color;
        drawn.push_back(one);
    }
    return drawn;
}

bool isFinished(double elapsed, double burstDuration) { return elapsed > burstDuration + 1; }

} // namespace harbex::Confetti
