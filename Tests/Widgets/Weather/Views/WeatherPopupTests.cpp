/*
 * Tests the weather popup and its radar map in two ways: by painting whole scenes to PNG files,
 * and by asking an Inspector which texts a view holds and what its buttons do. The popup tests
 * share one recorded ten-day forecast, decoded by WeatherRequests, and a fixed now, so that day
 * names and ages come out alike on each run. popup() builds the view with its locale and sites
 * set, and Calls records what its closures were asked to do. The radar render also needs a
 * loopback server, whose routes must be in place before the scene is laid out.
 */
#include "Foundation/Calendar.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/PlatformWorld.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Weather/LoopbackServer.h"
#include "Widgets/Weather/RadarCoordinator.h"
#include "Widgets/Weather/Views/RadarMap.h"
#include "Widgets/Weather/Views/WeatherPopup.h"
#include "Widgets/Weather/WeatherRequests.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using namespace weather;
using harbex::testing::LoopbackServer;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

const TimeZone oslo = *TimeZone::named("Europe/Oslo");

// A recorded ten-day answer of the forecast service for Oslo in December.
std::string tenDayAnswer() {
    // The values hold the edges the tests look for: chances of 19 and 20 on either side of the
    // least one shown, a missing chance on the last day, and temperatures whose rounding differs
    // from cutting off the decimals.
    return R"({"latitude": 59.91, "longitude": 10.75, "utc_offset_seconds": 3600, "timezone": "Europe/Oslo",
      "current": {"time": "2026-12-17T13:00", "temperature_2m": -2.6, "weather_code": 71, "is_day": 1,
                  "apparent_temperature": -7.4, "relative_humidity_2m": 86, "wind_speed_10m": 14.2},
      "daily": {"time": ["2026-12-17", "2026-12-18", "2026-12-19", "2026-12-20", "2026-12-21",
                         "2026-12-22", "2026-12-23", "2026-12-24", "2026-12-25", "2026-12-26"],
                "weather_code": [71, 73, 3, 2, 0, 61, 80, 3, 71, 1],
                "temperature_2m_max": [-1.2, -3.4, -0.5, 1.8, 2.6, 4.1, 3.3, 0.4, -2.0, -4.5],
                "temperature_2m_min": [-6.8, -9.1, -7.5, -4.2, -3.0, 0.6, -0.4, -3.9, -8.2, -11.3],
                "precipitation_probability_max": [65, 82, 19, 20, 5, 71, 48, 12, 55, null]}})";
}

// The now given here is the time the reading counts as updated, so a test makes an older reading
// by passing an earlier one.
WeatherSnapshot recordedSnapshot(Date now) {
    auto snapshot = WeatherRequests::decodeForecast(tenDayAnswer(), {"Oslo", 59.91, 10.75}, true, now);
    // ASSERT cannot be used in a function that returns a value. After a failure the empty snapshot
    // lets the caller go on to its own checks.
    EXPECT_TRUE(snapshot);
    return snapshot.value_or(WeatherSnapshot{});
}

// Ten minutes after the recorded reading of 13:00. This has to stay below oslo: globals in one
// file are initialised from top to bottom, and this one reads it.
const Date now = *Calendar(oslo).date({2026, 12, 17, 13, 10});

struct Calls {
    int refreshes = 0, settings = 0;
    std::vector<std::string> opened;
};

// The closures keep the calls pointer, so the Calls object must outlive the popup and its copies.
// showSettings stays unset either way; a test that wants it sets it itself.
WeatherPopup popup(std::optional<WeatherSnapshot> snapshot, Calls* calls = nullptr) {
    WeatherPopup p;
    p.snapshot = std::move(snapshot);
    p.now = now;
    p.locale = "en_US";
    p.forecastSite = "https://forecast.test";
    p.radarSite = "https://radar-site.test";
    if (calls) {
        p.refresh = [calls] { ++calls->refreshes; };
        p.openURL = [calls](const std::string& url) { calls->opened.push_back(url); };
    }
    return p;
}

