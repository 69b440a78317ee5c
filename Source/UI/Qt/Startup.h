#pragma once

// What a program that shows our windows starts early, so that its first frame
// waits for less: both return at once and leave the work to threads of their own.

namespace harbex::ui {

// Before the application object: reads the system's font configuration.
void beginReadingFonts();

// After the application object: starts the thread frames are painted on and loads
// there the fonts most first frames draw with.
void prepareForPainting();

} // namespace harbex::ui
