/*
 * Draws a place on a plain map with rain radar on top, and lets the user drag and zoom it. `body`
 * keeps the camera, the drag, the pin's place and the radar coordinator as state under the map's
 * identity, and `map` builds the layers from them. Gestures and buttons store a new camera;
 * drawing with it asks the coordinator for the tiles in view, and each one that arrives bumps a
 * revision so that the map is drawn again.
 */
#include "Widgets/Weather/Views/RadarMap.h"

#include "UI/State.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;
using namespace weather;

// The zoom at which regionMetres fill `points` at this latitude, kept within the map's limits.
double RadarMap::initialZoom(double latitude, double points) {
    return std::clamp(RadarTiles::zoomFor(regionMetres, latitude, points), minimumZoom, maximumZoom);
}

View RadarMap::map(const Camera& camera, RadarCoordinator* coordinator) const {
    // The width of the whole world in points, 2048 at zoom 3; it turns distances in the unit world
    // into distances on the canvas.
    const double world = RadarTiles::tileSide * std::pow(2.0, camera.zoom);
    // Layers are listed from the bottom up: background, grid, radar, pin.
    std::vector<View> layers{Rectangle().fill(Color(0.78, 0.82, 0.80)).frame(canvas.width, canvas.height)};
    // The plain base: faint lines along the tiles of the level in view, so that moving reads.
    for (const auto& tile : RadarTiles::covering(camera.centre, camera.zoom, canvas, int(maximumZoom)))
        layers.push_back(Rectangle()
                             .stroke(Color(0.35, 0.42, 0.45, 0.18), 0.5)
                             .frame(tile.frame.size.width, tile.frame.size.height)
                             .offset(tile.frame.origin.x, tile.frame.origin.y)
                             .testId("weather.radar.grid"));
    if (coordinator) {
        // Covered separately from the grid, because radar tiles stop at their own maximum level
        // and are stretched beyond it.
        for (const auto& tile :
             RadarTiles::covering(camera.centre, camera.zoom, canvas, RadarCoordinator::maximumLevel)) {
            // Asking is also what starts the fetch, so only tiles that come into view are loaded.
            // One that isn't there yet is skipped and shows up in a later redraw.
            auto bytes = coordinator->tile(tile.key);
            if (!bytes)
                continue;
            layers.push_back(Image(std::make_shared<EncodedImage>(EncodedImage{{bytes->begin(), bytes->end()}}))
                                 .resizable()
                                 .frame(tile.frame.size.width, tile.frame.size.height)
                                 .opacity(RadarCoordinator::overlayAlpha)
                                 .offset(tile.frame.origin.x, tile.frame.origin.y)
                                 .testId("weather.radar.tile." + tile.key.text()));
        }
    }
    // The pin stands on the place: its point at the bottom of the marker.
    const Point place = RadarTiles::unitPoint(latitude, longitude);
    const double pinSize = 26;
    // Half the pin's width but its full height is taken off, which puts the middle of its bottom
    // edge on the place. On a 300 × 200 canvas centred on the place, the pin's corner is at 137,
    // 74.
    const double pinX = (place.x - camera.centre.x) * world + canvas.width / 2 - pinSize / 2;
    const double pinY = (place.y - camera.centre.y) * world + canvas.height / 2 - pinSize;
    layers.push_back(Symbol("mappin")
                         .font(Font::system(pinSize))
                         .foregroundStyle(Color(0.92, 0.26, 0.22))
                         .shadow(Shadow{Color::black.opacity(0.3), 2, 0, 1})
                         .frame(pinSize, pinSize)
                         .offset(pinX, pinY)
                         .testId("weather.radar.pin"));
    return ZStack(Alignment::topLeading, std::move(layers)).frame(canvas.width, canvas.height, Alignment::topLeading);
}