// With 16 points of padding on each side the result is 552 by 392, the size the radar render gives
// its scene.
View framed(View content) {
    return content.frame(520, 360)
        .padding(16)
        .colorScheme(ColorScheme::dark)
        .background(RoundedRectangle(18).fill(Color(0.13, 0.15, 0.2)));
}

// Radar tiles as the service draws them: soft bands of rain, transparent elsewhere.
std::string radarTile(int seed) {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colours[] = {QColor(40, 160, 240, 200), QColor(60, 200, 90, 210), QColor(240, 210, 60, 220)};
    // Three ellipses round one centre, with the base radii 90, 62 and 34, each painted over the
    // last. The seed moves the centre, from 60, 90 for seed 0 to 97, 143 for seed 1, so
    // neighbouring tiles can be told apart in the picture.
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(colours[i]);
        const double r = 90 - 28 * i;
        painter.drawEllipse(QPointF(60 + (seed * 37) % 140, 90 + (seed * 53) % 110), r * 1.3, r * 0.8);
    }
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Takes a live scene and not a view, so that the tiles it has loaded so far are in the picture.
// The image has two pixels to the point: a 552 by 392 scene gives 1104 by 784.
Status paintScene(Scene& scene, Size size, const std::string& path) {
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(2, 2);
    paint(painter, scene.layout());
    painter.end();
    if (!image.save(QString::fromStdString(path)))
        return makeError("Could not write " + path);
    return {};
}

TEST(WeatherPopupRender, ForecastWithTheRadarFromALoopbackServer) {
    ManualClock clock(now);
    LoopbackServer server;
    server.answer(
        RadarCoordinator::documentPath, 200,
        R"({"host": ")" + server.url() +
            R"(", "radar": {"past": [{"time": 1, "path": "/v2/radar/old"}, {"time": 2, "path": "/v2/radar/new"}]}})");
    const WeatherSnapshot s = recordedSnapshot(now);
    const RadarMap map{s.location.latitude, s.location.longitude};
    // Works out the tiles for the map's first zoom and canvas, to know which addresses to serve
    // and how many tile requests to wait for.
    const auto tiles =
        RadarTiles::covering(RadarTiles::unitPoint(s.location.latitude, s.location.longitude),
                             RadarMap::initialZoom(s.location.latitude), map.canvas, RadarCoordinator::maximumLevel);
    int seed = 0;
    // Each tile gets its own seed. The body is captured by value because the handler runs later,
    // on a server thread.
    for (const auto& tile : tiles) {
        const std::string body = radarTile(seed++);
        server.route(
            "/v2/radar/new/256/" + tile.key.text() + "/2/1_1.png",
            [body](const httplib::Request&, httplib::Response& response) { response.set_content(body, "image/png"); });
    }
    WeatherPopup p = popup(s);
    p.radarService = server.url();
    // The scene gets a copy of p, so the radar service has to be set before this line.
    Scene scene([p] { return framed(p.body()); }, {552, 392});
    scene.layout();
    // Laying out on every turn lets the map ask for tiles once the template has come in. The count
    // must match exactly: a tile asked for twice would push it past tiles.size() and the wait
    // would fail. It counts requests, not finished downloads, hence the short extra wait below.
    ASSERT_TRUE(clock.runUntil([&] {
        scene.layout();
        std::size_t served = 0;
        for (const auto& seen : server.requests())
            served += seen.path.find("/v2/radar/new/256/") == 0;
        return served == tiles.size() && !scene.needsUpdate();
    }));
    clock.runUntil([] { return false; }, 0.3); // the last tiles' completions
    ASSERT_TRUE(paintScene(scene, {552, 392}, pngPath("WeatherPopup")));
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Today"));
    EXPECT_TRUE(inspector.find("Oslo"));
    EXPECT_TRUE(inspector.find(TestId{"weather.radar.pin"}));
    EXPECT_TRUE(inspector.find(TestId{"weather.radar.tile." + tiles.front().key.text()}));
    // Both frames are in the document, so this shows that the older one's tiles were not fetched
    // as well.
    EXPECT_EQ(server.count("/v2/radar/old/256/" + tiles.front().key.text() + "/2/1_1.png"), 0u);
}

