#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

// The quick note's tile: the first lines of the note, laid out by the tile's
// proportions. It has no controls; a click opens the popup (the frame's job).
struct NotesWidget {
    Size size;
    std::string note;
    double edited = 0; // seconds since 1970; 0 is never
    Date now;

    // Long side over short side; a short side of a point or less counts as 1.
    static double ratio(Size size);

    ui::View body() const;
    ui::View tall() const;
    ui::View wide() const;
    ui::View medium(const std::vector<std::string>& lines, double u) const;
    ui::View large(const std::vector<std::string>& lines, double u) const;
    std::string details(const std::vector<std::string>& lines) const;
};

// The editor of the note: every change goes straight to the settings.
struct NotesPopup {
    std::string note;
    std::function<void(const std::string&)> edit;
    std::function<void()> copy;
    ui::View body() const;
};

// Registers the quick note's tile and popup content. Both read the standard
// defaults each time they are drawn; the popup's copy button writes to the
// UI layer's pasteboard.
void registerQuickNoteWidget();

} // namespace harbex
