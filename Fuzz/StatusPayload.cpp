// The JSON Claude Code hands the status-line command on every refresh.
// Invariants: percentages stay within 0…100 and finite, costs are finite, and
// reading is deterministic.

#include "FuzzSupport.h"
#include "Usage/History/ClaudeStatusPayload.h"

#include <cmath>

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto payload = ClaudeStatusPayload::parse(bytes);
    if (!payload)
        return 0;
    for (const auto& window : {payload->fiveHour, payload->weekly})
        if (window) {
            FUZZ_CHECK(std::isfinite(window->usedPercentage));
            FUZZ_CHECK(window->usedPercentage >= 0 && window->usedPercentage <= 100);
            FUZZ_CHECK(std::isfinite(window->resetsAt.secondsSince1970));
        }
    if (payload->sessionCost)
        FUZZ_CHECK(std::isfinite(*payload->sessionCost));
    FUZZ_CHECK(ClaudeStatusPayload::parse(bytes) == payload);
    return 0;
}
