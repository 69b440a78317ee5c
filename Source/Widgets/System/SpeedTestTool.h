#pragma once

#include "Foundation/Date.h"
#include "Foundation/Json.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harbex {

// A failed step of a speed test; `message` is shown to the user.
struct SpeedTestFailure {
    std::string message;
    bool operator==(const SpeedTestFailure&) const = default;
};

// A run that was cancelled: never shown, never a failure.
struct SpeedTestCancelled {};

// One test's own cancellation. A run checks the token it was started with,
// never whichever test is current when it resumes.
using CancelToken = std::shared_ptr<std::atomic<bool>>;

enum class SpeedDirection { download, upload };

struct LatencyRound {
    std::vector<double> samples; // milliseconds
    std::optional<std::string> connection;
    std::optional<double> jitter; // milliseconds, where the client measures it itself
};

struct ThroughputRun {
    double value = 0; // bits per second
    std::optional<std::string> connection;
};

template <class T>
using ToolOutcome = std::variant<T, SpeedTestFailure, SpeedTestCancelled>;

namespace SpeedTestTool {

inline constexpr const char* toolPath = "/usr/bin/networkQuality";
inline constexpr double latencyTimeout = 20;
inline constexpr double throughputTimeout = 60;

// The speed-test programs driven: the network-quality tool, or a client the
// Linux distributions package: librespeed-cli, speedtest-cli.
enum class ClientKind { networkQuality, librespeed, speedtestCli };
inline constexpr const char* clientNames[] = {"librespeed-cli", "speedtest-cli"};
// By the program's file name; anything else is the network-quality tool.
ClientKind clientKind(const std::string& path);
// The network-quality tool where it is installed, else the first client
// named in clientNames found in `searchPath` (PATH's form); empty when none.
std::string findClient(const std::string& networkQuality, const std::string& searchPath);

// What a client's --json answer says, in milliseconds and bits per second:
// speedtest-cli's object (bits per second), librespeed-cli's array of one
// result (megabits per second).
struct ClientFigures {
    std::optional<double> ping, jitter, download, upload;
};
std::variant<ClientFigures, SpeedTestFailure> clientFigures(ClientKind kind, const std::string& bytes);

// A client's latency round ("--json --no-download --no-upload") and
// throughput run ("--json" and "--no-upload" or "--no-download"), ended at
// once when cancelled or after the timeout.
ToolOutcome<LatencyRound> clientLatency(const std::string& client, const CancelToken& cancelled,
                                        double timeoutSeconds = throughputTimeout);
ToolOutcome<ThroughputRun> clientThroughput(const std::string& client, SpeedDirection direction,
                                            const CancelToken& cancelled, double timeoutSeconds = throughputTimeout);

// The tool's JSON result, or the failure its text means.
std::variant<Json, SpeedTestFailure> result(const std::string& bytes);
// "Wi-Fi", "Ethernet", "Cellular" from other.interface-type; none otherwise.
std::optional<std::string> connection(const Json& object);
// Bits per second from a progress line such as "Downlink: capacity 245.317 Mbps".
std::optional<double> capacity(const std::string& line, const std::string& direction);
std::string directionWord(SpeedDirection direction);

// Joins the tool's progress output across reads and picks, at most every
// 0.25 s, the newest line that carries a rate for the direction.
class ProgressLines {
public:
    explicit ProgressLines(std::string direction) : direction(std::move(direction)) {}
    std::optional<double> feed(const std::string& bytes, double nowSeconds);

private:
    std::string direction;
    std::string pending;
    std::optional<double> lastReport;
};

// One latency round: the tool with "-c -d -u"; its output is drained while it
// runs, so a chatty tool never blocks on a full pipe.
ToolOutcome<LatencyRound> latency(const std::string& tool, const CancelToken& cancelled,
                                  double timeoutSeconds = latencyTimeout);

// One throughput run through a pseudo-terminal; `live` receives rates from the
// reading thread. The result file in `temporaryFolder` is removed on every way out.
ToolOutcome<ThroughputRun> throughput(const std::string& tool, SpeedDirection direction, const CancelToken& cancelled,
                                      const std::function<void(double)>& live, const std::string& temporaryFolder,
                                      double timeoutSeconds = throughputTimeout);

} // namespace SpeedTestTool
} // namespace harbex
