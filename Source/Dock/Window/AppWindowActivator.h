#pragma once

#include "Dock/Window/AppWindowTarget.h"

#include <functional>

namespace harbex {

// Brings one window or hidden tab of another app to the front: unhides the app
// on the main thread, then raises and focuses the window (or presses its tab)
// on a background thread, checking up to four times that it took.
namespace AppWindowActivator {

void activate(const AppWindowTarget& target);

// The background sequence's waits (seconds); tests make them instant.
void setWaitForTesting(std::function<void(double)> wait);

} // namespace AppWindowActivator

} // namespace harbex
