#pragma once

#include "Dock/Model/DockPosition.h"
#include "Dock/System/DockOverlapGuard.h"
#include "Foundation/PropertyList.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class OnboardingFlow;

// The customize page's rules: taking over the macOS Dock's layout in one go,
// and the position and mode pickers, which ask before the dock would cover a
// visible macOS Dock. They change only the assistant's working values.
namespace CustomizePageRules {

inline constexpr double minimumIconSize = 24, maximumIconSize = 128; // points
// Beside a macOS Dock: alongside, replace, widgets only; else the full dock and widgets only.
std::vector<DockMode> modeOptions();
inline constexpr std::array<DockPosition, 5> positionOptions{
    DockPosition::top, DockPosition::bottom, DockPosition::left, DockPosition::right, DockPosition::center};

std::string title(DockMode mode);
std::string title(DockPosition position);
std::string title(HoverEffect effect);
std::string modeDescription(DockMode mode);

// The macOS Dock's own setting under a key ("orientation", "tilesize"…).
using MacDockValue = std::function<std::optional<PlistValue>(const std::string& key)>;

// "Copy Layout": the macOS Dock's entries (when it holds more than the Finder),
// then mode `replace`, its edge, its tile size (24 to 128), magnification and hiding.
void copyMacDock(OnboardingFlow& flow, const std::vector<std::string>& entries, const MacDockValue& value);
// The same with the macOS Dock as it is.
void copyMacDock(OnboardingFlow& flow);

// A new position from the picker: asks when it would cover the macOS Dock;
// a refusal leaves both position and mode.
void choosePlacement(OnboardingFlow& flow, DockPosition position, const DockOverlapGuard::Ask& ask = {});
// A new mode from the picker, the same way.
void chooseMode(OnboardingFlow& flow, DockMode mode, const DockOverlapGuard::Ask& ask = {});

} // namespace CustomizePageRules

} // namespace harbex
