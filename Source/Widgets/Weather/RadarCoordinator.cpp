/*
 * Loads the radar's frame list, turns its newest frame into a tile address pattern and keeps the
 * tile images fetched with it. The map works by asking again: `tile` returns what is there or
 * starts a fetch, and `changed` tells the map to redraw once the pattern or a tile has come. Tiles
 * stay in memory as long as the coordinator does.
 */
#include "Widgets/Weather/RadarCoordinator.h"

#include "Foundation/Json.h"
#include "Foundation/UserDefaults.h"

namespace harbex::weather {

std::optional<RadarCoordinator::Maps> RadarCoordinator::decode(std::string_view body) {
    auto json = parseJsonObject(body);
    if (!json)
        return std::nullopt;
    const auto host = json->find("host");
    const auto radar = json->find("radar");
    if (host == json->end() || !host->is_string() || radar == json->end() || !radar->is_object())
        return std::nullopt;
    const auto past = radar->find("past");
    if (past == radar->end() || !past->is_array())
        return std::nullopt;
    Maps maps;
    maps.host = host->get<std::string>();
    // One malformed frame rejects the whole document. An empty list decodes, and loadRadar turns
    // it away.
    for (const auto& frame : *past) {
        if (!frame.is_object())
            return std::nullopt;
        const auto path = frame.find("path");
        if (path == frame.end() || !path->is_string())
            return std::nullopt;
        maps.past.push_back(path->get<std::string>());
    }
    return maps;
}

std::optional<std::string> RadarCoordinator::documentURL(const std::string& serviceBase) {
    // The prefix test is case-sensitive and also rejects an empty base.
    if (serviceBase.rfind("https://", 0) != 0 && serviceBase.rfind("http://", 0) != 0)
        return std::nullopt;
    std::string base = serviceBase;
    // documentPath brings its own slash, so a base ending in two would otherwise give three in a
    // row.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + documentPath;
}

std::string RadarCoordinator::serviceAddress(const UserDefaults& defaults) {
    return WidgetSettings::weatherRadarAddress.string(defaults).value_or("");
}

std::shared_ptr<RadarCoordinator> RadarCoordinator::make(std::string serviceBase, std::function<void()> changed,
                                                         HttpClient* http) {
    // The object must be owned by a shared_ptr: otherwise weak_from_this gives an empty pointer
    // and the replies are dropped.
    return std::make_shared<RadarCoordinator>(std::move(serviceBase), std::move(changed), http);
}

// A null client selects the shared one.
RadarCoordinator::RadarCoordinator(std::string serviceBase, std::function<void()> changed, HttpClient* http)
    : base(std::move(serviceBase)), changed(std::move(changed)), http(http ? http : &HttpClient::shared()) {}

void RadarCoordinator::loadRadar() {
    if (started)
        return;
    // Set before the address is checked, so neither an unusable base nor a failed fetch is tried
    // again.
    started = true;
    const auto url = documentURL(base);
    if (!url)
        return;
    HttpRequest request;
    request.url = *url;
    std::weak_ptr<RadarCoordinator> weak = weak_from_this();
    http->send(std::move(request), [weak](HttpClient::Result result) {
        auto self = weak.lock();
        if (!self || !result)
            return;
        // Only a body that decodes counts, whatever the status says.
        const auto maps = decode(result->body);
        if (!maps || maps->past.empty())
            return;
        // The {z}, {x} and {y} markers stay in the pattern until `tile` fills them in for each
        // key.
        self->pattern = maps->host + maps->past.back() + tileSuffix;
        if (self->changed)
            self->changed();
    });
}

std::shared_ptr<const std::string> RadarCoordinator::tile(RadarTiles::TileKey key) {
    if (!pattern || key.z > maximumLevel || key.z < 0)
        return nullptr;
    const std::string name = key.text();
    if (auto found = tiles.find(name); found != tiles.end())
        return found->second;
    // The null entry marks the tile as asked for; without it each redraw during the fetch would
    // send another request. A failed fetch leaves it in place, so the tile isn't asked for again.
    tiles[name] = nullptr;
    HttpRequest request;
    request.url = RadarTiles::url(*pattern, key);
    std::weak_ptr<RadarCoordinator> weak = weak_from_this();
    http->send(std::move(request), [weak, name](HttpClient::Result result) {
        auto self = weak.lock();
        if (!self || !result || result->status < 200 || result->status > 299 || result->body.empty())
            return;
        self->tiles[name] = std::make_shared<const std::string>(std::move(result->body));
        if (self->changed)
            self->changed();
    });
    return nullptr;
}

} // namespace harbex::weather
