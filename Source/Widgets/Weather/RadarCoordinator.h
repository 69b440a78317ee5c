#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Http/HttpClient.h"
#include "Widgets/Weather/RadarTiles.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {
class UserDefaults;
}

namespace harbex::weather {

// The rain radar of one map: reads the radar service's list of frames once,
// takes the newest past frame and fetches its tiles as the map asks for them.
// Every failure leaves the map without a radar, silently. Lives on the main
// thread; a fetch that ends after the map has gone touches nothing.
class RadarCoordinator : public std::enable_shared_from_this<RadarCoordinator> {
public:
    static constexpr int maximumLevel = 7; // no radar tiles above this level
    static constexpr double overlayAlpha = 0.75;
    static constexpr const char* documentPath = "/public/weather-maps.json";
    static constexpr const char* tileSuffix = "/256/{z}/{x}/{y}/2/1_1.png";

    // The parts of the weather-maps document the map reads; every one is required.
    struct Maps {
        std::string host;
        std::vector<std::string> past; // frame paths, oldest first
    };
    static std::optional<Maps> decode(std::string_view body);
    // The document's address; none when the base is empty or not http(s).
    static std::optional<std::string> documentURL(const std::string& serviceBase);
    // The service's base address as the settings give it; empty when none is set.
    static std::string serviceAddress(const UserDefaults& defaults);

    // `changed` runs on the main thread when the template or a tile arrives.
    static std::shared_ptr<RadarCoordinator> make(std::string serviceBase, std::function<void()> changed,
                                                  HttpClient* http = nullptr);

    // Starts the one fetch of the frame list (later calls do nothing).
    void loadRadar();
    // The newest frame's tile address pattern, once known.
    const std::optional<std::string>& tileTemplate() const { return pattern; }
    // A tile's image bytes when fetched; otherwise asks for it once and gives nothing.
    // Nothing is ever asked above `maximumLevel` or before the template is known.
    std::shared_ptr<const std::string> tile(RadarTiles::TileKey key);

    RadarCoordinator(std::string serviceBase, std::function<void()> changed, HttpClient* http);

private:
    std::string base;
    std::function<void()> changed;
    HttpClient* http;
    bool started = false;
    std::optional<std::string> pattern;
    std::map<std::string, std::shared_ptr<const std::string>> tiles; // by "z/x/y"; null while in flight or failed
};

} // namespace harbex::weather
