/*
 * Runs an external speed-test program as a child process and turns its output into a latency
 * round, a throughput figure or a failure message. The network-quality tool goes through latency,
 * which reads JSON from standard output, and throughput, which follows live progress on a
 * pseudo-terminal and takes the final figure from a result file. The packaged clients share one
 * path for both measurements: a pipe is read until it closes, then the JSON is parsed and scaled.
 * Runs block the calling thread, and the cancel token is checked before the start and again after
 * the child has ended, so cancellation wins over a timeout or bad output.
 */
#include "Widgets/System/SpeedTestTool.h"

#include "Foundation/Process.h"
#include "Foundation/UUID.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the children get this process's environment unchanged.
extern char** environ;

namespace harbex::SpeedTestTool {

namespace {
// Messages shared by several steps. couldNotConnect also covers output that can't be parsed and a
// client's nonzero exit, not just a network error.
const char* const couldNotConnect = "The test couldn\u2019t connect. Check the internet connection and try again.";
const char* const tooSlow = "The test server didn\u2019t respond in time.";
const char* const incomplete = "The test didn\u2019t complete.";
} // namespace

std::variant<Json, SpeedTestFailure> result(const std::string& bytes) {
    auto object = parseJsonObject(bytes);
    if (!object)
        return SpeedTestFailure{couldNotConnect};
    auto code = object->find("error_code");
    if (code != object->end() && code->is_number()) {
        const double value = code->get<double>();
        // Zero means no error, so the object counts as a result. The bound keeps the cast within
        // long long, whose limit is about 9.22e18.
        if (std::isfinite(value) && value != 0 && std::fabs(value) < 9e18)
            return SpeedTestFailure{"The test couldn\u2019t connect (error " +
                                    std::to_string(static_cast<long long>(value)) + ")."};
    }
    return *object;
}

std::optional<std::string> connection(const Json& object) {
    auto other = object.find("other");
    if (other == object.end() || !other->is_object())
        return std::nullopt;
    auto type = other->find("interface-type");
    if (type == other->end() || !type->is_object())
        return std::nullopt;
    // The order of this table decides when several keys are present: wifi comes before the wired
    // names, cellular last.
    static const std::pair<const char*, const char*> keys[] = {{"wifi", "Wi-Fi"},
                                                               {"wiredEthernet", "Ethernet"},
                                                               {"wired", "Ethernet"},
                                                               {"ethernet", "Ethernet"},
                                                               {"cellular", "Cellular"}};
    for (const auto& [key, name] : keys)
        if (type->contains(key))
            return std::string(name);
    return std::nullopt;
}

// For "Downlink: capacity 245.317 Mbps" the two words after the marker are "245.317" and "Mbps",
// which gives 245317000. Text before the marker and after the unit is ignored.
std::optional<double> capacity(const std::string& line, const std::string& direction) {
    const std::string marker = direction + ": capacity ";
    const auto at = line.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string rest = line.substr(at + marker.size());
    std::size_t start = 0;
    // Repeated spaces leave empty pieces, which are dropped, so the number and the unit are found
    // however they are padded.
    while (parts.size() < 2 && start <= rest.size()) {
        const auto space = rest.find(' ', start);
        const std::string piece = rest.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (!piece.empty())
            parts.push_back(piece);
        if (space == std::string::npos) {
            start = rest.size() + 1;
            break;
        }
        start = space + 1;
    }
    if (parts.size() < 2 && start <= rest.size()) {
        const std::string piece = rest.substr(start);
        if (!piece.empty())
            parts.push_back(piece);
    }
    if (parts.size() < 2)
        return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(parts[0].c_str(), &end);
    // The whole word has to be a number, so "12x" is refused. Writing !(number > 0) refuses NaN
    // along with zero and negative values.
    if (end == parts[0].c_str() || *end != '\0' || !(number > 0) || !std::isfinite(number))
        return std::nullopt;
    const std::string& unit = parts[1];
    // Only the start of the unit is compared, so a unit with something attached, such as "Mbps,",
    // still matches.
    auto startsWith = [&](const char* prefix) { return unit.rfind(prefix, 0) == 0; };
    if (startsWith("Gbps"))
        return number * 1e9;
    if (startsWith("Mbps"))
        return number * 1e6;
    if (startsWith("Kbps") || startsWith("kbps"))
        return number * 1e3;
    if (startsWith("bps"))
        return number;
    return std::nullopt;
}

// The word that capacity expects in front of ": capacity "; readTerminal hands it to
// ProgressLines.
std::string directionWord(SpeedDirection direction) {
    return direction == SpeedDirection::download ? "Downlink" : "Uplink";
}

// A read may end in the middle of a line: "Downlink: capa" yields nothing, and a following "city
// 90 Mbps\r" completes the line and yields 90000000. Carriage returns end a line too, so progress
// redrawn in place is seen as separate lines; the empty line inside "\r\n" carries no rate.
std::optional<double> ProgressLines::feed(const std::string& bytes, double nowSeconds) {
    pending += bytes;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < pending.size(); ++i)
        if (pending[i] == '\r' || pending[i] == '\n') {
            lines.push_back(pending.substr(start, i - start));
            start = i + 1;
        }
    // Removes the finished lines before the rate limit can return early, so pending holds just the
    // unfinished tail between calls.
    pending.erase(0, start);
    // After a report at 10.0 s, a read at 10.2 s reports nothing and one at 10.25 s may report
    // again. lastReport moves only when a rate is returned, so lines without a rate don't delay
    // the next one.
    if (lastReport && nowSeconds - *lastReport < 0.25)
        return std::nullopt; // lines of this read are dropped, not kept for later
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (auto value = capacity(*it, direction)) {
            lastReport = nowSeconds;
            return value;
        }
    return std::nullopt;
}

