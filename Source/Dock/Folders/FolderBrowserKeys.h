#pragma once

#include "Foundation/Geometry.h"

#include <cstddef>
#include <optional>
#include <string>

namespace harbex {

// Browser commands that keys turn into.
enum class FolderKey { left, right, up, down, open };

// The grid's columns for its measured width: 96 to 112 point cells, 6 apart.
int folderGridColumns(double gridWidth);

// What a browser command does to the shown entries.
struct FolderKeyOutcome {
    bool consumed = false;
    std::optional<std::size_t> select; // the entry to select (and scroll to)
    std::optional<std::size_t> open;   // the entry to open
    bool operator==(const FolderKeyOutcome&) const = default;
};
FolderKeyOutcome folderKeyOutcome(FolderKey key, std::size_t shownCount, std::optional<std::size_t> selected,
                                  bool isGrid, double gridWidth);

// A key-down bound for the popup, as the key monitor sees it.
struct FolderKeyPress {
    int keyCode = 0;
    bool control = false, option = false, command = false;
    bool inOwnWindow = true;
    bool editingText = false; // the search field is the first responder
};
// What the key monitor does with a press: pass it on, or hand a command to the
// browser (ending the search field's editing first for Up and Down).
struct FolderKeyRouting {
    std::optional<FolderKey> key;
    bool endEditing = false;
    bool operator==(const FolderKeyRouting&) const = default;
};
FolderKeyRouting routeFolderKey(const FolderKeyPress& press);

// What Space does: pass on, close the open preview, or show the preview.
enum class QuickLookSpace { pass, close, show };
QuickLookSpace quickLookSpace(const FolderKeyPress& press, bool hasSelection, bool previewVisible);

// Tells a click from the start of a drag-out: a press that moves more than
// 4 points with an entry under the pointer starts one drag.
class FolderDragOutTracker {
public:
    void hover(const std::string& path, bool inside);
    void mouseDown(Point location);
    void mouseUp();
    // The entry to drag, once per press.
    std::optional<std::string> mouseDragged(Point location);

    const std::optional<std::string>& hovered() const { return hovered_; }

private:
    std::optional<std::string> hovered_;
    std::optional<Point> downAt;
};

} // namespace harbex
