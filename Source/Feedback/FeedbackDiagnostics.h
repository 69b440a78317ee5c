#pragma once

#include "Foundation/Json.h"
#include "Foundation/UserDefaults.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The small fixed set of facts that may go with feedback when the user turns
// diagnostics on: the system's version and which features are on. Nothing
// else: no path, file or app name, no profile or widget content, no window
// title, no identifier of the machine or the installation, no token.
namespace FeedbackDiagnostics {

// The Linux machine's facts, where the Mac's "mac" and "macOS" say little:
// what a developer needs to reproduce a report on the same kind of desktop.
struct DesktopFacts {
    std::string distribution;  // /etc/os-release's PRETTY_NAME: "Debian GNU/Linux 12 (bookworm)"
    std::string kernel;        // "Linux 6.1.0-18-amd64"
    std::string processor;     // "x86_64, AMD Ryzen 7 5800X 8-Core Processor (16 threads)"
    std::string desktop;       // XDG_CURRENT_DESKTOP: "GNOME", or "none"
    std::string windowManager; // "Mutter", or "none"
    std::string compositor;    // "running" or "none"
    std::string sessionType;   // "x11" or "wayland"
    std::string qtVersion;     // "6.4.2"
    double screenScale = 1;    // the first screen's device pixels per point
};

struct Sources {
    std::shared_ptr<UserDefaults> defaults;
    std::function<std::string()> systemVersion;               // "15.5" or "15.5.1"
    std::function<std::vector<std::string>()> menuBarWidgets; // stored kind names, in order
    std::function<int()> profileCount;
    std::function<bool()> accessibilityTrusted;
    // On the Linux desktop (none beside the simulated Mac): its facts. Then
    // "mac" carries the processor and "macOS" the distribution, which the
    // reader looks for there, and nine keys of their own say each fact.
    std::function<std::optional<DesktopFacts>()> desktop;
};

// Ten keys, read afresh on every call (nineteen on the desktop); absent sources give their empty values.
Json collect(const Sources& sources);

// The machine's facts that this layer reads itself: os-release (the file
// given, else /etc/os-release, else /usr/lib/os-release), the kernel,
// /proc/cpuinfo and the session's environment. The application adds the
// window manager, the compositor, Qt's version and the screen's scale.
DesktopFacts machineFacts(const std::string& osRelease = {}, const std::string& cpuInfo = "/proc/cpuinfo");
// PRETTY_NAME, else NAME and VERSION, else "Linux".
std::string distributionFrom(const std::string& osRelease);
// The first "model name" with the machine's architecture and the number of processors listed.
std::string processorFrom(const std::string& cpuInfo, const std::string& machine);
// Three parts always: "15" → "15.0.0", "15.5" → "15.5.0".
std::string threePartVersion(const std::string& version);

// What this layer collects from by itself: the settings, the system's version
// and the accessibility permission. The application adds the pieces it owns
// (menu bar, profiles) and hands the whole set to the feedback window.
Sources standardSources();

} // namespace FeedbackDiagnostics

} // namespace harbex