TEST(WeatherPopupRender, LoadingProblemsAndAStaleReading) {
    ManualClock clock(now);
    WeatherPopup loading = popup(std::nullopt);
    loading.isLoading = true;
    WeatherPopup permission = popup(std::nullopt);
    permission.issue = WeatherIssue::locationPermission();
    WeatherPopup notFound = popup(std::nullopt);
    notFound.issue = WeatherIssue::cityNotFound("Atlantis");
    WeatherSnapshot old = recordedSnapshot(now - 3 * 3600);
    // Four days instead of ten, so the sheet also shows a short list.
    old.daily.resize(4);
    WeatherPopup stale = popup(old);
    stale.issue = WeatherIssue::offline();
    stale.isStale = true;
    const View sheet = VStack(Alignment::leading, 12,
                              {
                                  HStack(Alignment::top, 12, {framed(loading.body()), framed(permission.body())}),
                                  HStack(Alignment::top, 12, {framed(notFound.body()), framed(stale.body())}),
                              })
                           .padding(12)
                           .background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    // With an empty proposal the sheet takes its natural size. Only the writing is asserted here;
    // the look of the four states is left to the eye.
    ASSERT_TRUE(writePng(sheet, sizeThatFits(sheet, Proposal{}), 2, pngPath("WeatherPopupStates")));
}

TEST(WeatherPopup, TheStateFollowsSnapshotIssueAndLoading) {
    struct Case {
        bool snapshot;
        bool issue;
        bool loading;
        WeatherPopup::State expected;
    };
    // A snapshot wins over everything else, then loading wins over an issue. With none of the
    // three the popup counts as loading, so an issue shows only when there is no snapshot and no
    // load under way.
    const Case cases[] = {
        {true, true, true, WeatherPopup::State::forecast},   {true, false, false, WeatherPopup::State::forecast},
        {false, true, false, WeatherPopup::State::problem},  {false, true, true, WeatherPopup::State::loading},
        {false, false, false, WeatherPopup::State::loading},
    };
    for (const Case& c : cases) {
        WeatherPopup p = popup(c.snapshot ? std::optional(recordedSnapshot(now)) : std::nullopt);
        if (c.issue)
            p.issue = WeatherIssue::offline();
        p.isLoading = c.loading;
        EXPECT_EQ(p.state(), c.expected) << c.snapshot << c.issue << c.loading;
    }
}

TEST(WeatherPopup, RowsShowTodayChancesFromTwentyAndWholeDegrees) {
    ManualClock clock(now);
    Inspector inspector(popup(recordedSnapshot(now)).forecast(recordedSnapshot(now)), {240, 360});
    EXPECT_TRUE(inspector.find("Today"));
    EXPECT_TRUE(inspector.find("Fri"));
    // Saturday's chance is 19 and Sunday's is 20, so the two checks pin the limit from both sides.
    EXPECT_TRUE(inspector.find("20%"));
    EXPECT_FALSE(inspector.find("19%"));
    EXPECT_TRUE(inspector.find("65%"));
    EXPECT_TRUE(inspector.find("-11°"));
    Inspector header(popup(recordedSnapshot(now)).header(recordedSnapshot(now)), {262, 60});
    // Rounded to the nearest degree: -2.6 gives -3, where cutting off the decimals would give -2.
    // In the same way -1.2 becomes -1 and -6.8 becomes -7.
    EXPECT_TRUE(header.find("-3°"));
    EXPECT_TRUE(header.find("H:-1°  L:-7°"));
}

TEST(WeatherPopup, AnEmptyForecastHasNoHighAndLowAndOnlyItsLabel) {
    WeatherSnapshot s = recordedSnapshot(now);
    s.daily.clear();
    Inspector header(popup(s).header(s), {262, 60});
    // High and low come from the daily list, so without days the whole element is left out and no
    // placeholder is shown.
    EXPECT_FALSE(header.find(TestId{"weather.popup.highLow"}));
    Inspector forecast(popup(s).forecast(s), {240, 360});
    EXPECT_TRUE(forecast.find("10-Day Forecast"));
    EXPECT_FALSE(forecast.find("Today"));
}

