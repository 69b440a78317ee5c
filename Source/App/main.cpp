// Harbex: a dock with widgets, a launcher and AI-usage tracking.
// Until the application shell exists this entry only says what it is.
#include <cstdio>

int main() {
    std::puts("Harbex — the dock, launcher and widgets are not built yet; this is the application's placeholder.");
    return 0;
}
