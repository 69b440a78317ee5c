#pragma once

#include <cstdint>

namespace harbex {

// The cost of one request or of a sum of requests, in US dollars. Nothing is
// rounded here; rounding for display is the views' business.
struct ClaudeCost {
    double input = 0;
    double output = 0;
    double cacheWrite = 0; // both cache durations
    double cacheRead = 0;
    std::int64_t unpricedRequests = 0; // requests no price row covered; they add 0 above

    double total() const { return input + output + cacheWrite + cacheRead; }

    ClaudeCost& operator+=(const ClaudeCost& other);
    friend ClaudeCost operator+(ClaudeCost a, const ClaudeCost& b) { return a += b; }

    bool operator==(const ClaudeCost&) const = default;
};

} // namespace harbex
