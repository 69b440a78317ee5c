// The simulated world's description ("world.json"): the stand-in for the
// machine's apps, windows, permissions and accessories that the app reads at
// start. Invariants: loading never crashes, a refused file leaves the world
// as it was, and a loaded world answers its questions.

#include "FuzzSupport.h"
#include "Platform/SimulatedWorld.h"

using namespace harbex;
using namespace harbex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = freshFolder("world");
    const std::string file = folder + "/world.json";
    writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    SimulatedWorld world;
    const auto displaysBefore = world.displays().size();
    const auto versionBefore = world.systemVersion();
    if (world.load(file)) {
        (void)world.displays();
        (void)world.runningAtStart();
        (void)world.dockElements();
        (void)world.accessories();
    } else {
        FUZZ_CHECK(world.displays().size() == displaysBefore);
        FUZZ_CHECK(world.systemVersion() == versionBefore);
    }
    return 0;
}
