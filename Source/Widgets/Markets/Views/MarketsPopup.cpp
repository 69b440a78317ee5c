/*
 * Builds the popup's view tree anew on each body() call from the store's published quotes, symbols
 * and loading flag. The struct is often a temporary, so what must outlast one call sits in keyed
 * State: the typed text, the problem sentence, the checking flag and the hovered symbol. Rows,
 * header button and add field reach the store through closures that hold a raw pointer to it, so
 * the store has to outlive the view. A click calls remove(), refresh() or add(), and the answer to
 * add() comes back through the State objects.
 */
#include "Widgets/Markets/Views/MarketsPopup.h"

#include "UI/State.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/Markets/Views/MarketsWidget.h"

namespace harbex {

using namespace ui;
using namespace markets;

namespace {

// Cuts spaces and tabs at both ends: in "  AAPL " the first kept index is 2 and the last is 5, so
// 5 - 2 + 1 = 4 characters remain. Line breaks are kept.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, because substr() throws when it starts at npos.
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string MarketRow::subtitle(const std::string& symbol) {
    std::string text = symbol;
    // Removes the mark wherever it stands, not just at the end. For "EURUSD=X" it is found at 6
    // and two characters go; the search resumes at the same index, since the text behind the mark
    // has moved there.
    for (auto at = text.find("=X"); at != std::string::npos; at = text.find("=X", at))
        text.erase(at, 2);
    return text;
}

View MarketRow::body() const {
    std::vector<View> row{
        MarketBadge{symbol, 20}.body(),
        VStack(Alignment::leading, 1,
               {
                   Text(quote ? quote->name : symbol).font(Font::rounded(13, Weight::semibold)).lineLimit(1),
                   Text(subtitle(symbol)).font(Font::caption()).foregroundStyle(Style::secondary).lineLimit(1),
               })
            .maxWidth(Alignment::leading),
    };
    // With a quote the row grows by a sparkline and a price column; without one, as for a symbol
    // not fetched yet, a dash takes their place and the remove button still follows.
    if (quote) {
        const auto change = quote->dayChange();
        // An unknown change is grey, and a change of exactly 0 counts as a gain and is green, the
        // same split as colorOf() in the tile.
        const Paint tint = !change ? Paint(Style::secondary) : *change >= 0 ? Paint(Color::green) : Paint(Color::red);
        std::string price = MarketFormat::price(quote->price, locale);
        if (quote->currency && !quote->currency->empty())
            price += " " + *quote->currency;
        row.push_back(MarketSparkline{*quote}.body().frame(70, 24));
        row.push_back(VStack(Alignment::trailing, 1,
                             {
                                 Text(price).font(Font::rounded(13, Weight::semibold).monospacedDigits()).lineLimit(1),
                                 Text(MarketFormat::change(change, locale))
                                     .font(Font::caption().weighted(Weight::semibold).monospacedDigits())
                                     .foregroundStyle(tint),
                             })
                          .frame(Frame{.minWidth = 90, .alignment = Alignment::trailing}));
    } else {
        row.push_back(Text("\u2014").foregroundStyle(Style::secondary));
    }
    // Copied out of the struct because the button's closure lives on in the view, while
    // quoteRows() drops its MarketRow at the end of each loop turn.
    auto action = remove;
    // Hidden through opacity instead of being left out, so the row's columns don't shift when the
    // pointer enters.
    row.push_back(Button(Symbol("minus.circle.fill").foregroundStyle(Style::secondary),
                         [action] {
                             if (action)
                                 action();
                         })
                      .help("Remove from the watchlist")
                      .opacity(hovering ? 1 : 0)
                      .testId("markets.remove." + symbol));
    return HStack(Alignment::center, 10, std::move(row))
        .padding(8)
        .background(
            RoundedRectangle(10, CornerStyle::continuous).fill(Paint(Style::primary).opacity(hovering ? 0.07 : 0.04)));
}

std::string MarketsPopup::updatedText() const {
    std::optional<Date> newest;
    // Looks at every quote in the map, so one fresh quote sets the time for the whole header:
    // stamps of 14:03 and 14:05 give 14:05.
    for (const auto& [symbol, quote] : store.quotes.get())
        if (!newest || quote.updatedAt > *newest)
            newest = quote.updatedAt;
    if (!newest)
        return "";
    return "Updated " + ClockTime::shortTime(*newest, zone);
}

namespace {

// When the prices were updated, the loading spinner and the refresh button.
View popupHeader(const MarketsPopup& popup) {
    // The button's closure takes this pointer and not `popup`, which is gone once body() has
    // returned.
    MarketStore* model = &popup.store;
    return HStack(Alignment::center, 8,
                  {
                      Text(popup.updatedText())
                          .font(Font::caption())
                          .foregroundStyle(Style::secondary)
                          .testId("markets.popup.updated"),
                      Spacer(),
                      when(popup.store.isLoading.get(),
                           [] { return ProgressView(std::nullopt, ProgressStyle::spinner).frame(14, 14); }),
                      Button(
                          Symbol("arrow.clockwise"), [model] { model->refresh(); }, StillIconButtonStyle())
                          .help("Refresh")
                          .testId("markets.popup.refresh"),
                  });
}

// A row per listed symbol, in the list's order; the hovered one shows its remove button.
std::vector<View> quoteRows(MarketStore& store, const std::string& userLocale,
                            const State<std::optional<std::string>>& hovered) {
    MarketStore* model = &store;
    std::vector<View> rows;
    const auto& quotes = store.quotes.get();
    for (const std::string& symbol : store.symbols.get()) {
        // The list and the quotes are separate: a listed symbol may have no quote, and then the
        // row is built with an empty one.
        const auto found = quotes.find(symbol);
        // `symbol` is captured by value. The loop variable refers into the store's own list, which
        // remove() changes.
        MarketRow row{symbol, found == quotes.end() ? std::nullopt : std::optional(found->second),
                      [model, symbol] { model->remove(symbol); }, hovered.value() == symbol, userLocale};
        rows.push_back(row.body()
                           .onHover([hovered, symbol](bool inside) {
                               // Moving from row A to row B may report the entry into B before the
                               // exit from A. The exit therefore clears the state only while it
                               // still names its own row; otherwise it would wipe out B's hover.
                               if (inside)
                                   hovered.set(symbol);
                               else if (hovered.value() == symbol)
                                   hovered.set(std::nullopt);
                           })
                           .id(symbol));
    }
    return rows;
}

// The rows scroll, their edges fading where more is hidden.
View scrollingRows(std::vector<View> rows) {
    View list = ScrollView(Axis::vertical, VStack(Alignment::center, 4, std::move(rows)));
    // Scroll geometry and fades feed each other through one state: the callback stores how far
    // content runs past the edges, and the next build reads it in fades.value(). `list` is
    // captured by value because the builder runs again after this function has returned.
    return Stateful("markets.popup.fades", SoftScrollOverflow{},
                    [list](State<SoftScrollOverflow> fades) {
                        return softScrollEdges(list.onScrollGeometry([fades](const ScrollGeometry& geometry) {
                            fades.set(SoftScrollOverflow::of(geometry.offset.y, geometry.containerSize.height,
                                                             geometry.contentSize.height));
                        }),
                                               Axis::vertical, fades.value());
                    })
        .frame(Frame{.maxHeight = infinity});
}

// Adds what was typed; the field empties once the symbol is on the list, the problem shows when not.
std::function<void()> symbolAdder(MarketStore* model, State<std::string> adding,
                                  State<std::optional<std::string>> problem, State<bool> checking) {
    // Everything is captured by value, since the click comes long after body() is done and the
    // answer from add() may come later still.
    return [model, adding, problem, checking] {
        const std::string typed = adding.value();
        // Set before add() is called: if the answer arrived within that call, setting it
        // afterwards would leave the button disabled.
        checking.set(true);
        model->add(typed, [adding, problem, checking](std::optional<std::string> answer) {
            // An empty answer also clears the sentence left by an earlier attempt. After a problem
            // the typed text stays, so it can be corrected.
            problem.set(answer);
            checking.set(false);
            if (!answer)
                adding.set("");
        });
    };
}

// The field's submit and the button share one action. The button is off while the text is blank or
// a check is running.
View addRow(const State<std::string>& adding, const State<bool>& checking, const std::function<void()>& addAction) {
    return HStack(
        Alignment::center, 6,
        {
            // The field takes the row's room beside the button, so its prompt shows whole.
            TextField("Add: AAPL, EUR/USD, BTC", adding.value(), adding.setter(), addAction)
                .testId("markets.popup.field")
                .frame(Frame{.maxWidth = infinity}),
            // Its own faint backing: the bordered look is a white box that hides its title in a dark popup.
            Button(
                Text("Add")
                    .font(Font::body().weighted(Weight::medium))
                    .padding(EdgeInsets{4, 12, 4, 12})
                    .background(RoundedRectangle(6, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.12))),
                addAction)
                .disabled(trimmed(adding.value()).empty() || checking.value())
                .testId("markets.popup.add"),
        });
}

} // namespace

View MarketsPopup::body() const {
    const std::string userLocale = locale;
    // These keys are fixed strings, so popups open at the same time would share the text, the
    // problem and the hover.
    auto adding = State<std::string>::at("markets.popup.adding", "");
    auto problem = State<std::optional<std::string>>::at("markets.popup.problem", std::nullopt);
    auto checking = State<bool>::at("markets.popup.checking", false);
    auto hovered = State<std::optional<std::string>>::at("markets.popup.hovered", std::nullopt);
    View header = popupHeader(*this);
    View scrolling = scrollingRows(quoteRows(store, userLocale, hovered));
    const auto addAction = symbolAdder(&store, adding, problem, checking);
    std::vector<View> column{header, scrolling, addRow(adding, checking, addAction)};
    // Placed directly below the add row it belongs to, and takes no room when there is no problem.
    if (problem.value())
        column.push_back(Text(*problem.value())
                             .font(Font::caption())
                             .foregroundStyle(Color::orange)
                             .testId("markets.popup.problem"));
    // The "five minutes" are typed out here and stand for MarketStore::refreshInterval, 300 s /
    // 60; change both together. The dashed line is the one MarketSparkline draws from
    // previousClose.
    column.push_back(
        Text("Prices from Yahoo Finance, refreshed every five minutes; some markets are delayed. The dashed "
             "line is yesterday's close.")
            .font(Font::caption())
            .foregroundStyle(Style::secondary)
            .fixedSize(false, true));
    return VStack(Alignment::leading, 10, std::move(column));
}

} // namespace harbex
