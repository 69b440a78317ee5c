#pragma once

#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Foundation/Geometry.h"
#include "Platform/SystemPaths.h"

#include <QGuiApplication>
#include <QScreen>

#include <filesystem>
#include <optional>
#include <string>

namespace harbex::testing {

// The simulated world with the demo world's applications in place, where the
// application's dock starts from.
class DemoAppsWorld : public DockModelWorld {
protected:
    void SetUp() override {
        DockModelWorld::SetUp();
        std::filesystem::copy(SystemPaths::demoWorldFolder() + "/SystemRoot/Applications", root + "/Applications",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    }
};

// The first screen, in Qt's coordinates (y down).
inline Rect screenGeometry() {
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    return Rect(g.x(), g.y(), g.width(), g.height());
}

// The dock's first app tile, from left to right.
inline std::optional<DockSlot> firstAppSlot(DockPanelHost& host) {
    for (const DockSlot& slot : host.feed().bar().slots())
        if (slot.content.kind() == DockSlotContent::Kind::app)
            return slot;
    return std::nullopt;
}

// Where a test leaves a picture to look at.
inline std::string artifact(const std::string& name) {
    std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
    return std::string(HARBEX_TEST_ARTIFACT_DIR) + "/" + name;
}

} // namespace harbex::testing
