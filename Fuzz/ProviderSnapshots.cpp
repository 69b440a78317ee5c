// "provider-cache.json": the list of the AI providers' last snapshots that
// the application keeps between runs, as a damaged disk or another program
// may leave it.
// Invariants: a list that reads writes a list that reads back equal, with
// the same pools and windows; the windows of a pool are windows of the
// snapshot; staleness follows the fetch time.

#include "FuzzSupport.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include <algorithm>
#include <cmath>

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto snapshots = ProviderSnapshot::decodeList(text);
    if (!snapshots)
        return 0;
    const std::string written = ProviderSnapshot::encodeList(*snapshots);
    const auto back = ProviderSnapshot::decodeList(written);
    FUZZ_CHECK_MSG(back, written);
    FUZZ_CHECK_MSG(*back == *snapshots, written);
    for (const auto& snapshot : *snapshots) {
        std::size_t inPools = 0;
        for (const auto& pool : snapshot.pools()) {
            for (const auto& window : snapshot.windowsInPool(pool)) {
                FUZZ_CHECK(std::find(snapshot.windows.begin(), snapshot.windows.end(), window) !=
                           snapshot.windows.end());
                ++inPools;
            }
        }
        FUZZ_CHECK(inPools <= snapshot.windows.size());
        (void)snapshot.session();
        (void)snapshot.weekly();
        (void)snapshot.modelWindows();
        if (std::isfinite(snapshot.fetchedAt.secondsSince1970) &&
            std::fabs(snapshot.fetchedAt.secondsSince1970) < 1e15) {
            FUZZ_CHECK(!snapshot.isStale(snapshot.fetchedAt));
            FUZZ_CHECK(snapshot.isStale(Date(snapshot.fetchedAt.secondsSince1970 + ProviderSnapshot::staleAfter + 1)));
        }
    }
    return 0;
}
