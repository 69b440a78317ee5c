/*
 * Builds the watchlist editor from a list of symbols and a set of optional callbacks. section
 * prepares the shared drag model first and then makes one row per symbol; a finished drag comes
 * back through move, which hands the new order to setSymbols. The struct never changes its own
 * list, so an edit shows only once a section is built from the updated symbols.
 */
#include "Widgets/Framework/MarketsOptions.h"

#include "Widgets/Framework/FormReorder.h"

#include <set>

namespace harbex {

using namespace ui;

std::string MarketsOptions::shortForm(const std::string& symbol) {
    std::string out = symbol;
    // The search restarts at the front after each removal, so a suffix formed by an erasure goes
    // too: "A==XX" becomes "A=X" and then "A".
    for (auto at = out.find("=X"); at != std::string::npos; at = out.find("=X"))
        out.erase(at, 2);
    return out;
}

std::string MarketsOptions::displayName(const std::string& symbol) const {
    if (quoteName)
        if (auto name = quoteName(symbol))
            return *name;
    return symbol;
}

// Saves the defaults before refreshing, so that the refresh comes after the new list. A missing
// callback skips only its own step.
void MarketsOptions::reset() const {
    if (setSymbols && defaultSymbols)
        setSymbols(defaultSymbols());
    if (refresh)
        refresh();
}

// The destination is a gap in the list before anything is taken out. Moving index 0 of A, B, C, D
// to 3 takes A out, lowers 3 by the one moved symbol in front of it, and inserts at 2: B, C, A, D.
// Offsets beyond the list are ignored, and a destination past the end appends.
void MarketsOptions::move(const std::vector<std::size_t>& offsets, std::size_t destination) const {
    const std::set<std::size_t> moved(offsets.begin(), offsets.end());
    std::vector<std::string> picked, rest;
    std::size_t before = 0;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (moved.count(i)) {
            picked.push_back(symbols[i]);
            before += i < destination;
        } else {
            rest.push_back(symbols[i]);
        }
    }
    const std::size_t at = std::min(destination - std::min(before, destination), rest.size());
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), picked.begin(), picked.end());
    if (setSymbols)
        setSymbols(rest);
}

namespace {

// The watchlist's drag model; it outlives the rows that drive it.
FormReorder::Reorder& watchlistReorder() {
    static FormReorder::Reorder reorder;
    return reorder;
}

} // namespace

FormSection MarketsOptions::section() const {
    FormSection s;
    // The callbacks may outlive this struct, so they hold a copy, including the symbols as they
    // are now.
    const MarketsOptions self = *this;
    FormReorder::prepare(watchlistReorder(), symbols,
                         [self](const std::set<std::size_t>& offsets, std::size_t destination) {
                             self.move(std::vector<std::size_t>(offsets.begin(), offsets.end()), destination);
                         });
    s.header = "Watchlist";
    s.testId = "options.watchlist";
    s.headerAccessory = Button(
                            "Reset", [self] { self.reset(); }, ButtonStyle::borderless)
                            .fixedSize()
                            .testId("options.watchlist.reset");
    // An empty watchlist still gets its header and footer, which keeps Reset within reach.
    s.footer = "Add currencies, stocks, indices and coins from the widget's popup. Medium shows the first three, "
               "Large the first four.";
    for (const auto& symbol : symbols) {
        const std::string name = displayName(symbol);
        const auto removeAction = remove;
        s.rows.push_back(
            HStack(Alignment::center, 8,
                   {
                       FormReorder::handle(watchlistReorder(), symbol, "options.watchlist.handle." + symbol),
                       badge ? badge(symbol, 15) : EmptyView(),
                       Text(name).font(Font::system(13)).lineLimit(1).layoutPriority(1),
                       Spacer(),
                       Text(shortForm(symbol)).foregroundStyle(Style::secondary).lineLimit(1),
                       Button(Symbol("xmark.circle.fill").foregroundStyle(Style::secondary),
                              [removeAction, symbol] {
                                  if (removeAction)
                                      removeAction(symbol);
                              })
                           .help("Remove " + name)
                           .testId("options.watchlist.remove." + symbol),
                   })
                .frameHeight(FormReorder::rowHeight)
                .opacity(watchlistReorder().rowOpacity(symbol))
                .id(symbol));
    }
    return s;
}

} // namespace harbex
