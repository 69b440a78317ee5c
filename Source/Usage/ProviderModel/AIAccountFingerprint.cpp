/*
 * Folds the bytes one at a time into a 64-bit hash and prints it; empty input yields the starting
 * value.
 */
#include "Usage/ProviderModel/AIAccountFingerprint.h"

#include <cstdint>
#include <cstdio>

namespace harbex::AIAccountFingerprint {

std::string make(std::string_view identifierOrToken) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : identifierOrToken) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    // Sixteen hex digits plus the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace harbex::AIAccountFingerprint
