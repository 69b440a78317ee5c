/*
 * Runs a speed test as a chain of steps: ping, jitter, download, upload, then finish(). Each step
 * hands its tool call to perform(), which runs it on a worker thread and brings the outcome back
 * to the main queue, where the next step starts. The steps fill current_; previous_ holds the
 * result that cancel() brings back, and stored_ the last one that finished without failure. Each
 * test has its own cancel token, which keeps late work of an earlier test out of a later one.
 */
#include "Widgets/System/SpeedTest.h"

#include "Foundation/MainQueue.h"
#include "Widgets/System/SpeedTestMath.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace harbex {

std::string SpeedTest::name(Metric metric) {
    switch (metric) {
    case Metric::ping: return "Ping";
    case Metric::jitter: return "Jitter";
    case Metric::download: return "Download";
    case Metric::upload: return "Upload";
    }
    return "";
}

std::string SpeedTest::Phase::title() const {
    switch (kind) {
    case PhaseKind::testing: return "Testing " + name(metric) + "\u2026";
    case PhaseKind::starting: return "Starting\u2026";
    default: return "";
    }
}

// An empty tool makes start() search PATH each time. Inside the initialiser, temporaryFolder means
// the parameter, not the member.
SpeedTest::SpeedTest(std::string tool, std::string temporaryFolder)
    : givenTool(std::move(tool)),
      temporaryFolder(temporaryFolder.empty() ? std::filesystem::temp_directory_path().string()
                                              : std::move(temporaryFolder)) {}

// Nothing here deletes the object, so work still pending at exit doesn't meet a destroyed one.
SpeedTest& SpeedTest::shared() {
    static SpeedTest* test = new SpeedTest();
    return *test;
}

// Listeners run after the phase is stored, so values they should see along with it must be set
// before this call.
void SpeedTest::setPhase(Phase phase) {
    phase_ = std::move(phase);
    changed.emit();
}

void SpeedTest::start() {
    if (phase_.kind == PhaseKind::starting || phase_.kind == PhaseKind::testing)
        return;
    if (givenTool.empty()) {
        const char* search = std::getenv("PATH");
        tool = SpeedTestTool::findClient(SpeedTestTool::toolPath, search ? search : "");
    } else {
        tool = givenTool;
    }
    // The directory check is needed because access() with X_OK also succeeds for a folder that can
    // be searched. Failing here leaves current_ and its values as they were.
    if (tool.empty() || ::access(tool.c_str(), X_OK) != 0 || std::filesystem::is_directory(tool)) {
        setPhase({PhaseKind::failed, Metric::ping,
                  "This computer doesn\u2019t have a speed test program. Install speedtest-cli or librespeed-cli."});
        return;
    }
    // A result without values isn't worth bringing back, so previous_ then stays empty and
    // cancel() takes its other branch.
    if (current_ && current_->hasValue())
        previous_ = current_;
    Measurement fresh;
    fresh.id = UUID::random();
    fresh.date = MainQueue::shared().now();
    if (SpeedTestTool::clientKind(tool) != SpeedTestTool::ClientKind::networkQuality)
        fresh.client = std::filesystem::path(tool).filename().string();
    current_ = fresh;
    live_.reset();
    // A new token instead of a reset one: work left from a cancelled test still holds the old
    // token, which stays true.
    token = std::make_shared<std::atomic<bool>>(false);
    setPhase({PhaseKind::starting});
    const auto mine = token;
    std::weak_ptr<bool> weakAlive = alive;
    // Posted rather than called, so start() returns in the starting phase and a cancel() before
    // the queue's next turn stops the test before any tool runs.
    MainQueue::shared().post([this, mine, weakAlive] {
        if (auto living = weakAlive.lock(); living && *living && !*mine)
            runPing();
    });
}

