// A static program started as harbex-statusline is, by StaticStart.c: it
// uses what the tool's code may come to rely on, and prints a line for each
// part that worked. StatusLineToolTests runs it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

thread_local int perThread = 1;

struct PrintsAtExit {
    ~PrintsAtExit() { std::printf("static destructor\n"); }
} printsAtExit;

// Whether the mapping that holds `address` may be executed.
bool isExecutable(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto at = reinterpret_cast<unsigned long>(address);
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) == 3 && at >= start && at < end)
            return permissions[2] == 'x';
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    try {
        throw std::runtime_error("thrown " + std::to_string(argc));
    } catch (const std::exception& error) {
        std::printf("caught %s\n", error.what());
    }

    bool executableStack = true;
    int seenInThread = 0;
    std::thread([&] {
        int local = 0;
        executableStack = isExecutable(&local);
        seenInThread = ++perThread;
    }).join();
    std::printf("thread %d %d %s\n", seenInThread, perThread,
                executableStack ? "executable stack" : "stack not executable");

    errno = 0;
    std::FILE* missing = std::fopen("/nonexistent/harbex-probe", "r");
    std::printf("errno %s\n", !missing && errno == ENOENT ? "ENOENT" : "wrong");

    timespec now{};
    std::printf("clock %s\n", clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec > 1700000000 ? "ok" : "wrong");

    const char* probe = std::getenv("HARBEX_PROBE");
    std::printf("argv %s, environment %s\n", argc > 0 && std::strstr(argv[0], "probe") ? "ok" : "wrong",
                probe ? probe : "missing");

    std::string large(3 << 20, 'x'); // a copy past the string functions' size thresholds
    std::string copy = large;
    std::printf("copy %s\n", copy == large && copy.size() == large.size() ? "ok" : "wrong");
    return 0;
}
