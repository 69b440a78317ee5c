#include "Foundation/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace harbex {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double terminationGraceSeconds = 0.5;
// Output that the child's own background children write after it ended is
// read this long at most: they may hold the pipes open for as long as they live.
constexpr double lingerAfterExitSeconds = 0.25;
constexpr std::size_t ioChunkSize = 64 * 1024;

std::string describe(int error) { return std::system_category().message(error); }

void closeDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int openPidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

ProcessExit exitFromStatus(int status) {
    if (WIFSIGNALED(status))
        return {128 + WTERMSIG(status), WTERMSIG(status)};
    if (WIFEXITED(status))
        return {WEXITSTATUS(status), 0};
    return {-1, 0};
}

// Reaps the child; a child that someone else reaped reports -1.
ProcessExit reap(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid)
            return exitFromStatus(status);
        if (errno != EINTR)
            return {-1, 0};
    }
}

std::optional<ProcessExit> reapIfEnded(pid_t pid) {
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result == pid)
        return exitFromStatus(status);
    if (result < 0)
        return ProcessExit{-1, 0};
    return std::nullopt;
}

// True once the child has ended, leaving it unreaped so that its pid (and
// process group) cannot be reused while we may still signal them.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == pid;
}

class Environment {
public:
    Environment(const std::optional<std::map<std::string, std::string>>& base,
                const std::map<std::string, std::string>& overrides) {
        std::map<std::string, std::string> variables;
        if (base) {
            variables = *base;
        } else {
            for (char** entry = environ; entry && *entry; ++entry) {
                const std::string_view text = *entry;
                const std::size_t equals = text.find('=');
                if (equals != std::string_view::npos)
                    variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
            }
        }
        for (const auto& [name, value] : overrides)
            variables[name] = value;
        for (const auto& [name, value] : variables)
            entries.push_back(name + "=" + value);
        for (auto& entry : entries)
            pointers.push_back(entry.data());
        pointers.push_back(nullptr);
    }
    char** data() { return pointers.data(); }

private:
    std::vector<std::string> entries;
    std::vector<char*> pointers;
};

struct SpawnRequest {
    const std::string& executable;
    const std::vector<std::string>& arguments;
    Environment& environment;
    const std::string& workingDirectory;
    int standardInput;  // descriptor for the child's fd 0, or -1 for /dev/null
    int standardOutput; // likewise for 1
    int standardError;  // likewise for 2
    bool ownProcessGroup;
    bool endsWithParent = false;
};

// What the child of spawnEndingWithParent needs, prepared before it starts:
// it shares our memory until its exec and may not allocate.
struct TiedChild {
    const SpawnRequest* request;
    char** argv;
    const char* executable;
    const char* folder;
    char** environment;
    int descriptors[3];
    bool searchPath;
    pid_t parent;
    int failure; // the errno that stopped it, written by the child before it ends
};

int startTiedChild(void* argument) {
    auto& child = *static_cast<TiedChild*>(argument);
    auto fail = [&](int code) {
        child.failure = code;
        ::_exit(127);
    };
    // Our handlers must never run here, in memory shared with us: every signal
    // that we catch goes back to its default while all are still blocked.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signal = 1; signal < _NSIG; ++signal) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
            current.sa_handler != SIG_DFL)
            ::sigaction(signal, &defaultAction, nullptr);
    }
    // We ignore SIGPIPE around our own writes, and the app SIGXFSZ so that a
    // file-size limit fails its writes; the child gets the usual behaviour back.
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    ::sigaction(SIGXFSZ, &defaultAction, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        fail(errno);
    if (::getppid() != child.parent)
        ::_exit(0); // we ended before the tie was made: so does it
    for (int target = 0; target < 3; ++target) {
        int source = child.descriptors[target];
        if (source < 0 && (source = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY)) < 0)
            fail(errno);
        if (source != target && ::dup2(source, target) < 0)
            fail(errno);
    }
    if (child.folder && ::chdir(child.folder) != 0)
        fail(errno);
    if (child.request->ownProcessGroup)
        ::setpgid(0, 0);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    if (child.searchPath)
        ::execvpe(child.executable, child.argv, child.environment);
    else
        ::execve(child.executable, child.argv, child.environment);
    fail(errno);
    return 127;
}

