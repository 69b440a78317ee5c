#pragma once

namespace harbex {

// How far the bar magnifies: the macOS Dock's own ratio, or the user's size.
namespace Magnification {

// True unless "magnificationSource" is exactly "custom".
bool followsSystem();

struct SystemReading {
    bool isOn = false;
    double size = 128; // points
};
// The macOS Dock's "magnification" and "largesize", reused for a second.
SystemReading system();
// The macOS Dock's "tilesize" as the user set it; 64 when unreadable.
double systemIconSize();
// Never below 1.
double scale(double iconSize);

// Tests start over.
void forgetCachedReading();

} // namespace Magnification

} // namespace harbex
