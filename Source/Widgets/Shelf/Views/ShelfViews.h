#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Framework/FormSection.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

class ShelfStore;

// What dragging a parked entry out carries: its file, which stays on the shelf.
ui::DragPayload shelfDragPayload(const std::string& path);

// A dashed rounded border of `size` points, as path elements in the frame's unit square.
std::vector<ui::PathElement> dashedRoundedRectangle(Size size, double cornerRadius, double dash, double gap);

// The shelf's tile: the newest entry with a count badge when small or tall,
// else a strip of the newest entries (3 medium, 6 large) or a hint when empty,
// lit while files are dragged over it.
struct ShelfWidget {
    enum class Form { compact, strip, empty };

    Size size;
    const std::vector<std::string>& items;
    bool isTargeted = false;

    static Form form(Size size, std::size_t count);
    static bool isLarge(Size size);
    // The strip's places: 3 in a medium tile, 6 in a large one.
    static std::size_t places(Size size) { return isLarge(size) ? 6 : 3; }
    ui::View body() const;

private:
    ui::View compact() const;
    ui::View strip() const;
    ui::View empty() const;
};

struct ShelfActions {
    std::function<void(const std::string&)> open, reveal, copy, remove;
    std::function<void()> clear;
    std::function<void(const std::vector<std::string>&)> add;
    std::function<void(bool)> setTargeted; // the drop zone's hover
};

// The shelf's popup: a header with the count and "Clear All", a grid of every
// entry with its commands, and a drop zone of its own.
struct ShelfPopup {
    const std::vector<std::string>& items;
    bool targeted = false;
    const ShelfActions& actions;

    static std::string title(std::size_t count);
    ui::View body() const;

private:
    ui::View item(const std::string& path) const;
    ui::View dropZone() const;
};

// The shelf's section of the widget settings: "Clear Shelf", disabled while empty.
FormSection shelfOptions(bool isEmpty, std::function<void()> clear);

// Registers the shelf's tile, popup and options over `store`. Both views prune the shelf each time they are shown.
void registerShelfWidget(ShelfStore& store);

} // namespace harbex