// Process::run isn't given the token, so a cancel during the run is noticed once that call
// returns, at the program's end or the timeout.
ToolOutcome<LatencyRound> latency(const std::string& tool, const CancelToken& cancelled, double timeoutSeconds) {
    if (cancelled && *cancelled)
        return SpeedTestCancelled{};
    ProcessOptions options;
    options.arguments = {"-c", "-d", "-u"};
    options.discardStandardError = true;
    options.timeoutSeconds = timeoutSeconds;
    auto run = Process::run(tool, options); // collects output while the child runs
    // Comes before the checks on run, so that a cancelled round isn't reported as a failure.
    if (cancelled && *cancelled)
        return SpeedTestCancelled{};
    if (!run)
        return SpeedTestFailure{"Couldn\u2019t start the test: " + run.error().message};
    if (run->timedOut)
        return SpeedTestFailure{tooSlow};
    auto parsed = result(run->standardOutput);
    if (auto* failure = std::get_if<SpeedTestFailure>(&parsed))
        return *failure;
    const Json& object = std::get<Json>(parsed);
    LatencyRound round;
    auto samples = object.find("il_h2_req_resp");
    if (samples != object.end() && samples->is_array()) {
        // Samples are taken all or none: one entry that isn't a number leaves the list empty. The
        // round still counts as a success, so callers have to cope with empty samples.
        bool allNumbers = true;
        for (const auto& sample : *samples)
            allNumbers = allNumbers && sample.is_number();
        if (allNumbers)
            for (const auto& sample : *samples)
                round.samples.push_back(sample.get<double>());
    }
    round.connection = connection(object);
    return round;
}

