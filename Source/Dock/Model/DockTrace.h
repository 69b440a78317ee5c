#include "Dock/Core/DockSettings.h"
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace harbex {

// The dock's timing trace: short lines in the log (category "Trace") while the
// setting "debugTrace" is on. With it off a call costs one settings read: the
// text is a function that is never called. Safe from any thread.
namespace DockTrace {

bool isOn();

void noteText(const std::function<std::string()>& text);
// Records now under `name`, replacing an earlier time.
void mark(std::string_view name);
// "<name> +<ms> ms <text>"; nothing for a name that was never marked.
void elapsedText(std::string_view name, const std::function<std::string()>& text);

// The text is an expression evaluated only when a line is written.
template <class Text>
requires std::is_invocable_r_v<std::string, Text>
inline void note(Text&& text) {
    if (isOn())
        noteText(std::forward<Text>(text));
}
template <class Text>
requires std::is_invocable_r_v<std::string, Text>
inline void elapsed(std::string_view name, Text&& text) {
    if (isOn())
        elapsedText(name, std::forward<Text>(text));
}

// The monotonic clock in seconds; tests replace it (an empty function restores it).
void setClockForTesting(std::function<double()> clock);

} // namespace DockTrace

} // namespace harbex
