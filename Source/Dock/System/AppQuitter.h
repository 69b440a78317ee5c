#pragma once

#include "Platform/RunningApplication.h"

#include <functional>

namespace harbex {

// The dock's quit and force-quit commands. One process-wide callback hears of
// every quit just before the app is asked to end; the dock model sets it.
namespace AppQuitter {

using QuitCallback = std::function<void(const RunningApplicationRef&)>;

// Replaces the previous callback.
void setOnQuit(QuitCallback callback);
const QuitCallback& onQuit();

bool quit(const RunningApplicationRef& app);
bool forceQuit(const RunningApplicationRef& app);

} // namespace AppQuitter

} // namespace harbex
