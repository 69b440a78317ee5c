/*
 * Works out where a field of drifting, pulsing specks stands at one moment, purely from the canvas
 * size and the time. Nothing is kept between calls: the generator restarts and the motion is
 * computed afresh from time zero, so frames can be asked for in any order.
 */
#include "App/Core/SpoilerSpecks.h"

#include <cmath>
#include <numbers>

namespace harbex::SpoilerSpecks {

namespace {

// Wraps a coordinate into [0, length).
double wrapped(double value, double length) {
    // fmod keeps the sign of the value: -3 in a length of 10 gives -3, which the next step lifts
    // to 7.
    double remainder = std::fmod(value, length);
    if (remainder < 0)
        remainder += length;
    return remainder;
}

} // namespace

double Generator::next() {
    // Unsigned overflow wraps modulo 2^64. The top 53 bits then fit a double exactly, so the
    // result stays below 1.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) * 0x1.0p-53;
}

std::vector<Speck> specks(double width, double height, double time) {
    std::vector<Speck> result;
    if (!(width > 0) || !(height > 0))
        return result;
    const auto count = static_cast<std::int64_t>(width * height / 5);
    if (count <= 0)
        return result;
    result.reserve(std::size_t(count));
    Generator random;
    constexpr double twoPi = 2 * std::numbers::pi;
    for (std::int64_t i = 0; i < count; ++i) {
        // Six draws per speck, in this order; one more or fewer would move every later speck.
        const double u1 = random.next(), u2 = random.next(), u3 = random.next();
        const double u4 = random.next(), u5 = random.next(), u6 = random.next();
        const double angle = twoPi * u3;
        const double speed = 2 + 4 * u4; // points per second
        Speck speck;
        speck.x = wrapped(width * u1 + time * std::cos(angle) * speed, width);
        speck.y = wrapped(height * u2 + time * std::sin(angle) * speed, height);
        speck.opacity = (std::sin(2.4 * time + twoPi * u5) * 0.5 + 0.5) * 0.65 + 0.35;
        speck.radius = 0.45 + 0.55 * u6;
        result.push_back(speck);
    }
    return result;
}

} // namespace harbex::SpoilerSpecks