namespace {

using Camera = RadarMap::Camera;

View zoomButton(const std::string& symbol, std::function<void()> action, const std::string& id) {
    return Button(Symbol(symbol)
                      .font(Font::system(12, Weight::semibold))
                      .frame(24, 22)
                      .background(Rectangle().fill(Color::clear)),
                  std::move(action))
        .testId(id);
}

// Plus and minus, a whole zoom level a click, within the map's levels.
View zoomControls(const State<Camera>& camera) {
    auto zoomBy = [camera](double step) {
        // Read at the click, so each step starts from the camera as it is then, including any drag
        // since the controls were built.
        Camera next = camera.value();
        // Rounding brings a fractional zoom to a whole level: within the limits, plus takes 5.4 to
        // 6 and 5.6 to 7. The clamp comes last, so the limits hold whatever the step.
        next.zoom = std::clamp(std::round(next.zoom + step), RadarMap::minimumZoom, RadarMap::maximumZoom);
        camera.set(next);
    };
    return VStack(Alignment::center, 0,
                  {
                      zoomButton(
                          "plus", [zoomBy] { zoomBy(1); }, "weather.radar.zoomIn"),
                      Divider().frame(16, 1),
                      zoomButton(
                          "minus", [zoomBy] { zoomBy(-1); }, "weather.radar.zoomOut"),
                  })
        .foregroundStyle(Color(0.2, 0.22, 0.25))
        .background(RoundedRectangle(7, CornerStyle::continuous).fill(Color(1, 1, 1, 0.85)));
}

// A drag moves the centre with the pointer, round the world sideways and within it up and down.
std::function<void(const DragGestureValue&)> mapDragger(State<Camera> camera, State<std::optional<Point>> drag) {
    return [camera, drag](const DragGestureValue& value) {
        // Forgetting the last position makes the next drag begin at its own start; kept, it would
        // make the map jump by the distance between the two drags.
        if (value.phase == DragGestureValue::Phase::ended) {
            drag.set(std::nullopt);
            return;
        }
        // Each event moves the map by the distance since the previous one, and the first by the
        // distance from the drag's start.
        const Point last = drag.value().value_or(value.startLocation);
        const double world = RadarTiles::tileSide * std::pow(2.0, camera->zoom);
        Camera next = camera.value();
        // The centre moves against the pointer, so the map follows it. At zoom 3, 256 points to
        // the right take 256 / 2048 = 0.125 off x.
        next.centre.x -= (value.location.x - last.x) / world;
        next.centre.y = std::clamp(next.centre.y - (value.location.y - last.y) / world, 0.0, 1.0);
        // Brings x back into 0 to 1 after crossing the edge: -0.125 becomes 0.875. y is clamped
        // instead, since the world doesn't wrap at the poles.
        next.centre.x -= std::floor(next.centre.x);
        camera.set(next);
        drag.set(value.location);
    };
}

} // namespace

View RadarMap::body() const {
    // The builder below captures this copy instead of `this`, so it doesn't depend on how long the
    // view object lives.
    const RadarMap self = *this;
    return Stateful(identity, Camera{RadarTiles::unitPoint(latitude, longitude), initialZoom(latitude)},
                    [self](State<Camera> camera) {
                        // Only the change matters: the number is read just to add one to it. The
                        // keys here are built from the identity, so maps shown side by side need
                        // different ones.
                        auto revision = State<int>::at(self.identity + ".revision", 0);
                        auto drag = State<std::optional<Point>>::at(self.identity + ".drag", std::nullopt);
                        auto coordinator =
                            State<std::shared_ptr<RadarCoordinator>>::at(self.identity + ".coordinator", nullptr);
                        // A map shown again with another place keeps its first pin, as it keeps its region and radar.
                        auto place = State<Point>::at(self.identity + ".place", Point{self.latitude, self.longitude});
                        // The stored Point holds latitude in x and longitude in y, as plain
                        // degrees and not as a projected place.
                        RadarMap pinned = self;
                        pinned.latitude = place->x;
                        pinned.longitude = place->y;
                        // While a coordinator is held, a different serviceBase or http client
                        // passed to the same map has no effect.
                        if (!coordinator.value()) {
                            // Made once per map: the radar arrives through `changed`, which redraws it.
                            auto made = RadarCoordinator::make(
                                self.serviceBase, [revision] { revision.set(revision.value() + 1); }, self.http);
                            made->loadRadar();
                            coordinator.set(made);
                        }
                        View controls = zoomControls(camera);
                        // `map` gets a bare pointer and doesn't keep it; the state owns the
                        // coordinator.
                        return pinned.map(camera.value(), coordinator.value().get())
                            .frame(Frame{.minWidth = 0, .maxWidth = infinity, .minHeight = 0, .maxHeight = infinity})
                            .clipped()
                            .onDragGesture(mapDragger(camera, drag))
                            .overlay(Alignment::topTrailing, controls.padding(8));
                    });
}

} // namespace harbex
