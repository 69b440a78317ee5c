/*
 * Fills the assistant's working values from the macOS Dock's settings and runs the position and
 * mode pickers, with the texts they show. Settings arrive through a lookup function as loosely
 * typed values, which the helpers turn into a truth value or a number before a default is applied.
 * The pickers hand the choice to the overlap guard and change the flow in its callback, so a
 * refusal leaves the flow untouched. Each change ends in one notify, after the related fields
 * agree with each other.
 */
#include "Onboarding/CustomizePageRules.h"

#include "Dock/System/MacDockMirror.h"
#include "Dock/System/SystemDockController.h"
#include "Onboarding/OnboardingFlow.h"
#include "Onboarding/OnboardingPages.h"

#include <algorithm>

namespace harbex::CustomizePageRules {

namespace {

// The macOS Dock stores its switches as numbers or as Booleans.
std::optional<bool> truthOf(const std::optional<PlistValue>& value) {
    // An absent value and one of another type both give nullopt, so the caller chooses the
    // default. A stored 1 and a stored true both read as true.
    if (!value)
        return std::nullopt;
    if (const auto flag = value->asBool())
        return *flag;
    if (const auto whole = value->asInteger())
        return *whole != 0;
    if (const auto real = value->asReal())
        return *real != 0;
    return std::nullopt;
}

std::optional<double> numberOf(const std::optional<PlistValue>& value) {
    if (!value)
        return std::nullopt;
    // Whole numbers are widened, so a size stored as 48 and one stored as 48.0 read alike.
    if (const auto whole = value->asInteger())
        return static_cast<double>(*whole);
    return value->asReal();
}

// The guard has its own position type; the two are matched through their raw names. A name without
// a counterpart counts as bottom, here and on the way back.
DockOverlapGuard::Position guardPosition(DockPosition position) {
    return DockOverlapGuard::positionNamed(rawValue(position)).value_or(DockOverlapGuard::Position::bottom);
}

DockPosition dockPosition(DockOverlapGuard::Position position) {
    return dockPositionNamed(DockOverlapGuard::rawValue(position)).value_or(DockPosition::bottom);
}

} // namespace

std::vector<DockMode> modeOptions() {
    if (!DockModes::besideMacDock())
        return {DockMode::replace, DockMode::widgetsOnly};
    return {DockMode::alongside, DockMode::replace, DockMode::widgetsOnly};
}

std::string title(DockMode mode) { return DockModes::title(mode); }

std::string title(DockPosition position) {
    switch (position) {
    case DockPosition::top: return "Top";
    case DockPosition::bottom: return "Bottom";
    case DockPosition::left: return "Left";
    case DockPosition::right: return "Right";
    case DockPosition::center: return "Center";
    }
    return "";
}

std::string title(HoverEffect effect) { return effect == HoverEffect::magnify ? "Magnify" : "Highlight"; }

std::string modeDescription(DockMode mode) {
    // A desktop's own description wins; the texts below are the fallback and speak of the macOS
    // Dock.
    if (auto desktop = DockModes::desktopDescription(mode))
        return *desktop;
    switch (mode) {
    case DockMode::widgetsOnly:
        return "A companion strip of widgets next to the macOS Dock. Put it on an edge the system Dock doesn’t use, "
               "like Top.";
    case DockMode::alongside:
        return "A full dock with apps, profiles, widgets and Trash, while the macOS Dock stays as it is.";
    case DockMode::replace:
        return "Harbex takes over: the macOS Dock is hidden while Harbex runs. Your own Dock settings come back when "
               "you "
               "switch modes or quit Harbex.";
    }
    return "";
}

void copyMacDock(OnboardingFlow& flow, const std::vector<std::string>& entries, const MacDockValue& value) {
    // The Finder alone is no layout worth copying: the chosen apps stay.
    if (entries.size() >= 2) {
        flow.pinned = AppsPageRules::finderFirst(entries);
        // Tells the customize step to write the entries as well; without the flag it leaves the
        // stored ones alone.
        flow.copiedApps = true;
    }
    flow.mode = DockMode::replace;
    const auto orientation = value("orientation");
    const auto edge = orientation ? orientation->asString() : std::nullopt;
    // A missing, non-text or unknown edge becomes bottom rather than keeping the flow's earlier
    // placement.
    flow.placement = edge ? dockPositionNamed(*edge).value_or(DockPosition::bottom) : DockPosition::bottom;
    // Without a readable size the flow keeps its own. Otherwise 16 becomes 24, 48 stays and 200
    // becomes 128.
    if (const auto size = numberOf(value("tilesize")))
        flow.iconSize = std::clamp(*size, minimumIconSize, maximumIconSize);
    flow.hoverEffect = truthOf(value("magnification")).value_or(false) ? HoverEffect::magnify : HoverEffect::highlight;
    flow.autoHide = truthOf(value("autohide")).value_or(false);
    flow.notify();
}

void copyMacDock(OnboardingFlow& flow) {
    copyMacDock(flow, MacDockMirror::pinnedEntries(),
                [](const std::string& key) { return SystemDockController::userValue(key); });
}

void choosePlacement(OnboardingFlow& flow, DockPosition position, const DockOverlapGuard::Ask& ask) {
    // The callback holds the flow by reference, so the flow must still exist when the answer
    // comes.
    DockOverlapGuard::confirmPosition(guardPosition(position), flow.mode, ask,
                                      [&flow, position](std::optional<DockMode> mode) {
                                          if (!mode)
                                              return;
                                          // The answer carries the mode to use with the new
                                          // position, which need not be the one passed in. Both
                                          // are set before views are told.
                                          flow.mode = *mode;
                                          flow.placement = position;
                                          flow.notify();
                                      });
}

void chooseMode(OnboardingFlow& flow, DockMode mode, const DockOverlapGuard::Ask& ask) {
    // The mirror case of choosePlacement: the mode is fixed and the guard answers with the
    // position to go with it.
    DockOverlapGuard::confirmMode(mode, guardPosition(flow.placement), ask,
                                  [&flow, mode](std::optional<DockOverlapGuard::Position> position) {
                                      if (!position)
                                          return;
                                      flow.placement = dockPosition(*position);
                                      flow.mode = mode;
                                      flow.notify();
                                  });
}

} // namespace harbex::CustomizePageRules
