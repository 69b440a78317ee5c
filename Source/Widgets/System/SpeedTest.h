#pragma once

#include "Foundation/Date.h"
#include "Foundation/Signal.h"
#include "Foundation/UUID.h"
#include "Widgets/System/SpeedTestTool.h"

#include <set>

namespace harbex {

// Drives a speed-test program (the network-quality tool, or a Linux
// distribution's client: SpeedTestTool::ClientKind): two latency rounds, a
// download run and an upload run. State lives on the main queue; each tool run works on its own
// thread and hands its outcome back there.
class SpeedTest {
public:
    enum class Metric { ping = 0, jitter = 1, download = 2, upload = 3 };
    enum class PhaseKind { idle, starting, testing, finished, failed, cancelled };
    struct Phase {
        PhaseKind kind = PhaseKind::idle;
        Metric metric = Metric::ping; // for testing
        std::string message;          // for failed
        bool operator==(const Phase&) const = default;
        std::string title() const;
    };
    struct Measurement {
        UUID id;
        Date date;
        std::optional<std::string> connection;
        // The distribution's client that measured it ("speedtest-cli"); none
        // for the network-quality tool, which measures against Apple's servers.
        std::optional<std::string> client;
        std::optional<double> ping, jitter, download, upload;
        std::set<Metric> failed;
        bool hasValue() const { return ping || jitter || download || upload; }
        bool operator==(const Measurement&) const = default;
    };

    static std::string name(Metric metric);
    static bool isThroughput(Metric metric) { return metric == Metric::download || metric == Metric::upload; }

    // Without a tool, each start looks for one (SpeedTestTool::findClient on PATH).
    explicit SpeedTest(std::string tool = "", std::string temporaryFolder = "");
    // The application's one test, created on first use; its results live as
    // long as the application.
    static SpeedTest& shared();

    void start();
    void cancel();

    const Phase& phase() const { return phase_; }
    const std::optional<Measurement>& current() const { return current_; }
    const std::optional<Measurement>& stored() const { return stored_; }
    const std::optional<Measurement>& previous() const { return previous_; }
    std::optional<double> live() const { return live_; }
    // Tool runs still working on their threads (tests wait for 0).
    int runningSteps() const { return *running; }

    Signal<> changed;

    // A live rate handed to the main queue by a throughput run: kept only
    // while that metric's phase is current, so a late report is dropped.
    void reportLive(Metric metric, double rate);

private:
    template <class T>
    void perform(std::function<ToolOutcome<T>()> work, std::function<void(ToolOutcome<T>)> then);
    void runPing();
    void runJitter(std::vector<std::vector<double>> rounds);
    void runThroughput(Metric metric, std::set<Metric> failedDirections);
    void finish(std::optional<std::string> failure);
    void failAll(const std::string& message);
    void setPhase(Phase phase);

    std::string givenTool;
    std::string tool; // the one this test runs
    std::string temporaryFolder;
    Phase phase_;
    std::optional<Measurement> current_, stored_, previous_;
    std::optional<double> live_;
    CancelToken token; // the running test's own cancellation
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>>(0);

public:
    ~SpeedTest() {
        *alive = false;
        if (token)
            *token = true;
    }
};

} // namespace harbex
