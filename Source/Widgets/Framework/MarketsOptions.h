#pragma once

#include "Widgets/Framework/FormSection.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The markets watchlist editor: one section of the watchlist's symbols with a
// remove button each and "Reset" in its header. The market store is the
// markets widget's; it hands its list and operations in through this struct
// (and registers the section for KindOptions::Choice::markets).
struct MarketsOptions {
    std::vector<std::string> symbols;
    std::function<std::optional<std::string>(const std::string& symbol)> quoteName; // none before a quote arrived
    std::function<void(const std::string& symbol)> remove;
    std::function<void(const std::vector<std::string>& symbols)> setSymbols; // saves the list
    std::function<std::vector<std::string>()> defaultSymbols;                // for the current locale's currency
    std::function<void()> refresh;                                           // no second fetch while one runs
    // The symbol's badge, drawn by the markets widget; none: no badge.
    std::function<ui::View(const std::string& symbol, double size)> badge;

    // "EURUSD=X" → "EURUSD".
    static std::string shortForm(const std::string& symbol);
    std::string displayName(const std::string& symbol) const;
    void reset() const;
    // Standard move semantics, then the store's setSymbols.
    void move(const std::vector<std::size_t>& offsets, std::size_t destination) const;

    FormSection section() const;
};

} // namespace harbex
