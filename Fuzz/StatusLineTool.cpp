// The whole input path of harbex-statusline: the payload is read, its limits
// recorded in the bridge folder, the run noted, and the user's previous status
// line (here `cat`) run with the input. Invariants: the chained command gets
// the input byte for byte and its output is what is printed; whatever was
// recorded reads back as a snapshot file.

#include "FuzzSupport.h"
#include "StatusLineBridge.h"
#include "Usage/History/ClaudeSnapshotStore.h"

#include <sys/stat.h>

using namespace harbex;
using namespace harbex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string home = freshFolder("home");
    ClaudePaths paths(home);
    std::filesystem::create_directories(paths.bridgeFolder());
    ::chmod(paths.bridgeFolder().c_str(), 0700);
    writeFile(paths.chainedStatusLine(), R"({"command":"cat"})");
    ::chmod(paths.chainedStatusLine().c_str(), 0600);

    StatusLineBridge bridge(home, input);
    const std::string printed = bridge.run();
    FUZZ_CHECK_MSG(printed == input, "the chained command did not see the input as it was");

    if (std::filesystem::exists(paths.snapshot())) {
        const auto file = ClaudeSnapshotStore(paths, 1.0).read();
        FUZZ_CHECK_MSG(file.has_value(), "a snapshot the tool wrote does not read back");
    }
    return 0;
}
