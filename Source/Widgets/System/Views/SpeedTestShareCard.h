#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Date.h"
#include "UI/View.h"
#include "Widgets/Share/ShareImage.h"
#include "Widgets/System/NetworkSpeedUnit.h"
#include "Widgets/System/SpeedTest.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace harbex {

// What the share card shows of one measurement: only values that are finite,
// not negative and below 10^15 count.
struct SpeedTestShareSnapshot {
    Date date;
    std::optional<std::string> connection;
    std::optional<std::string> client; // the distribution's client that measured it
    NetworkSpeedUnit unit = NetworkSpeedUnit::mbps;
    std::map<SpeedTest::Metric, double> values;
    std::set<SpeedTest::Metric> failed;

    static SpeedTestShareSnapshot of(const SpeedTest::Measurement& measurement, NetworkSpeedUnit unit);
    bool operator==(const SpeedTestShareSnapshot&) const = default;
};

// Which parts the card draws, from the preview's enabled option ids
// ("metric.2" is the download; "unit", "connection", "timestamp", "footer").
struct SpeedTestShareSelection {
    std::set<SpeedTest::Metric> metrics;
    bool unit = false, connection = false, timestamp = false, footer = false;
    static SpeedTestShareSelection of(const std::set<std::string>& enabled);
};

struct SpeedTestShareCard {
    SpeedTestShareSnapshot measurement;
    SpeedTestShareSelection selection;

    static constexpr double width = 560;
    ui::View body() const;
    // "Harbex Speed Test 2026-03-14 at 09.05.png"
    static std::string fileName(const SpeedTestShareSnapshot& snapshot);
};

namespace SpeedTestShareImage {

const std::vector<ShareImage::Option>& options();

// What sharing needs from the windowing side: the preview, the picture
// drawing and the alert shown when there is nothing to share.
struct Presenter {
    std::function<void(const ShareImage::Configuration&)> present;
    std::function<std::optional<ShareImage::Bytes>(const ui::View&, Size, double scale)> png;
    std::function<void(const std::string& message, const std::string& information)> alert;
};

ShareImage::Configuration configuration(const SpeedTestShareSnapshot& snapshot, const Presenter& presenter);
// Opens the preview for the measurement, or says there is nothing to share yet.
void share(const SpeedTest::Measurement& measurement, NetworkSpeedUnit unit, const Presenter& presenter);

} // namespace SpeedTestShareImage

} // namespace harbex
