/*
 * Plays the theme's bell and then emits a signal; play and played share that one signal through a
 * function's static.
 */
#include "Dock/Model/SystemBeep.h"

#include "Foundation/Log.h"
#include "Platform/SystemSounds.h"

namespace harbex::SystemBeep {

namespace {
Signal<>& signal() {
    static Signal<> beeps;
    return beeps;
}
} // namespace

void play() {
    static const Log log = Log::make("Dock");
    log.debug("beep");
    SystemSounds::shared().playThemeSound("bell");
    signal().emit();
}

const Signal<>& played() { return signal(); }

} // namespace harbex::SystemBeep
