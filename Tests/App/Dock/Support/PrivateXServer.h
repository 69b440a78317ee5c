#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace harbex::testing {

// An Xvfb of our own on a free display (DISPLAY points at it while it runs),
// and, when a test asks, a small window manager from the distribution on it.
class PrivateXServer {
public:
    static PrivateXServer& shared();
    // False when Xvfb is missing or does not come up.
    bool start();
    void stop();
    bool running() const { return server > 0; }

    // Starts openbox on the server; false when it is not installed or does not take over.
    bool startWindowManager();
    void stopWindowManager();

private:
    pid_t server = -1;
    pid_t manager = -1;
    std::string display;
};

} // namespace harbex::testing
