// harbex-system-tool <tool> [arguments…]: the simulated system's "defaults",
// "killall" and "pgrep", for the shell scripts that run without the
// application (the shims under the system root call it).
#include "Platform/SystemToolStandIn.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: harbex-system-tool defaults|killall|pgrep [arguments…]\n", stderr);
        return 64;
    }
    std::vector<std::string> arguments(argv + 2, argv + argc);
    const auto result = harbex::SystemToolStandIn::run(argv[1], arguments);
    std::fwrite(result.output.data(), 1, result.output.size(), stdout);
    std::fwrite(result.errorOutput.data(), 1, result.errorOutput.size(), stderr);
    return result.status < 0 ? 1 : result.status;
}