namespace {

// Removes the result file however the run ends.
struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() {
        // The overload with an error code is used because an exception must not leave a
        // destructor; a file that was never written is no problem either.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

// The steady clock doesn't follow changes to the system time, so deadlines and report intervals
// stay correct when the clock is set.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts the tool for one direction with the terminal's side as its output;
// returns posix_spawn's error (0 once it runs).
int spawnOnTerminal(const std::string& tool, SpeedDirection direction, const std::string& resultPath, int master,
                    int slave, pid_t& child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they were added: slave has to be copied to 1 and 2 before it
    // is closed below.
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addclose(&actions, slave);
    // The flag names the direction to leave out: "-u" switches off the upload, "-d" the download.
    // latency passes both and so measures neither.
    const std::string flag = direction == SpeedDirection::download ? "-u" : "-d";
    const std::string resultArgument = "-c" + resultPath;
    // argv only borrows its pointers. The strings behind them are parameters and named locals, so
    // they outlive the posix_spawn call; the list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(tool.c_str()), const_cast<char*>(flag.c_str()), const_cast<char*>("-v"),
                            const_cast<char*>(resultArgument.c_str()), nullptr};
    // Its own session and process group, so ending the run ends whatever the
    // tool started too, and nothing left behind keeps the terminal open.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session leader's process group id equals its pid, which is what lets the callers signal
    // the whole group through -child.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // posix_spawn doesn't search PATH, so tool has to be a path. Errors come as the return value,
    // not through errno.
    const int spawnError = ::posix_spawn(&child, tool.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawnError;
}

// exited means waitpid has already collected the child, so throughput must not wait for it again.
// status is in waitpid's raw form, not an exit code.
struct TerminalRun {
    bool timedOut = false, exited = false;
    int status = 0;
};

// Reads the terminal until the child is gone, handing on its rates; ends it
// when it runs too long or when its test is cancelled.
TerminalRun readTerminal(int master, pid_t child, SpeedDirection direction, const CancelToken& cancelled,
                         const std::function<void(double)>& live, double timeoutSeconds) {
    ProgressLines lines(directionWord(direction));
    const double deadline = monotonicSeconds() + timeoutSeconds;
    TerminalRun run;
    bool terminated = false;
    char buffer[4096];
    while (true) {
        // The signal is sent once, and the loop then goes on reading until the tool has gone. A
        // cancel takes precedence over the deadline, so timedOut stays false for a cancelled run.
        if (!terminated && ((cancelled && *cancelled) || monotonicSeconds() >= deadline)) {
            run.timedOut = !(cancelled && *cancelled);
            ::kill(-child, SIGTERM);
            terminated = true;
        }
        // Checked before the poll: once the child is gone, the poll stops waiting and the loop
        // just drains what is still in the terminal.
        if (!run.exited && ::waitpid(child, &run.status, WNOHANG) == child)
            run.exited = true;
        pollfd descriptor{master, POLLIN, 0};
        // While the tool is silent, 50 ms is the longest wait before the token, the deadline and
        // the child are looked at again.
        const int ready = ::poll(&descriptor, 1, run.exited ? 0 : 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0 && run.exited)
            break; // the tool is gone and its output is read
        if (ready <= 0)
            continue;
        // poll also returns a positive count for a hang-up, even without POLLIN, and this read
        // then reports the end.
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0)
            break; // EIO once the child and every copy of the terminal side are gone
        if (auto rate = lines.feed(std::string(buffer, static_cast<std::size_t>(count)), monotonicSeconds());
            rate && live)
            live(*rate);
    }
    return run;
}

// The rate for the direction (and the connection) from the tool's result file.
ToolOutcome<ThroughputRun> resultOfRun(const std::string& path, SpeedDirection direction) {
    // Must run after the tool has ended, since the file is its final answer. A missing file and a
    // missing or non-positive rate both count as an incomplete test; progress rates seen earlier
    // are not used instead.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return SpeedTestFailure{incomplete};
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto parsed = result(bytes.str());
    if (auto* failure = std::get_if<SpeedTestFailure>(&parsed))
        return *failure;
    const Json& object = std::get<Json>(parsed);
    auto value = object.find(direction == SpeedDirection::download ? "dl_throughput" : "ul_throughput");
    if (value == object.end() || !value->is_number() || !(value->get<double>() > 0))
        return SpeedTestFailure{incomplete};
    return ThroughputRun{value->get<double>(), connection(object)};
}

} // namespace

