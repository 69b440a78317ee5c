#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Framework/FormSection.h"
#include "Widgets/Toggles/QuickToggle.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class QuickToggleStore;

// What the quick toggles' views show: a copy of the store's published state.
struct QuickTogglesState {
    std::map<QuickToggle, bool> states;
    std::set<QuickToggle> unavailable;
    std::optional<Date> awakeUntil;
    std::optional<std::string> problem;
    bool bluetoothAllowed = true;

    static QuickTogglesState of(const QuickToggleStore& store);
    bool isOn(QuickToggle toggle) const;
    bool isUnavailable(QuickToggle toggle) const { return unavailable.count(toggle) != 0; }
};

// What a press or a menu choice does.
struct QuickToggleActions {
    std::function<void(QuickToggle, bool)> set;
    std::function<void(std::optional<double>)> keepAwake; // seconds; infinity until turned off
};

namespace QuickToggleLooks {
std::string shortLabel(QuickToggle toggle);
Color onColor(QuickToggle toggle);
std::string subtitle(QuickToggle toggle, const QuickTogglesState& state);
std::string unavailableText(QuickToggle toggle, const QuickTogglesState& state);
std::string tooltip(QuickToggle toggle, const QuickTogglesState& state);
// "For 15 Minutes", "For 1 Hour", "For 2 Hours".
std::string durationTitle(int minutes);
} // namespace QuickToggleLooks

// The round switch of the tile and the popup.
struct QuickToggleButton {
    QuickToggle toggle;
    double diameter = 28;
    const QuickTogglesState& state;
    const QuickToggleActions& actions;
    ui::View body() const;
};

// The tile: a 2 × 2 grid when square or tall, else a row of four or six labelled switches.
struct QuickTogglesWidget {
    enum class Layout { grid, row };

    Size size;
    std::vector<QuickToggle> shown;
    const QuickTogglesState& state;
    const QuickToggleActions& actions;

    static Layout layout(Size size);
    // How many switches the layout holds: 4, or 6 for a wide (large) row.
    static std::size_t capacity(Size size);
    ui::View body() const;
};

// The popup: all six switches with what each does, and the last problem.
struct QuickTogglesPopup {
    const QuickTogglesState& state;
    const QuickToggleActions& actions;
    ui::View body() const;

private:
    ui::View row(QuickToggle toggle) const;
};

// Which switches the tile shows. Turning one off that is the last left does nothing;
// every change writes the list back in case order without repeats.
struct QuickTogglesOptions {
    std::string shownRaw;
    std::function<void(const std::string&)> write;

    // The stored text after the switch of `toggle` turns on or off; none when nothing changes.
    static std::optional<std::string> edited(const std::string& shownRaw, QuickToggle toggle, bool on);
    FormSection body() const;
};

// Registers the quick toggles' tile, popup and options over `store`; the tile and
// the popup count themselves in with the store while on screen (previews do not).
void registerQuickTogglesWidget(QuickToggleStore& store);

} // namespace harbex
