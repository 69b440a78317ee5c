/*
 * Adds up costs field by field, including the count of unpriced requests, so sums keep their
 * breakdown.
 */
#include "Usage/History/ClaudeCost.h"

namespace harbex {

ClaudeCost& ClaudeCost::operator+=(const ClaudeCost& other) {
    input += other.input;
    output += other.output;
    cacheWrite += other.cacheWrite;
    cacheRead += other.cacheRead;
    unpricedRequests += other.unpricedRequests;
    return *this;
}

} // namespace harbex
