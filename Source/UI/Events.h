#pragma once

// What the pointer and the keyboard bring to a view: key presses and shortcuts,
// drags and drops, drag gestures and cursors.

#include "Foundation/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex::ui {

enum class KeyModifier : unsigned { none = 0, shift = 1, control = 2, option = 4, command = 8 };
inline KeyModifier operator|(KeyModifier a, KeyModifier b) {
    return static_cast<KeyModifier>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct KeyboardShortcut {
    std::string key; // a character ("n", ",") or a key name ("return", "escape", "space", "delete")
    KeyModifier modifiers = KeyModifier::command;
    bool operator==(const KeyboardShortcut&) const = default;
};

// What a drag carries between views, or in from other programs.
struct DragPayload {
    std::string type; // "public.file-url", "public.plain-text" or a private type of ours
    std::vector<std::string> items;
};

// What a drop would do, as the target proposes it while the pointer moves.
enum class DropOperation { copy, move, forbidden };

struct DropInfo {
    DragPayload payload;
    Point location;                            // in the drop target's own coordinates
    KeyModifier modifiers = KeyModifier::none; // held while dragging (command and option: force a copy)
    bool fromScene = false;                    // the drag began in this scene rather than in another program
};

struct DropTarget {
    std::vector<std::string> types;
    std::function<bool(const DropInfo&)> perform;
    std::function<void(bool)> targeted; // the pointer entered (true) or left (false) with a payload
    // The drop delegate, each part optional. `validate` refuses a drag before anything else is told;
    // `updated` runs at every move and proposes the operation (copy when absent); a forbidden
    // proposal makes the drop fail without calling `perform`.
    std::function<bool(const DropInfo&)> validate;
    std::function<void(const DropInfo&)> entered;
    std::function<DropOperation(const DropInfo&)> updated;
    std::function<void(const DropInfo&)> exited;
};

// A press that moved past the gesture's minimum distance. Locations are in the
// node's own coordinates; scene locations in the scene's.
struct DragGestureValue {
    enum class Phase { began, changed, ended } phase = Phase::began;
    Point startLocation, location;
    Point sceneStartLocation, sceneLocation;
    KeyModifier modifiers = KeyModifier::none;
    Point translation() const { return {location.x - startLocation.x, location.y - startLocation.y}; }
};

// A key press for key handlers: the key's name as in KeyboardShortcut, the modifiers held and the
// characters it types.
struct KeyPress {
    std::string key;
    KeyModifier modifiers = KeyModifier::none;
    std::string characters;
};

// Which presses a key handler sees: those while it (or a field inside it) has focus, or every press
// in its window.
enum class KeyScope { focused, window };

enum class Cursor { arrow, pointingHand, openHand, closedHand, iBeam, resizeLeftRight, resizeUpDown, crosshair };

} // namespace harbex::ui
