#pragma once

#include "Foundation/Color.h"
#include "Foundation/Published.h"
#include "UI/View.h"

#include <functional>
#include <string>

namespace harbex {

// The one colour panel of the application and who receives its colours: only
// the most recent opener hears about picks, as colour text ("#5E5CE6").
class ColorPanelBridge {
public:
    static ColorPanelBridge& shared();

    // The colour the panel shows.
    Published<Color> color{Color::indigo};
    std::function<void(const std::string&)> onChange;
    // Orders the panel front; tests replace it. By default the panel window opens.
    std::function<void()> show;

    // Sets the panel to `hex` (the system indigo when it does not parse), replaces
    // the receiver and shows the panel.
    void open(const std::string& hex, std::function<void(const std::string&)> receiver);
    // The user picked `picked` in the panel.
    void changed(const Color& picked);

    static void resetForTesting();
};

// The panel's content: the current colour with its text over a grid of hues
// and shades; a click picks a colour.
ui::View ColorPanelView(ColorPanelBridge& bridge);

} // namespace harbex