// `work` runs off the main queue and may outlive this object, so it must capture copies and not
// `this`. `then` may use `this`, because it runs on the main queue after the alive and token
// checks.
template <class T>
void SpeedTest::perform(std::function<ToolOutcome<T>()> work, std::function<void(ToolOutcome<T>)> then) {
    const CancelToken mine = token;
    std::weak_ptr<bool> weakAlive = alive;
    auto counter = running;
    ++*counter;
    std::thread([work = std::move(work), then = std::move(then), mine, weakAlive, counter]() mutable {
        auto outcome = work();
        MainQueue::shared().post([then = std::move(then), outcome = std::move(outcome), mine, weakAlive, counter] {
            // Counted down ahead of the checks, so cancelled tests and destroyed owners still
            // release their count.
            --*counter;
            auto living = weakAlive.lock();
            // A run resumes into its own test only: a cancelled test's late
            // outcome must never reach the test that replaced it.
            if (!living || !*living || *mine)
                return;
            if (std::holds_alternative<SpeedTestCancelled>(outcome))
                return;
            then(std::move(outcome));
        });
    }).detach();
}

// The marks go in before finish(), which may put stored_ in place of a current_ without values;
// they then go with it.
void SpeedTest::failAll(const std::string& message) {
    if (current_)
        current_->failed = {Metric::ping, Metric::jitter, Metric::download, Metric::upload};
    finish(message);
}

namespace {

bool isClient(const std::string& tool) {
    return SpeedTestTool::clientKind(tool) != SpeedTestTool::ClientKind::networkQuality;
}

// A latency round of the tool: a client's gives one ping (and its own jitter).
ToolOutcome<LatencyRound> latencyRound(const std::string& tool, const CancelToken& cancelled) {
    if (isClient(tool))
        return SpeedTestTool::clientLatency(tool, cancelled);
    return SpeedTestTool::latency(tool, cancelled);
}

} // namespace

void SpeedTest::runPing() {
    setPhase({PhaseKind::testing, Metric::ping});
    const auto path = tool;
    const auto mine = token;
    perform<LatencyRound>([path, mine] { return latencyRound(path, mine); },
                          [this, client = isClient(tool)](ToolOutcome<LatencyRound> outcome) {
                              if (auto* failure = std::get_if<SpeedTestFailure>(&outcome))
                                  return failAll(failure->message);
                              auto& round = std::get<LatencyRound>(outcome);
                              // This path skips runJitter(). It leaves the connection unset, so
                              // runThroughput() takes it from the first run that succeeds.
                              if (client && round.jitter && !round.samples.empty()) {
                                  // The client measured the jitter along with the ping.
                                  current_->ping = round.samples.front();
                                  setPhase({PhaseKind::testing, Metric::jitter});
                                  current_->jitter = *round.jitter;
                                  return runThroughput(Metric::download, {});
                              }
                              // One sample is enough for a client, since its round is a single
                              // ping; the other tool must give two.
                              if (round.samples.size() < (client ? 1u : 2u))
                                  return failAll("Couldn\u2019t reach the test server. Check the internet connection "
                                                 "and try again.");
                              current_->connection = round.connection;
                              current_->ping = SpeedTestMath::median(round.samples);
                              runJitter({round.samples});
                          });
}

// `rounds` arrives with the ping step's samples. For a client, a ping of 20 followed by one of 24
// becomes the single group {20, 24}; for the other tool the new round is a group of its own. A
// failed round doesn't end the test: the jitter then comes from the ping samples alone.
void SpeedTest::runJitter(std::vector<std::vector<double>> rounds) {
    setPhase({PhaseKind::testing, Metric::jitter});
    const auto path = tool;
    const auto mine = token;
    perform<LatencyRound>([path, mine] { return latencyRound(path, mine); },
                          [this, rounds, client = isClient(tool)](ToolOutcome<LatencyRound> outcome) mutable {
                              if (auto* round = std::get_if<LatencyRound>(&outcome)) {
                                  // A client's rounds are one ping each: the jitter is their spread.
                                  if (client && !rounds.empty())
                                      rounds.front().insert(rounds.front().end(), round->samples.begin(),
                                                            round->samples.end());
                                  else
                                      rounds.push_back(round->samples);
                              }
                              current_->jitter = SpeedTestMath::jitter(rounds);
                              runThroughput(Metric::download, {});
                          });
}