ToolOutcome<ThroughputRun> throughput(const std::string& tool, SpeedDirection direction, const CancelToken& cancelled,
                                      const std::function<void(double)>& live, const std::string& temporaryFolder,
                                      double timeoutSeconds) {
    if (cancelled && *cancelled)
        return SpeedTestCancelled{};
    // Declared before the spawn so that the returns below all remove the file. The random UUID
    // keeps the files of simultaneous runs apart.
    const RemoveOnExit resultFile{
        (std::filesystem::path(temporaryFolder) / ("Harbex Speed Test " + UUID::random().uuidString() + ".json"))
            .string()};

    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return SpeedTestFailure{"Couldn\u2019t start the test."};
    pid_t child = -1;
    // Right after the spawn this process gives up its own copy of slave. While that copy was open,
    // reading master could not report that the tool's side is gone.
    const int spawnError = spawnOnTerminal(tool, direction, resultFile.path, master, slave, child);
    ::close(slave);
    if (spawnError != 0) {
        ::close(master);
        return SpeedTestFailure{"Couldn\u2019t start the test: " + std::string(std::strerror(spawnError))};
    }

    TerminalRun run = readTerminal(master, child, direction, cancelled, live, timeoutSeconds);
    ::close(master);
    ::kill(-child, SIGKILL); // anything the tool left running
    // Needed when reading stopped before the child was collected. The group has been sent SIGKILL
    // by then, so this blocking wait can end; it is repeated only when a signal interrupts it.
    while (!run.exited && ::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }

    if (cancelled && *cancelled)
        return SpeedTestCancelled{};
    if (run.timedOut)
        return SpeedTestFailure{tooSlow};
    // The tool's exit status isn't consulted: the result file decides between success and failure.
    return resultOfRun(resultFile.path, direction);
}

// The file name has to match exactly: "/usr/bin/speedtest-cli" is speedtestCli, while a name with
// a suffix falls through to networkQuality.
ClientKind clientKind(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name == "librespeed-cli")
        return ClientKind::librespeed;
    if (name == "speedtest-cli")
        return ClientKind::speedtestCli;
    return ClientKind::networkQuality;
}

// The order of clientNames outranks the order of folders. With "/a:/b", speedtest-cli in /a and
// librespeed-cli in /b, the result is /b/librespeed-cli.
std::string findClient(const std::string& networkQuality, const std::string& searchPath) {
    auto runnable = [](const std::string& path) {
        std::error_code error;
        // Execute permission on a folder means it may be entered, so access alone would accept a
        // folder of that name.
        return ::access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path, error);
    };
    if (runnable(networkQuality))
        return networkQuality;
    for (const char* name : clientNames) {
        std::size_t start = 0;
        while (start <= searchPath.size()) {
            // The last entry has no colon, so find gives npos and the minimum turns that into the
            // end of the string. For "/a:/b", start goes 0, 3, 6, and 6 is past the size of 5,
            // which ends the loop.
            const std::size_t colon = std::min(searchPath.find(':', start), searchPath.size());
            const std::string folder = searchPath.substr(start, colon - start);
            start = colon + 1;
            // An empty or relative entry would name the working folder: never ours to run from.
            if (folder.empty() || folder.front() != '/')
                continue;
            if (const std::string candidate = folder + "/" + name; runnable(candidate))
                return candidate;
        }
    }
    return {};
}

