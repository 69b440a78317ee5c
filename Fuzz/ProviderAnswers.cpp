// What the AI providers answer (usage, credits, shares, quotas) and their
// login files. The first byte picks the reader; the rest is the answer.
// Invariants: percentages are finite and within 0…100, lists said never to be
// empty are not, dates are finite, and reading is deterministic.

#include "FuzzSupport.h"
#include "Usage/ProviderModel/ProviderMappers.h"

#include <cmath>

using namespace harbex;

namespace {

void checkWindows(const std::optional<std::vector<ProviderWindow>>& windows, bool neverEmpty) {
    if (!windows)
        return;
    FUZZ_CHECK(!neverEmpty || !windows->empty());
    for (const auto& window : *windows) {
        FUZZ_CHECK(std::isfinite(window.usedPercent) && window.usedPercent >= 0 && window.usedPercent <= 100);
        if (window.resetsAt)
            FUZZ_CHECK(std::isfinite(window.resetsAt->secondsSince1970));
        if (window.seconds)
            FUZZ_CHECK(std::isfinite(*window.seconds));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Date now(1797811200);
    switch (data[0] % 9) {
    case 0: (void)ProviderMappers::claudeCredential(bytes); break;
    case 1: checkWindows(ProviderMappers::claudeWindows(bytes), false); break;
    case 2:
        if (auto credits = ProviderMappers::claudeCredits(bytes))
            if (auto fraction = credits->fraction())
                FUZZ_CHECK(std::isfinite(*fraction));
        break;
    case 3:
        if (auto shares = ProviderMappers::claudeWeeklyShares(bytes)) {
            FUZZ_CHECK(!shares->empty());
            for (const auto& share : *shares)
                FUZZ_CHECK(std::isfinite(share.percent));
        }
        break;
    case 4: (void)ProviderMappers::codexCredential(bytes); break;
    case 5:
        if (auto expiry = ProviderMappers::jwtExpiry(bytes))
            FUZZ_CHECK(std::isfinite(expiry->secondsSince1970));
        break;
    case 6:
        if (auto snapshot = ProviderMappers::codexSnapshot(bytes, std::string("anna@example.org"), now))
            checkWindows(snapshot->windows, false);
        break;
    case 7: checkWindows(ProviderMappers::antigravityQuota(bytes, now), true); break;
    case 8: (void)ProviderMappers::antigravityPlan(bytes); break;
    }
    return 0;
}
