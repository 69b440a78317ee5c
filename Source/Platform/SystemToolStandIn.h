#pragma once

#include "Platform/SystemTools.h"

#include <string>
#include <vector>

namespace harbex {

// What the stand-in executable ("harbex-system-tool <tool> <arguments>…") does
// for the Mac tools that only the simulated system has, run by the shims of
// SystemToolShims from shell scripts:
// - "defaults": the simulated preferences domains under $HOME, as SystemTools
//   runs them in the application;
// - "killall": only "Dock" matches; it records a restart of the macOS Dock in
//   the world's journal. No real process is ever signalled.
// - "pgrep": looks for processes of the given user whose name is the pattern
//   ("-x": exactly), the way the Mac's pgrep does ("-q" quiet, "-U" a user id).
namespace SystemToolStandIn {

ToolResult run(const std::string& tool, const std::vector<std::string>& arguments);

} // namespace SystemToolStandIn

} // namespace harbex
