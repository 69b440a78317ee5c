// A second process for the system-wide notification tests:
//   harbex-notify-probe post <folder> <name>     posts once and exits
//   harbex-notify-probe observe <folder> <name>  exits 0 once it sees the name, 1 after 10 s
#include "Foundation/MainQueue.h"
#include "Platform/DarwinNotifications.h"

#include <cstring>
#include <string>

int main(int argc, char** argv) {
    using namespace harbex;
    if (argc != 4)
        return 2;
    auto& queue = MainQueue::shared();
    queue.bindToCurrentThread();
    SocketDarwinNotifications bus(argv[2]);
    if (std::strcmp(argv[1], "post") == 0) {
        bus.post(argv[3]);
        return 0;
    }
    bool seen = false;
    auto subscription = bus.observe(argv[3], [&] { seen = true; });
    auto timeout = queue.postAfter(10, [&] { queue.stop(); });
    queue.run([&] { return seen; });
    return seen ? 0 : 1;
}
