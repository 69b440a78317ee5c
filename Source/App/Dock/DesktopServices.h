#pragma once

#include "Foundation/Subscription.h"

#include <vector>

namespace harbex::DesktopServices {

// Turns the Linux desktop's own services on: sounds play through its sound
// theme, notifications go to its notification server (and a delivered one shows
// the dock's toast), and the quick toggles act on the machine (in the demo world
// they keep acting on the simulated one). What it starts lives as long as the
// returned subscriptions.
std::vector<Subscription> start();

} // namespace harbex::DesktopServices
