#pragma once

#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "Dock/System/DockOverlapGuard.h"

namespace harbex::testing {

// The slot menus with nothing above the dock model: the rows that reach the
// settings window, the editors, the share sheet or the overview do nothing, a
// mode or position that would cover the macOS Dock asks through the overlap
// guard's own asker, and the windows, indicator and commands are the
// desktop's. A test overrides what it watches.
class BareSlotMenuLink : public DockSlotMenus::Link {
public:
    virtual ~BareSlotMenuLink() = default;

    void confirmMode(DockMode mode, std::function<void(std::optional<DockPosition>)> done) override {
        DockOverlapGuard::confirmMode(
            mode, std::nullopt, {}, [done = std::move(done)](std::optional<DockOverlapGuard::Position> position) {
                done(position ? dockPositionNamed(DockOverlapGuard::rawValue(*position)) : std::nullopt);
            });
    }
    void confirmPosition(DockPosition position, DockMode mode,
                         std::function<void(std::optional<DockMode>)> done) override {
        if (auto guardPosition = DockOverlapGuard::positionNamed(rawValue(position)))
            DockOverlapGuard::confirmPosition(*guardPosition, mode, {}, std::move(done));
    }
    void revealInFinder(const std::string&) override {}
    void customizeIcon(const std::string&, const std::string&) override {}
    void showAllWindows(const RunningApplicationRef&) override {}
    void showSettings() override {}
    void editProfile(const UUID&) override {}
    void newProfile(const std::optional<std::string>&) override {}
    void shareAIUsage() override {}
    void quitApplication() override {}
    DockMenu applicationMenu() override { return {}; }
};

} // namespace harbex::testing
