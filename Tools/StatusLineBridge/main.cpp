// harbex-statusline: the command Claude Code runs as its status line.
// Reads the status-line JSON on standard input, records the plan limits for
// Harbex and prints the user's previous status line or a short limits text.

#include "StatusLineBridge.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Not inlined into main: its buffer is off the stack before the run goes deeper.
[[gnu::noinline]] std::string readAll(int fd) {
    std::string bytes;
    // Small: each page of stack a run touches is a page fault. Claude Code
    // sends about 2 KB.
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nobody is reading any more; the exit status stays 0
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

int main() {
    // Claude Code may stop reading, and the chained command may exit before
    // taking its input: neither may end us with a signal.
    std::signal(SIGPIPE, SIG_IGN);

    harbex::StatusLineBridge bridge(harbex::StatusLineBridge::homeFromEnvironment(), readAll(STDIN_FILENO));
    writeAll(STDOUT_FILENO, bridge.run());
    return 0;
}
