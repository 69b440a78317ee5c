// Stands in for the application in the safety-net tests: with HOME and
// HARBEX_SYSTEM_ROOT given by the test, it calls itself "Harbex", hides the
// macOS Dock the way the application does (which arms the safety net and its
// watcher of this process), says so in the file given as its argument, and
// then waits to be killed.
#include "Dock/System/SystemDockController.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace harbex;
    if (argc < 2)
        return 64;
    ::prctl(PR_SET_NAME, "Harbex", 0, 0, 0);
    UserDefaults::standard()->set("onboardingCompleted", true);
    UserDefaults::standard()->set("dockMode", "replace");
    SystemDockController controller;
    controller.apply();
    if (!FileSystem::writeAtomically(argv[1], "hidden\n"))
        return 1;
    while (true)
        ::pause();
}
