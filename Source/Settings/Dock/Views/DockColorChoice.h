#pragma once

#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace harbex {

// The "Background Tint" row of the frosted and solid materials: a pop-up menu
// of tints with colour swatches, and "Other…" for a colour of the user's own.
struct DockColorChoice {
    std::string key;       // the tint ("frostTint", "solidColor")
    std::string customKey; // its custom colour text ("frostCustomColor", "solidCustomColor")
    bool allowsNone = false;

    struct Choice {
        std::string id; // the tint value it stores
        std::string name;
        std::shared_ptr<const ui::EncodedImage> image; // a 16-point swatch
    };

    // White, Black and nine profile colours; a stored "indigo", "mint" or
    // "brown" comes last so that the current choice stays visible.
    std::vector<Choice> fixed() const;
    // Automatic, None (when allowed), Accent Color, Profile Color.
    std::vector<Choice> following() const;
    // "Other…": the custom colour's swatch while it is chosen and parses, else a rainbow.
    Choice other() const;

    // The menu: fixed, following and other, in that order.
    std::vector<std::vector<Choice>> picker() const;
    // Stores a choice; "Other…" opens the colour panel, whose every pick stores
    // the colour and selects "custom".
    void choose(const std::string& id) const;
    ui::View body() const;

    std::string selection() const;
    std::string customHex() const;
};

} // namespace harbex