// posix_spawn has no way to tie a child to us, so this one starts the child as
// posix_spawn does, sharing our memory until its exec (a fork of a process of
// our size copies its page tables and costs tens of milliseconds), and ties it
// to us in between. We wait while it runs: a failed exec is known at once.
Expected<pid_t> spawnEndingWithParent(const SpawnRequest& request, char** argv) {
    TiedChild child{&request,
                    argv,
                    request.executable.c_str(),
                    request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str(),
                    request.environment.data(),
                    {request.standardInput, request.standardOutput, request.standardError},
                    request.executable.find('/') == std::string::npos,
                    ::getpid(),
                    0};
    // The child's own stack: enough for execvpe's search of PATH.
    constexpr std::size_t stackSize = 256 * 1024;
    void* stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return makeError("Could not start \"" + request.executable + "\": " + describe(errno) + ".");
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t pid =
        ::clone(startTiedChild, static_cast<char*>(stack) + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
    const int code = pid < 0 ? errno : child.failure;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::munmap(stack, stackSize);
    if (pid < 0)
        return makeError("Could not start \"" + request.executable + "\": " + describe(code) + ".");
    if (code != 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return makeError("Could not start \"" + request.executable + "\": " + describe(code) + ".");
    }
    return pid;
}

// The child's standard descriptors, /dev/null for those not given, and its working folder.
void addChildDescriptors(posix_spawn_file_actions_t& actions, const SpawnRequest& request) {
    const int descriptors[3] = {request.standardInput, request.standardOutput, request.standardError};
    for (int target = 0; target < 3; ++target) {
        if (descriptors[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, descriptors[target], target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (!request.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());
}

void setChildSignalsAndGroup(posix_spawnattr_t& attributes, const SpawnRequest& request) {
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // We block or ignore SIGPIPE around our own writes; the child must get the
    // usual behaviour back, or a pipeline in it would never stop. The app
    // ignores SIGXFSZ for its own writes; a child decides that for itself.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (request.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
}

Expected<pid_t> spawn(const SpawnRequest& request) {
    if (!request.workingDirectory.empty()) {
        struct stat info {};
        if (::stat(request.workingDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return makeError("Could not start \"" + request.executable + "\": the working folder \"" +
                             request.workingDirectory + "\" does not exist.");
    }

    std::vector<std::string> argumentStrings;
    argumentStrings.reserve(request.arguments.size() + 1);
    argumentStrings.push_back(request.executable);
    argumentStrings.insert(argumentStrings.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (request.endsWithParent)
        return spawnEndingWithParent(request, argv.data());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    addChildDescriptors(actions, request);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    setChildSignalsAndGroup(attributes, request);

    pid_t pid = -1;
    const bool searchPath = request.executable.find('/') == std::string::npos;
    const int error = searchPath ? ::posix_spawnp(&pid, request.executable.c_str(), &actions, &attributes, argv.data(),
                                                  request.environment.data())
                                 : ::posix_spawn(&pid, request.executable.c_str(), &actions, &attributes, argv.data(),
                                                 request.environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return makeError("Could not start \"" + request.executable + "\": " + describe(error) + ".");
    return pid;
}

// Keeps SIGPIPE from ending us while we write to a child that stopped reading:
// blocked on this thread, and a SIGPIPE that a write raised is taken back.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    }
    ~SigpipeGuard() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    void takeBackRaisedSignal() {
        if (alreadyPending)
            return;
        const timespec noWait{};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t pipeOnly;
    sigset_t previous;
    bool alreadyPending = false;
};

// Reads what is there now. Returns false at the end of the stream or on an error.
bool drain(int fd, std::string& into) {
    char buffer[ioChunkSize];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// The three pipes of a child, [0] the end to read and [1] the end to write;
// none for standard error when it is discarded (spawn opens /dev/null then).
struct ChildPipes {
    int input[2];
    int output[2];
    int error[2] = {-1, -1};
};

Expected<ChildPipes> openChildPipes(const std::string& executable, bool discardStandardError) {
    ChildPipes pipes;
    if (::pipe2(pipes.input, O_CLOEXEC) != 0)
        return makeError("Could not start \"" + executable + "\": " + describe(errno) + ".");
    if (::pipe2(pipes.output, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(pipes.input[0]), ::close(pipes.input[1]);
        return makeError("Could not start \"" + executable + "\": " + describe(code) + ".");
    }
    if (!discardStandardError && ::pipe2(pipes.error, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(pipes.input[0]), ::close(pipes.input[1]), ::close(pipes.output[0]), ::close(pipes.output[1]);
        return makeError("Could not start \"" + executable + "\": " + describe(code) + ".");
    }
    return pipes;
}

// Our ends of a running child's pipes and its pidfd; -1 once closed.
struct ChildDescriptors {
    int writer = -1;
    int outputReader = -1;
    int errorReader = -1;
    int pidfd = -1;
};

// When the next steps of a run are due.
struct ChildDeadlines {
    std::optional<Clock::time_point> timeout;
    std::optional<Clock::time_point> kill;   // set once SIGTERM went out
    std::optional<Clock::time_point> linger; // set once the child ended
    bool killed = false;
};

Clock::time_point secondsAfter(Clock::time_point from, double seconds) {
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::optional<Clock::time_point> timeoutFromNow(const std::optional<double>& seconds) {
    const auto start = Clock::now();
    if (!seconds)
        return std::nullopt;
    return secondsAfter(start, std::max(0.0, *seconds));
}

// Notes the child's end, and sends a child that timed out SIGTERM and then SIGKILL as each is due.
void advanceChildDeadlines(pid_t child, Clock::time_point now, ChildDescriptors& fds, ChildDeadlines& deadlines,
                           ProcessResult& result) {
    if (!deadlines.linger && hasEnded(child)) {
        deadlines.linger = secondsAfter(now, lingerAfterExitSeconds);
        closeDescriptor(fds.writer);
        closeDescriptor(fds.pidfd);
        // What a timed-out child left behind in its group goes with it.
        if (result.timedOut)
            ::kill(-child, SIGKILL);
    }
    if (!deadlines.linger && deadlines.timeout && now >= *deadlines.timeout && !result.timedOut) {
        result.timedOut = true;
        ::kill(-child, SIGTERM);
        deadlines.kill = secondsAfter(now, terminationGraceSeconds);
    }
    if (!deadlines.linger && deadlines.kill && now >= *deadlines.kill && !deadlines.killed) {
        deadlines.killed = true;
        ::kill(-child, SIGKILL);
    }
}

nfds_t watchedDescriptors(const ChildDescriptors& fds, pollfd (&descriptors)[4]) {
    nfds_t count = 0;
    auto watch = [&](int fd, short events) {
        if (fd >= 0)
            descriptors[count++] = pollfd{fd, events, 0};
    };
    watch(fds.writer, POLLOUT);
    watch(fds.outputReader, POLLIN);
    watch(fds.errorReader, POLLIN);
    watch(fds.pidfd, POLLIN);
    return count;
}

// How long a poll may wait: until the next deadline, and only a few milliseconds
// while the child's end can be noticed only by looking.
int pollMilliseconds(const ChildDeadlines& deadlines, bool timedOut, int pidfd) {
    std::optional<Clock::time_point> wakeUp;
    auto consider = [&](const std::optional<Clock::time_point>& deadline) {
        if (deadline && (!wakeUp || *deadline < *wakeUp))
            wakeUp = deadline;
    };
    if (!timedOut)
        consider(deadlines.timeout);
    if (!deadlines.killed)
        consider(deadlines.kill);
    consider(deadlines.linger);
    int timeoutMilliseconds = wakeUp ? millisecondsUntil(*wakeUp) : -1;
    if (!deadlines.linger && pidfd < 0) // without a pidfd, the end of the child is noticed by looking
        timeoutMilliseconds = timeoutMilliseconds < 0 ? 5 : std::min(timeoutMilliseconds, 5);
    return timeoutMilliseconds;
}

void writeSomeInput(short revents, int& writer, std::string_view& pendingInput, SigpipeGuard& sigpipeGuard) {
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        closeDescriptor(writer);
        return;
    }
    const std::size_t size = std::min(pendingInput.size(), ioChunkSize);
    const ssize_t written = ::write(writer, pendingInput.data(), size);
    if (written > 0) {
        pendingInput.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        // The child stopped reading (EPIPE): what it did not take is dropped.
        if (errno == EPIPE)
            sigpipeGuard.takeBackRaisedSignal();
        closeDescriptor(writer);
        return;
    }
    if (pendingInput.empty())
        closeDescriptor(writer);
}

void takeReadyDescriptor(const pollfd& entry, ChildDescriptors& fds, std::string_view& pendingInput,
                         SigpipeGuard& sigpipeGuard, ProcessResult& result) {
    if (!entry.revents)
        return;
    if (entry.fd == fds.writer) {
        writeSomeInput(entry.revents, fds.writer, pendingInput, sigpipeGuard);
    } else if (entry.fd == fds.outputReader) {
        if (!drain(fds.outputReader, result.standardOutput))
            closeDescriptor(fds.outputReader);
    } else if (entry.fd == fds.errorReader) {
        if (!drain(fds.errorReader, result.standardError))
            closeDescriptor(fds.errorReader);
    }
    // A readable pidfd only wakes us up; hasEnded() looks at the child.
}

// Writes the input and reads both outputs until the child has ended and its
// outputs are closed or have lingered long enough.
void converseWithChild(pid_t child, ChildDescriptors& fds, ChildDeadlines& deadlines, std::string_view& pendingInput,
                       SigpipeGuard& sigpipeGuard, ProcessResult& result) {
    for (;;) {
        const auto now = Clock::now();
        advanceChildDeadlines(child, now, fds, deadlines, result);
        const bool outputsOpen = fds.outputReader >= 0 || fds.errorReader >= 0;
        if (deadlines.linger && (!outputsOpen || now >= *deadlines.linger))
            return;

        pollfd descriptors[4];
        const nfds_t count = watchedDescriptors(fds, descriptors);
        const int ready = ::poll(descriptors, count, pollMilliseconds(deadlines, result.timedOut, fds.pidfd));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        for (nfds_t index = 0; index < count; ++index)
            takeReadyDescriptor(descriptors[index], fds, pendingInput, sigpipeGuard, result);
    }
}

} // namespace

Expected<ProcessResult> Process::run(const std::string& executable, const ProcessOptions& options) {
    auto pipes = openChildPipes(executable, options.discardStandardError);
    if (!pipes)
        return pipes.error();
    auto& [input, output, error] = *pipes;
    Environment environment(options.environment, options.environmentOverrides);
    auto pid =
        spawn({executable, options.arguments, environment, options.workingDirectory, input[0], output[1], error[1],
               /*ownProcessGroup*/ true});
    ::close(input[0]), ::close(output[1]);
    closeDescriptor(error[1]);
    ChildDescriptors fds{input[1], output[0], error[0]};
    if (!pid) {
        closeDescriptor(fds.writer), closeDescriptor(fds.outputReader), closeDescriptor(fds.errorReader);
        return pid.error();
    }
    const pid_t child = *pid;
    for (int fd : {fds.writer, fds.outputReader, fds.errorReader})
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    fds.pidfd = openPidDescriptor(child);

    ProcessResult result;
    SigpipeGuard sigpipeGuard;
    std::string_view pendingInput = options.standardInput;
    if (pendingInput.empty())
        closeDescriptor(fds.writer);
    ChildDeadlines deadlines{timeoutFromNow(options.timeoutSeconds)};
    converseWithChild(child, fds, deadlines, pendingInput, sigpipeGuard, result);

    if (fds.outputReader >= 0)
        drain(fds.outputReader, result.standardOutput);
    if (fds.errorReader >= 0)
        drain(fds.errorReader, result.standardError);
    closeDescriptor(fds.writer), closeDescriptor(fds.outputReader), closeDescriptor(fds.errorReader),
        closeDescriptor(fds.pidfd);

    const ProcessExit exit = reap(child);
    result.exitStatus = exit.exitStatus;
    result.signal = exit.signal;
    return result;
}

Expected<RunningProcess> Process::spawnDetached(const std::string& executable,
                                                const std::vector<std::string>& arguments,
                                                const std::optional<std::map<std::string, std::string>>& environment,
                                                const std::string& workingDirectory, DetachedOutput output,
                                                DetachedLifetime lifetime) {
    Environment variables(environment, {});
    auto pid = spawn({executable, arguments, variables, workingDirectory, output.standardInput, output.standardOutput,
                      output.standardError,
                      /*ownProcessGroup*/ false, lifetime == DetachedLifetime::endsWithUs});
    if (!pid)
        return pid.error();
    return RunningProcess(*pid, openPidDescriptor(*pid));
}

RunningProcess::RunningProcess(RunningProcess&& other) noexcept
    : processId(std::exchange(other.processId, -1)), pidfd(std::exchange(other.pidfd, -1)),
      ended(std::exchange(other.ended, std::nullopt)) {}

RunningProcess& RunningProcess::operator=(RunningProcess&& other) noexcept {
    if (this != &other) {
        reset();
        processId = std::exchange(other.processId, -1);
        pidfd = std::exchange(other.pidfd, -1);
        ended = std::exchange(other.ended, std::nullopt);
    }
    return *this;
}

RunningProcess::~RunningProcess() { reset(); }

void RunningProcess::reset() {
    closeDescriptor(pidfd);
    if (processId > 0 && !ended && !reapIfEnded(processId)) {
        // Still running: someone must reap it when it ends, or it stays a zombie.
        std::thread([pid = processId] { reap(pid); }).detach();
    }
    processId = -1;
    ended.reset();
}

bool RunningProcess::isRunning() {
    if (processId <= 0 || ended)
        return false;
    ended = reapIfEnded(processId);
    return !ended;
}

void RunningProcess::terminate() {
    if (isRunning())
        ::kill(processId, SIGTERM);
}

void RunningProcess::kill() {
    if (isRunning())
        ::kill(processId, SIGKILL);
}

ProcessExit RunningProcess::wait() {
    if (!ended && processId > 0)
        ended = reap(processId);
    return ended.value_or(ProcessExit{-1, 0});
}

std::optional<ProcessExit> RunningProcess::waitFor(double timeoutSeconds) {
    if (!isRunning())
        return ended ? ended : std::optional<ProcessExit>(ProcessExit{-1, 0});
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    for (;;) {
        if (!isRunning())
            return ended;
        if (Clock::now() >= deadline)
            return std::nullopt;
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            ::poll(&entry, 1, millisecondsUntil(deadline));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

std::optional<std::string> Process::findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::istringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace harbex
