#pragma once

#include "Dock/Core/DockMode.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// While the macOS Dock shows (any mode but `replace`), the dock must not sit on
// the macOS Dock's edge, or it would cover it. The guard tells whether a
// position and mode collide with the macOS Dock's edge (the user's own
// "orientation", read even while the macOS Dock is hidden), moves the dock to
// the top at launch when they do, and asks before a choice that would collide.
// Stateless; main thread.
namespace DockOverlapGuard {

// The dock's position as stored under "dockPlacement": an edge, or `center`
// (floating above the bottom edge). Same cases and names as the dock's own
// position setting.
enum class Position { left, bottom, right, top, center };
std::string_view rawValue(Position position);
std::optional<Position> positionNamed(std::string_view raw);
// "dockPlacement" as stored; anything unreadable is `bottom`.
Position currentPosition();

// A confirmation: the texts and the buttons, the first being the one that
// changes something.
struct Question {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
};
// Shows a question (as a sheet on a window when the caller has one, else
// application-modal above the settings window) and answers with the index of
// the button chosen, or none.
using Ask = std::function<void(const Question&, std::function<void(std::optional<int> button)>)>;
// The asker used when a caller passes none. The application hands its asker
// to every caller; without either, the question is logged and gets no answer.
void setDefaultAsk(Ask ask);

// The macOS Dock's edge: its "orientation", `bottom` when missing or unknown.
DockPlacement systemDockEdge();
// Whether the dock at this position in this mode would cover the macOS Dock.
bool overlaps(Position position, DockMode mode);
// At launch, before the dock shows: a colliding dock moves to the top, without asking.
void resolveAtLaunch();

// The user picked a position; the completion gets the mode to use: the given
// one at once without a collision, `replace` when the user chooses to replace
// the macOS Dock, none on "Cancel".
void confirmPosition(Position position, DockMode mode, const Ask& ask,
                     std::function<void(std::optional<DockMode>)> completion);
// The user picked a mode; the completion gets the position to use: the given
// one (or the current one) without a collision, `top` when the user moves the
// dock there, none on "Cancel".
void confirmMode(DockMode mode, std::optional<Position> position, const Ask& ask,
                 std::function<void(std::optional<Position>)> completion);

} // namespace DockOverlapGuard

} // namespace harbex
