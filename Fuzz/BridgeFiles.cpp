// The files the status-line tool and the application share in the bridge
// folder, as a damaged disk or another program may leave them: the snapshot
// ("usage-snapshot.json"), the pending samples ("limit-samples.jsonl") and the
// bridge status. The input holds the three, split at "\n--\n".
// Invariants: whatever reads is stable after one write and read (the second
// round trip changes nothing); drained samples are those that decode, and the
// file is emptied only when they were taken.

#include "FuzzSupport.h"
#include "Usage/History/ClaudeBridgeStatus.h"
#include "Usage/History/ClaudeSnapshotStore.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace harbex;
using namespace harbex::fuzz;

namespace {

template <class T>
void checkStableRoundTrip(const T& value) {
    auto once = T::decode(value.json());
    FUZZ_CHECK_MSG(once.has_value(), value.json().dump());
    auto twice = T::decode(once->json());
    FUZZ_CHECK(twice.has_value() && once->json() == twice->json());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string home = freshFolder("home");
    ClaudePaths paths(home);
    std::filesystem::create_directories(paths.bridgeFolder());
    ::chmod(paths.bridgeFolder().c_str(), 0700);
    writeFile(paths.snapshot(), parts[0]);
    writeFile(paths.pendingSamples(), parts[1]);
    writeFile(paths.bridgeStatus(), parts[2]);

    ClaudeSnapshotStore store(paths, 1.0);
    if (auto file = store.read()) {
        checkStableRoundTrip(file->snapshot);
        if (file->lastSample)
            checkStableRoundTrip(*file->lastSample);
    }
    (void)ClaudeBridgeStatus::read(paths);

    std::vector<ClaudeLimitSample> drained;
    store.drainSamples([&](const std::vector<ClaudeLimitSample>& samples) {
        drained = samples;
        return false; // not taken: the file must stay as it was
    });
    FUZZ_CHECK(readFile(paths.pendingSamples()) == parts[1]);
    for (const auto& sample : drained)
        checkStableRoundTrip(sample);
    store.drainSamples([](const std::vector<ClaudeLimitSample>&) { return true; });
    int calls = 0;
    store.drainSamples([&](const std::vector<ClaudeLimitSample>&) { return ++calls > 0; });
    FUZZ_CHECK_MSG(calls == 0, "taken samples came back");
    return 0;
}