namespace {

// Zero, negative and non-finite figures are treated like a missing key, so callers have a single
// case to handle.
std::optional<double> positiveNumber(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// status is the exit code, or -1 when the client didn't exit normally, so one test against 0
// covers both kinds of failure.
struct ClientRun {
    std::string output;
    int status = -1;
    bool timedOut = false;
};

// Starts the client with its output into the pipe's `writeEnd`; returns posix_spawn's error (0 once it runs).
int spawnOnPipe(const std::string& client, const std::vector<std::string>& arguments, int writeEnd, pid_t& child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy at 1 stays open across exec, while the pipe's own descriptors carry O_CLOEXEC and
    // close by themselves. That is why no close actions are needed here, unlike in
    // spawnOnTerminal.
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 1);
    // Error output is thrown away so that it can't mix with the JSON that is parsed later.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(client.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // As in spawnOnTerminal, this makes the client's pid its group id, which kill(-child) relies
    // on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const int spawnError = ::posix_spawn(&child, client.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawnError;
}

// Keeps up to a megabyte of the client's output until the pipe closes; ends the
// client when it runs too long or its test is cancelled.
void readPipe(int readEnd, pid_t child, const CancelToken& cancelled, double timeoutSeconds, ClientRun& run) {
    // The child isn't collected in here, so its pid stays taken and a signal to -child can't reach
    // an unrelated group.
    const double deadline = monotonicSeconds() + timeoutSeconds;
    bool ended = false;
    char buffer[4096];
    while (true) {
        if (!ended && ((cancelled && *cancelled) || monotonicSeconds() >= deadline)) {
            run.timedOut = !(cancelled && *cancelled);
            ::kill(-child, SIGTERM);
            ended = true;
        }
        pollfd descriptor{readEnd, POLLIN, 0};
        // The short wait lets a cancel or the deadline be noticed even when the client prints
        // nothing.
        const int ready = ::poll(&descriptor, 1, 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
        if (count <= 0)
            break; // the client and whatever holds its output are gone
        // Beyond the limit the pipe is still read and the bytes dropped, so the client never
        // blocks on a full pipe. The size is tested before appending, so output can end up to 4095
        // bytes over 1048576.
        if (run.output.size() < (1u << 20))
            run.output.append(buffer, static_cast<std::size_t>(count));
    }
}

// Runs a client with its output in a pipe, in its own process group so that
// ending it ends what it started; polled so a cancel ends it at once.
std::variant<ClientRun, SpeedTestFailure, SpeedTestCancelled> runClient(const std::string& client,
                                                                        const std::vector<std::string>& arguments,
                                                                        const CancelToken& cancelled,
                                                                        double timeoutSeconds) {
    if (cancelled && *cancelled)
        return SpeedTestCancelled{};
    int pipe[2] = {-1, -1};
    // Close-on-exec keeps programs started meanwhile by other threads from inheriting the write
    // end; a stray copy would stop readPipe from seeing the end of the output.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return SpeedTestFailure{"Couldn\u2019t start the test."};
    pid_t child = -1;
    // This process closes its write end straight after the spawn, failed or not. Otherwise the
    // pipe would never close and readPipe would not return.
    const int spawnError = spawnOnPipe(client, arguments, pipe[1], child);
    ::close(pipe[1]);
    if (spawnError != 0) {
        ::close(pipe[0]);
        return SpeedTestFailure{"Couldn\u2019t start the test: " + std::string(std::strerror(spawnError))};
    }
    ClientRun run;
    readPipe(pipe[0], child, cancelled, timeoutSeconds, run);
    ::close(pipe[0]);
    ::kill(-child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 2 gives 2; an end by signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (cancelled && *cancelled)
        return SpeedTestCancelled{};
    return run;
}

// The client's figures, or the failure its run means.
std::variant<ClientFigures, SpeedTestFailure, SpeedTestCancelled> clientRun(const std::string& client,
                                                                            const std::vector<std::string>& arguments,
                                                                            const CancelToken& cancelled,
                                                                            double timeoutSeconds) {
    auto outcome = runClient(client, arguments, cancelled, timeoutSeconds);
    if (auto* failure = std::get_if<SpeedTestFailure>(&outcome))
        return *failure;
    if (std::holds_alternative<SpeedTestCancelled>(outcome))
        return SpeedTestCancelled{};
    const ClientRun& run = std::get<ClientRun>(outcome);
    // Tested before the status, because a client ended at the deadline usually has a nonzero
    // status too and would be reported as a connection problem.
    if (run.timedOut)
        return SpeedTestFailure{tooSlow};
    if (run.status != 0)
        return SpeedTestFailure{couldNotConnect};
    // The kind is worked out again from the client's path, and it decides the shape and the units
    // that are expected.
    auto figures = clientFigures(clientKind(client), run.output);
    if (auto* failure = std::get_if<SpeedTestFailure>(&figures))
        return *failure;
    return std::get<ClientFigures>(figures);
}

} // namespace

std::variant<ClientFigures, SpeedTestFailure> clientFigures(ClientKind kind, const std::string& bytes) {
    auto read = parseJson(bytes);
    if (!read)
        return SpeedTestFailure{couldNotConnect};
    const Json& parsed = *read;
    const Json* object = &parsed;
    // Only the first result of the array is used. An empty array, or an array from another kind of
    // client, stays an array and is refused by the next check.
    if (kind == ClientKind::librespeed && parsed.is_array() && !parsed.empty())
        object = &parsed.front();
    if (!object->is_object())
        return SpeedTestFailure{couldNotConnect};
    // speedtest-cli gives bits per second, librespeed-cli megabits per second.
    const double perUnit = kind == ClientKind::librespeed ? 1e6 : 1;
    ClientFigures figures;
    // Missing figures don't fail the parse: each stays empty, and the caller decides whether it
    // needs it.
    figures.ping = positiveNumber(*object, "ping");
    figures.jitter = kind == ClientKind::librespeed ? positiveNumber(*object, "jitter") : std::nullopt;
    // A librespeed-cli value of 93.5 becomes 93500000, while speedtest-cli's 93500000 is kept as
    // it is.
    if (auto down = positiveNumber(*object, "download"))
        figures.download = *down * perUnit;
    if (auto up = positiveNumber(*object, "upload"))
        figures.upload = *up * perUnit;
    return figures;
}

// A client gives at most one ping per round, so SpeedTestMath::jitter finds no differences within
// such a round; the client's own jitter is passed along for that reason. Without a ping the round
// still succeeds, with no samples.
ToolOutcome<LatencyRound> clientLatency(const std::string& client, const CancelToken& cancelled,
                                        double timeoutSeconds) {
    auto outcome = clientRun(client, {"--json", "--no-download", "--no-upload"}, cancelled, timeoutSeconds);
    if (auto* failure = std::get_if<SpeedTestFailure>(&outcome))
        return *failure;
    if (std::holds_alternative<SpeedTestCancelled>(outcome))
        return SpeedTestCancelled{};
    const ClientFigures& figures = std::get<ClientFigures>(outcome);
    LatencyRound round;
    if (figures.ping)
        round.samples.push_back(*figures.ping);
    round.jitter = figures.jitter;
    return round;
}

ToolOutcome<ThroughputRun> clientThroughput(const std::string& client, SpeedDirection direction,
                                            const CancelToken& cancelled, double timeoutSeconds) {
    const bool down = direction == SpeedDirection::download;
    // The option names the direction to skip, so a download run passes "--no-upload".
    auto outcome = clientRun(client, {"--json", down ? "--no-upload" : "--no-download"}, cancelled, timeoutSeconds);
    if (auto* failure = std::get_if<SpeedTestFailure>(&outcome))
        return *failure;
    if (std::holds_alternative<SpeedTestCancelled>(outcome))
        return SpeedTestCancelled{};
    const ClientFigures& figures = std::get<ClientFigures>(outcome);
    const std::optional<double> value = down ? figures.download : figures.upload;
    // Unlike a missing ping in clientLatency, a missing rate is a failure, because the rate is the
    // only figure this run is for.
    if (!value)
        return SpeedTestFailure{incomplete};
    // ClientFigures has no field for the connection, so it is left empty.
    return ThroughputRun{*value, std::nullopt};
}

} // namespace harbex::SpeedTestTool
