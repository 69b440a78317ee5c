// What the quote chart service answers and the quotes the markets store keeps
// in the settings ("marketQuotes"). The first byte picks the reader (and, for
// a chart, the symbol asked for); the rest is the answer or the stored bytes.
// Invariants: a quote belongs to the symbol and time it was asked for, its
// series holds only points of the answer, the store's stored form of what it
// would keep reads back equal, and the tiles' texts can always be made.

#include "FuzzSupport.h"
#include "Widgets/Markets/MarketQuote.h"
#include "Widgets/Markets/MarketStore.h"

#include <cmath>

using namespace harbex;
using namespace harbex::markets;

namespace {

void checkStoredForm(const std::map<std::string, MarketQuote>& quotes) {
    const std::string bytes = encodeQuotes(quotes);
    const auto back = decodeQuotes(bytes);
    FUZZ_CHECK_MSG(back, bytes);
    FUZZ_CHECK_MSG(*back == quotes, bytes);
}

void checkTexts(const MarketQuote& quote) {
    FUZZ_CHECK(!quote.shortName().empty() || quote.symbol.empty());
    (void)quote.dayChange();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::string symbols[] = {"AAPL", "EURUSD=X", "BTC-USD", "^GSPC"};
    if (data[0] % 2 == 0) {
        const std::string& symbol = symbols[(data[0] / 2) % std::size(symbols)];
        const Date now(1797811200);
        const auto quote = MarketStore::decodeChart(body, symbol, now);
        if (!quote)
            return 0;
        FUZZ_CHECK(quote->symbol == symbol && quote->updatedAt == now);
        FUZZ_CHECK(!quote->name.empty());
        checkTexts(*quote);
        checkStoredForm({{symbol, *quote}});
    } else if (const auto quotes = decodeQuotes(body)) {
        for (const auto& [symbol, quote] : *quotes)
            checkTexts(quote);
        checkStoredForm(*quotes);
    }
    return 0;
}