TEST(TemperatureRangeBarGeometry, SpansOffsetsAndTheSmallestBar) {
    struct Case {
        double low, high, lowest, highest, offset, width;
    };
    // On a 100-point track the first case has a span of 20, so the offset is (-5 + 10) / 20 * 100
    // = 25 and the width is 10 / 20 * 100 = 50. In the third the span of 0.5 is raised to 1, which
    // gives 0.5 * 100 = 50 and not the full track.
    const Case cases[] = {
        {-5, 5, -10, 10, 25, 50}, // half the span, a quarter in
        {3, 3, 3, 3, 0, 4},       // every day alike: span 1, the smallest bar
        {2, 2.5, 2, 2.5, 0, 50},  // a span under 1 counts as 1
        {-10, 10, -10, 10, 0, 100},
    };
    for (const Case& c : cases) {
        const auto g = TemperatureRangeBar{c.low, c.high, c.lowest, c.highest}.geometry(100);
        EXPECT_DOUBLE_EQ(g.offset, c.offset) << c.low << ".." << c.high;
        EXPECT_DOUBLE_EQ(g.width, c.width) << c.low << ".." << c.high;
    }
}

TEST(WeatherPopup, ProblemButtons) {
    Calls calls;
    WeatherPopup p = popup(std::nullopt, &calls);
    p.issue = WeatherIssue::offline();
    {
        // An Inspector is made from the body as it is now, so each change to p below needs a new
        // one.
        Inspector inspector(p.body(), {520, 360});
        EXPECT_TRUE(inspector.find("No Internet Connection"));
        EXPECT_FALSE(inspector.find("Open Location Settings\u2026"));
        inspector.tap(inspector.get("Set City\u2026")); // no editor: nothing happens
        inspector.tap(inspector.get("Try Again"));
        EXPECT_EQ(calls.refreshes, 1);
    }
    p.issue = WeatherIssue::locationPermission();
    p.showSettings = [&calls] { ++calls.settings; };
    Inspector inspector(p.body(), {520, 360});
    EXPECT_TRUE(inspector.find("Location Permission Required"));
    EXPECT_TRUE(inspector.find("Open Location Settings\u2026"));
    inspector.tap(inspector.get("Set City\u2026"));
    EXPECT_EQ(calls.settings, 1);
    EXPECT_EQ(WeatherPopup::locationSettingsURL(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices");

    // On the desktop the button opens its own location page (a stand-in
    // settings program on PATH), and where it has none the card says so.
    testing::TemporaryFolder folder;
    // PATH holds nothing but the temporary folder, so a settings program installed on the machine
    // cannot be found. The folder has no program in it yet, which is the case the next block
    // checks.
    testing::ScopedEnvironment path("PATH", folder / "bin");
    testing::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", std::string("GNOME"));
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    {
        Inspector none(p.body(), {520, 360});
        EXPECT_FALSE(none.find("Open Location Settings\u2026"));
        EXPECT_TRUE(none.find("This desktop has no settings page for location."));
    }
    const std::string ran = folder / "ran";
    // The script writes to a second name and then renames it, so the file being waited for appears
    // only once its text is complete. mv is called by its full path because PATH no longer leads
    // to it.
    folder.file("bin/gnome-control-center",
                "#!/bin/sh\necho \"$@\" > \"" + ran + ".tmp\" && /bin/mv \"" + ran + ".tmp\" \"" + ran + "\"\n");
    std::filesystem::permissions(folder / "bin/gnome-control-center", std::filesystem::perms::owner_all);
    Inspector gnome(p.body(), {520, 360});
    // The view was built while the desktop world was current. The world is put back before the
    // checks that follow, so the ASSERT below cannot return early and leave it set for later
    // tests.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    EXPECT_FALSE(gnome.find("This desktop has no settings page for location."));
    gnome.tap(gnome.get("Open Location Settings\u2026"));
    // The program runs as a process of its own, so the tap can return before it has written
    // anything.
    ASSERT_TRUE(testing::waitUntil([&] { return std::filesystem::exists(ran); }, std::chrono::seconds(10)));
    // The file holds the arguments the program was given, and the newline that echo adds.
    EXPECT_EQ(FileSystem::readFile(ran).valueOr(""), "location\n");
}

TEST(WeatherPopup, AStaleFooterNamesTheIssueAndItsTryAgainWaitsForTheLoad) {
    Calls calls;
    // 600 seconds before now, which the footer has to word as 10 minutes.
    WeatherPopup p = popup(recordedSnapshot(now - 600), &calls);
    p.issue = WeatherIssue::offline();
    p.isStale = true;
    p.isLoading = true;
    {
        Inspector inspector(p.footer(*p.snapshot), {262, 60});
        EXPECT_TRUE(inspector.find("Updated 10 minutes ago \u00b7 Offline"));
        // During a load the button is still shown and can be found, but a tap must not start a
        // second refresh.
        inspector.tap(inspector.get("Try Again"));
        EXPECT_EQ(calls.refreshes, 0);
        inspector.tap(inspector.get("RainViewer"));
        EXPECT_EQ(calls.opened, std::vector<std::string>{"https://radar-site.test"});
    }
    p.isLoading = false;
    Inspector inspector(p.footer(*p.snapshot), {262, 60});
    inspector.tap(inspector.get("Try Again"));
    EXPECT_EQ(calls.refreshes, 1);
    // Both are cleared, so the footer goes back to the bare age without a reason or a button.
    p.isStale = false;
    p.issue.reset();
    Inspector fresh(p.footer(*p.snapshot), {262, 60});
    EXPECT_TRUE(fresh.find("Updated 10 minutes ago"));
    EXPECT_FALSE(fresh.find("Try Again"));
}

TEST(RadarMapView, KeepsItsFirstPlaceAndZoomsByWholeLevels) {
    ManualClock clock(now);
    double latitude = 59.91, longitude = 10.75;
    // The coordinates are captured by reference, so the changes further down reach the map when
    // the scene is invalidated.
    Scene scene([&] { return RadarMap{latitude, longitude}.body().frame(262, 220); }, {262, 220});
    Inspector inspector(scene);
    // Where the pin is moved to on the map's 262 × 360 canvas (its point at the bottom middle).
    auto pinPoint = [&] {
        // The node's point is the pin's top left corner. Adding 13 and 26 gives its tip, so a pin
        // at 118, 154 points at 131, 180, the middle of the canvas.
        const Point moved = inspector.node(inspector.get(TestId{"weather.radar.pin"})).node->point;
        return Point{moved.x + 13, moved.y + 26};
    };
    EXPECT_NEAR(pinPoint().x, 131, 1e-6);
    EXPECT_NEAR(pinPoint().y, 180, 1e-6);
    latitude = 48.86;
    longitude = 2.35;
    // Rebuilds the body with the new coordinates. The pin has to stay in the middle all the same.
    scene.invalidate();
    EXPECT_NEAR(pinPoint().x, 131, 1e-6);
    EXPECT_NEAR(pinPoint().y, 180, 1e-6);
    // At first the region's fractional zoom scales its level's tiles; a button steps to a whole
    // level, where tiles are drawn at their own 256 points, and the place stays in the middle.
    auto gridTile = [&] { return inspector.frame(inspector.get(TestId{"weather.radar.grid"})).size.width; };
    const double zoom = RadarMap::initialZoom(59.91);
    // Only the fraction of the zoom scales a tile, so its width runs from 256 up to just under
    // 512; a fraction of 0.5 would give about 362.
    EXPECT_NEAR(gridTile(), 256 * std::pow(2.0, zoom - std::floor(zoom)), 1e-6);
    inspector.tap(inspector.get(TestId{"weather.radar.zoomIn"}));
    EXPECT_NEAR(gridTile(), 256, 1e-6);
    EXPECT_NEAR(pinPoint().x, 131, 1e-6);
    EXPECT_NEAR(pinPoint().y, 180, 1e-6);
    // Far more taps than are needed to reach the least level. The extra ones must change nothing.
    for (int i = 0; i < 20; ++i)
        inspector.tap(inspector.get(TestId{"weather.radar.zoomOut"}));
    EXPECT_NEAR(gridTile(), 256, 1e-6); // level 1, the least
    EXPECT_NEAR(pinPoint().x, 131, 1e-6);
}

} // namespace
} // namespace harbex
