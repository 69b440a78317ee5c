#pragma once

#include "Foundation/Expected.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

// How a child ended. A shell reports a child ended by signal N as status 128 + N; so do we.
struct ProcessExit {
    int exitStatus = 0;
    int signal = 0; // the signal that ended the child, 0 when it exited by itself
};

struct ProcessResult {
    int exitStatus = 0;
    bool timedOut = false;
    int signal = 0;
    std::string standardOutput;
    std::string standardError;

    bool succeeded() const { return exitStatus == 0 && signal == 0 && !timedOut; }
};

struct ProcessOptions {
    std::vector<std::string> arguments;                            // after argv[0], which is the executable as given
    std::optional<std::map<std::string, std::string>> environment; // nullopt: our own environment
    std::map<std::string, std::string> environmentOverrides;       // applied on top of either
    std::string standardInput;
    // The child's standard error goes to /dev/null instead of standardError:
    // for a child whose messages nobody reads, however much it writes.
    bool discardStandardError = false;
    std::optional<double> timeoutSeconds; // real time
    std::string workingDirectory;         // empty: ours
};

// Where a detached child's output goes, and where its input comes from:
// descriptors the caller keeps owning (the child gets copies), or -1 for /dev/null.
struct DetachedOutput {
    int standardOutput = -1;
    int standardError = -1;
    int standardInput = -1;
};

// Whether a detached child may outlive us. One that ends with us gets SIGTERM
// from the kernel as soon as the thread that started it ends, however we end
// (a crash, kill -9): start it from the main thread.
enum class DetachedLifetime { outlivesUs, endsWithUs };

// A child started by Process::spawnDetached. Use it from one thread.
// Dropping the handle leaves the child running; it is reaped when it ends.
class RunningProcess {
public:
    RunningProcess(RunningProcess&& other) noexcept;
    RunningProcess& operator=(RunningProcess&& other) noexcept;
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess();

    pid_t pid() const { return processId; }
    bool isRunning();
    // SIGTERM; nothing once the child has ended.
    void terminate();
    // SIGKILL; nothing once the child has ended.
    void kill();
    ProcessExit wait();
    // nullopt when the child is still running after `timeoutSeconds` of real time.
    std::optional<ProcessExit> waitFor(double timeoutSeconds);

private:
    friend class Process;
    RunningProcess(pid_t pid, int pidDescriptor) : processId(pid), pidfd(pidDescriptor) {}
    void reset();

    pid_t processId = -1;
    int pidfd = -1;
    std::optional<ProcessExit> ended;
};

// Child processes through posix_spawn with an argument vector; a shell only
// runs when the caller names one ("/bin/sh", "-c", …). An executable without a
// slash is looked up in our PATH.
class Process {
public:
    // Runs the child to its end, feeding standard input and collecting both
    // outputs at the same time, so no amount of output blocks it. A child that
    // does not read its input is fine. On time-out the child and its process
    // group get SIGTERM, then SIGKILL after half a second. An Error means the
    // program could not be started.
    static Expected<ProcessResult> run(const std::string& executable, const ProcessOptions& options = {});

    // Starts a long-running child.
    static Expected<RunningProcess>
    spawnDetached(const std::string& executable, const std::vector<std::string>& arguments = {},
                  const std::optional<std::map<std::string, std::string>>& environment = std::nullopt,
                  const std::string& workingDirectory = {}, DetachedOutput output = {},
                  DetachedLifetime lifetime = DetachedLifetime::outlivesUs);

    // The first executable regular file called `name` in the folders of PATH; none
    // without PATH or where no folder has one.
    static std::optional<std::string> findOnPath(const std::string& name);
};

} // namespace harbex
