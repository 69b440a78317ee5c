#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WorldClockZones.h"

#include <gtest/gtest.h>

namespace harbex {
namespace reorderablerowstests {

using namespace ui;

// The world-clock cities move by their drag handles: a row dragged past
// another's middle goes before it, and the whole setting is written anew.
TEST(ReorderableRows, TheWorldClockCitiesMoveByTheirHandles) {
    ManualClock clock;
    auto defaults = UserDefaults::inMemory("ReorderableRows");
    const KindOptions::Context context{DockWidgetKind::clock, false, WidgetStyle::digital, KindOptions::Part::specific,
                                       defaults};
    Scene scene([&] { return groupedForm(KindOptions::shared().sections(context)); }, {460, 400});
    scene.update();
    Inspector inspector(scene);
    struct Case {
        const char* city;
        double rows; // how far the handle is dragged, in rows (up is negative)
        const char* stored;
    };
    const std::vector<Case> cases{
        {"Asia/Tokyo", -2.2, "Asia/Tokyo,Europe/London,America/New_York,Asia/Dubai"},
        {"Asia/Tokyo", 3.4, "Europe/London,America/New_York,Asia/Dubai,Asia/Tokyo"},
        {"America/New_York", 0.3, "Europe/London,America/New_York,Asia/Dubai,Asia/Tokyo"}, // not past a middle
    };
    for (const Case& c : cases) {
        const auto handle = inspector.get(TestId{std::string("options.worldClock.handle.") + c.city});
        const Rect frame = inspector.frame(handle);
        const double pitch = [&] {
            const auto london = inspector.frame(inspector.get(TestId{"options.worldClock.remove.Europe/London"}));
            const auto york = inspector.frame(inspector.get(TestId{"options.worldClock.remove.America/New_York"}));
            return std::abs(york.midY() - london.midY());
        }();
        std::vector<Point> path;
        for (int step = 1; step <= 10; ++step)
            path.push_back({frame.midX(), frame.midY() + c.rows * pitch * step / 10});
        inspector.dragAlong(handle, path);
        scene.update();
        EXPECT_EQ(defaults->string(WidgetSettings::worldClockZones.name).value_or(""), c.stored)
            << c.city << " " << c.rows;
    }
}

} // namespace reorderablerowstests
} // namespace harbex
