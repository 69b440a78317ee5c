/*
 * Checks how a price is found for a model at a given time and how a request's tokens turn into a
 * cost. A lookup takes the longest listed prefix of the model name that is already in effect, and
 * among entries for that prefix the latest one started. The cost uses the price found this way, or
 * counts the request as unpriced when there is none. The per-model cache has to give the same
 * answers as the plain lookup.
 */
#include "Usage/History/ClaudePricing.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// The built-in prices start at this second: the lookup one second earlier finds nothing.
constexpr double builtInStart = 1704067200; // 2024-01-01 UTC
const Date june2025(1748736000);            // 2025-06-01 00:00:00 UTC

ClaudeRequest request(const std::string& model, Date at) {
    ClaudeRequest request;
    request.messageID = "m";
    request.model = model;
    request.timestamp = at;
    request.inputTokens = 1;
    return request;
}

} // namespace

TEST(ClaudePricingLookup, LongestBuiltInPrefixPricesDatedIdentifiers) {
    const ClaudePricing pricing(ClaudePricing::defaults());
    struct Case {
        const char* model;
        double input, output, cacheWrite, cacheWrite1h, cacheRead;
    };
    // The names carry a date suffix, so only prefix matching can find them.
    // "claude-opus-4-5-20251101" also begins with "claude-opus-4", yet it must get 5 and not the
    // 15 of the older model.
    const Case cases[] = {
        {"claude-sonnet-4-5-20250929", 3, 15, 3.75, 6, 0.3},   {"claude-opus-4-5-20251101", 5, 25, 6.25, 10, 0.5},
        {"claude-opus-4-20250514", 15, 75, 18.75, 30, 1.5},    {"claude-3-5-haiku-20241022", 0.8, 4, 1, 1.6, 0.08},
        {"claude-fable-5-1-20260101", 10, 50, 12.5, 20, 0.25},
    };
    for (const auto& c : cases) {
        const ClaudePrice* price = pricing.price(c.model, june2025);
        // The lookup returns null when nothing matches, so this must stop the test before the
        // pointer is read.
        ASSERT_TRUE(price) << c.model;
        EXPECT_EQ(price->input, c.input) << c.model;
        EXPECT_EQ(price->output, c.output) << c.model;
        EXPECT_EQ(price->cacheWrite, c.cacheWrite) << c.model;
        EXPECT_EQ(price->cacheWrite1h, c.cacheWrite1h) << c.model;
        EXPECT_EQ(price->cacheRead, c.cacheRead) << c.model;
    }

    // Matching is case-sensitive, and an empty name matches no prefix.
    for (const char* model : {"unknown", "gpt-5", "Claude-opus-4", ""})
        EXPECT_FALSE(pricing.price(model, june2025)) << model;
    EXPECT_FALSE(pricing.price("claude-opus-4", Date(builtInStart - 1))); // 2023-12-31
    EXPECT_TRUE(pricing.price("claude-opus-4", Date(builtInStart)));

    // A request without a price adds nothing to the amounts but sets the last member, the count of
    // unpriced requests, to 1. That keeps a missing price distinguishable from a cost of zero.
    const auto unknown = pricing.cost(request("unknown", june2025));
    EXPECT_EQ(unknown, (ClaudeCost{0, 0, 0, 0, 1}));
}

TEST(ClaudePricingLookup, EffectiveDatesAndFallBackToShorterPrefix) {
    const Date start2024(builtInStart);
    const Date newRate(1748736000); // 2025-06-01 00:00:00 UTC
    // The newer rate is listed before the older one, so the result can't come from simply taking
    // the last matching entry. Only the input price differs in a way these lookups check.
    const ClaudePricing pricing({
        {"claude-opus-4", newRate, 2, 0, 0, 0, 0},
        {"claude-opus-4", start2024, 1, 0, 0, 0, 0},
        {"claude-opus-4-5", Date(1760000000), 9, 0, 0, 0, 0}, // starts in October 2025
        {"claude", start2024, 7, 0, 0, 0, 0},
        {"claude", start2024, 8, 0, 0, 0, 0}, // same start: the first listed wins
    });
    EXPECT_EQ(pricing.price("claude-opus-4-20250514", newRate - 86400)->input, 1);
    EXPECT_EQ(pricing.price("claude-opus-4-20250514", newRate)->input, 2);
    // The longer prefix has not started yet, so the shorter one prices it.
    EXPECT_EQ(pricing.price("claude-opus-4-5-x", newRate)->input, 2);
    EXPECT_EQ(pricing.price("claude-opus-4-5-x", Date(1760000000))->input, 9);
    EXPECT_EQ(pricing.price("claude-haiku", newRate)->input, 7);
    EXPECT_FALSE(pricing.price("claude-opus-4", start2024 - 1));

    // One cache serves all five times, so an answer found for a model at one time must not leak
    // into another. For "claude-opus-4-5-x" the input price goes from none to 1, stays 1, then
    // becomes 2 and finally 9.
    ClaudePricing::ModelCache cache(pricing);
    for (const Date at : {start2024 - 1, start2024, newRate - 1, newRate, Date(1760000000)})
        for (const char* model : {"claude-opus-4-20250514", "claude-opus-4-5-x", "claude-haiku", "other"})
            EXPECT_EQ(cache.price(model, at), pricing.price(model, at)) << model << " " << at.secondsSince1970;

    const ClaudePricing empty;
    EXPECT_EQ(empty.cost(request("claude-opus-4", newRate)).unpricedRequests, 1);
}

TEST(ClaudePricingLookup, CostSplitsCacheWritesByDuration) {
    const ClaudePricing pricing(ClaudePricing::defaults());
    ClaudeRequest sonnet = request("claude-sonnet-4", june2025);
    sonnet.inputTokens = 1'000'000;
    sonnet.outputTokens = 0;
    sonnet.cacheWriteTokens = 1'000'000;
    // The one-hour tokens are a part of cacheWriteTokens, not an addition to it: of the 1,000,000
    // written, 600,000 are charged at the normal cache write price.
    sonnet.cacheWrite1hTokens = 400'000;
    sonnet.cacheReadTokens = 2'000'000;
    // Prices are per million tokens. Input is 1 × 3, cache reads are 2 × 0.3, and the total is 3 +
    // 0 + 4.65 + 0.6 = 8.25.
    const auto cost = pricing.cost(sonnet);
    EXPECT_DOUBLE_EQ(cost.input, 3);
    EXPECT_DOUBLE_EQ(cost.output, 0);
    EXPECT_DOUBLE_EQ(cost.cacheWrite, 4.65); // 0.6 × 3.75 + 0.4 × 6
    EXPECT_DOUBLE_EQ(cost.cacheRead, 0.6);
    EXPECT_DOUBLE_EQ(cost.total(), 8.25);
    EXPECT_EQ(cost.unpricedRequests, 0);

    // Addition works member by member, including the unpriced count, so 4.65 + 3 gives 7.65 and 0
    // + 5 gives 5.
    const auto sum = cost + ClaudeCost{1, 2, 3, 4, 5};
    EXPECT_EQ(sum, (ClaudeCost{4, 2, 7.65, 4.6, 5}));
}
