// harbex-http: runs the application's web requests in a process of its own, so
// that libcurl and the libraries it loads stay out of the application. The
// application starts it with its input and output on pipes of its own; the
// argument is how many requests may run at once to any one service.
#include "Foundation/Http/HttpClient.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (::isatty(STDIN_FILENO)) {
        std::fputs("harbex-http runs Harbex's web requests; Harbex starts it when it needs it.\n", stderr);
        return 64;
    }
    constexpr long usual = harbex::HttpClient::defaultRequestsPerHost;
    long perHost = argc > 1 ? std::strtol(argv[1], nullptr, 10) : usual;
    if (perHost < 1 || perHost > 64)
        perHost = usual;
    return harbex::serveHttpRequests(STDIN_FILENO, STDOUT_FILENO, static_cast<std::size_t>(perHost));
}