// Both directions share one token, so the phase check is what keeps a late download rate from
// showing during the upload.
void SpeedTest::reportLive(Metric metric, double rate) {
    if (phase_ != Phase{PhaseKind::testing, metric})
        return;
    live_ = rate;
    changed.emit();
}

// Called once per direction. `failedDirections` carries a failed download into the upload's pass,
// which then picks the closing message.
void SpeedTest::runThroughput(Metric metric, std::set<Metric> failedDirections) {
    live_.reset();
    setPhase({PhaseKind::testing, metric});
    const auto path = tool;
    const auto folder = temporaryFolder;
    const auto mine = token;
    std::weak_ptr<bool> weakAlive = alive;
    const auto direction = metric == Metric::download ? SpeedDirection::download : SpeedDirection::upload;
    // Rates are reported from the worker's side, so they hop to the main queue and pass the same
    // checks as an outcome. A client's run isn't given this callback and shows no live rate.
    auto live = [this, metric, mine, weakAlive](double rate) {
        MainQueue::shared().post([this, metric, mine, weakAlive, rate] {
            if (auto living = weakAlive.lock(); living && *living && !*mine)
                reportLive(metric, rate);
        });
    };
    perform<ThroughputRun>(
        [path, folder, mine, direction, live] {
            if (isClient(path))
                return SpeedTestTool::clientThroughput(path, direction, mine);
            return SpeedTestTool::throughput(path, direction, mine, live, folder);
        },
        [this, metric, failedDirections](ToolOutcome<ThroughputRun> outcome) mutable {
            if (auto* run = std::get_if<ThroughputRun>(&outcome)) {
                if (!current_->connection)
                    current_->connection = run->connection;
                (metric == Metric::download ? current_->download : current_->upload) = run->value;
            } else {
                // A failed direction is recorded and the test goes on, so a failed download still
                // lets the upload run.
                current_->failed.insert(metric);
                failedDirections.insert(metric);
            }
            live_.reset();
            if (metric == Metric::download)
                return runThroughput(Metric::upload, failedDirections);
            const bool down = failedDirections.count(Metric::download) > 0;
            const bool up = failedDirections.count(Metric::upload) > 0;
            if (down && up)
                finish("The download and upload tests didn\u2019t complete.");
            else if (down)
                finish("The download test didn\u2019t complete.");
            else if (up)
                finish("The upload test didn\u2019t complete.");
            else
                finish(std::nullopt);
        });
}

// A clean result with values becomes stored_. If one direction failed but current_ has values, it
// stays on show in the failed phase while stored_ keeps the older result. Without any values,
// stored_ takes its place if there is one.
void SpeedTest::finish(std::optional<std::string> failure) {
    live_.reset();
    previous_.reset();
    if (current_)
        current_->date = MainQueue::shared().now();
    if (!failure && current_ && current_->hasValue()) {
        stored_ = current_;
        setPhase({PhaseKind::finished});
        return;
    }
    if ((!current_ || !current_->hasValue()) && stored_)
        current_ = stored_;
    if (failure)
        setPhase({PhaseKind::failed, Metric::ping, *failure});
    else
        setPhase({PhaseKind::finished});
}

void SpeedTest::cancel() {
    if (phase_.kind != PhaseKind::starting && phase_.kind != PhaseKind::testing)
        return;
    // Set before the results are put back, so outcomes and rates already queued are dropped when
    // their turn comes.
    if (token)
        *token = true; // ends a throughput run's tool at once
    live_.reset();
    // The earlier result wins over a partial new one. With no earlier result, a partial one that
    // has values is kept, and one without is removed.
    if (previous_) {
        current_ = previous_;
        previous_.reset();
    } else if (!current_ || !current_->hasValue()) {
        current_.reset();
    }
    setPhase({PhaseKind::cancelled});
}

} // namespace harbex
