#pragma once

#include "Foundation/Date.h"
#include "Platform/RunningApplication.h"

#include <functional>
#include <optional>

namespace harbex {

// The dock's quit and force-quit commands. One process-wide callback hears of
// every quit just before the app is asked to end; the dock model sets it.
//
// A quit is remembered until the app is seen gone: an app still running a
// second after the request is brought forward (its save dialog may be behind
// other windows), and one still running more than 3 s after it counts as stuck,
// so the app menu offers only Force Quit. Main thread only.
namespace AppQuitter {

using QuitCallback = std::function<void(const RunningApplicationRef&)>;

inline constexpr double bringForwardDelay = 1.0; // seconds after an accepted request
inline constexpr double stuckAfter = 3.0;        // seconds

// Replaces the previous callback.
void setOnQuit(QuitCallback callback);
const QuitCallback& onQuit();

// Answers whether the app accepted the polite request.
bool quit(const RunningApplicationRef& app);
// Answers whether the system accepted the force-terminate request.
bool forceQuit(const RunningApplicationRef& app);
bool isStuck(const RunningApplicationRef& app);
// When the app was asked to quit, while that request stands.
std::optional<Date> requestedAt(pid_t pid);
// Forgets every request (tests use this between cases).
void reset();

} // namespace AppQuitter

} // namespace harbex
