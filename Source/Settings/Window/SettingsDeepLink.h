#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Settings/Window/SettingsIndex.h"

#include <optional>
#include <string>

namespace harbex {

// The one navigator from a chosen search result to its row: switches the page
// through "settingsTab", heads for the row's anchor until the row reports that
// it is in view (or gives up after 2 s), then flashes the row for 1.6 s before
// it fades. Main thread.
class SettingsDeepLink {
public:
    static constexpr double giveUpDelay = 2.0;
    static constexpr double revealDelay = 0.4;
    static constexpr double flashDuration = 1.6;
    static constexpr double fadeDuration = 0.5;

    static SettingsDeepLink& shared();

    Published<std::optional<std::string>> target;
    Published<std::optional<std::string>> highlighted;

    void go(const SettingsSearchEntry& entry);
    // Submitting the search field: the first result, when there is one.
    void goToFirstMatch(std::string_view query);
    void arrived(const std::string& id);

private:
    SettingsDeepLink() = default;
    TaskHandle fade;
};

// Where a row scrolls to be revealed: none when it is already more than 80
// points inside the visible area. `visibleTop`/`visibleHeight` are the clip's,
// `rowTop`/`rowHeight` the row's, all in document coordinates (y downwards).
std::optional<double> revealOrigin(double rowTop, double rowHeight, double visibleTop, double visibleHeight,
                                   double topInset, double documentHeight);

} // namespace harbex
