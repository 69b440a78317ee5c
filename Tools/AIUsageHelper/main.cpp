// harbex ai helper: the background helper of the AI-usage feature, started by
// its launch agent. Runs until launchd ends it with SIGTERM. The same program
// answers "harbex ai status", "test" and "repair" in a terminal.

#include "AIUsageCommands.h"
#include "AIUsageHelper.h"
#include "Foundation/FileLock.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/DarwinNotifications.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace harbex;

namespace {

std::atomic<bool> ending{false};

constexpr double instanceLockWait = 3; // seconds

std::string environment(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::move(fallback);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "ai") != 0 || std::strcmp(argv[2], "helper") != 0) {
        // A command typed in a terminal: status, test, repair, or help.
        const AIUsagePaths paths(environment("HARBEX_HOME", FileSystem::homeDirectory()));
        return AIUsageCommands::run(std::vector<std::string>(argv + 1, argv + argc), paths,
                                    environment("HARBEX_HELPER_LABEL", AIUsagePaths::helperLabel), Date::systemNow(),
                                    std::cout, std::cerr);
    }

    // Every thread started from here on inherits the mask, so only the waiter below sees these.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    auto& queue = MainQueue::shared();
    queue.bindToCurrentThread();

    const AIUsagePaths paths(environment("HARBEX_HOME", FileSystem::homeDirectory()));
    const std::string label = environment("HARBEX_HELPER_LABEL", AIUsagePaths::helperLabel);

    // One helper per user and folder, as there is one launchd per user: a
    // second one would write the same history and status file beside the first.
    // The wait covers a helper that launchd told to end just before this start.
    (void)FileSystem::createDirectories(paths.folder());
    const auto instance = FileLock::acquire(paths.helperLock(), instanceLockWait);
    if (!instance) {
        const auto running = AIUsageHelperControl(paths, label).readStatus();
        AIUsageLog(paths.log(), "helper")
            .write("helper not started: another helper is running" +
                   (running ? " (pid " + std::to_string(running->pid) + ")" : std::string()));
        return 0;
    }

    AIUsageHelper helper(paths, label, DarwinNotifications::shared(), AIUsageHelper::Options{});

    std::thread([endings, &helper] {
        int received = 0;
        sigwait(&endings, &received);
        // A scan holds the main queue until it returns: it is told first, and
        // ends within the chunk it is reading.
        helper.requestStop();
        ending = true; // run() forgets a stop() that came before it; the flag doesn't
        MainQueue::shared().stop();
    }).detach();

    helper.start();
    queue.run([] { return ending.load(); });
    helper.stop();
    return 0;
}
