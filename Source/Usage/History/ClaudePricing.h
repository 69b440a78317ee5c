#pragma once

#include "Usage/History/ClaudeCost.h"
#include "Usage/History/ClaudePrice.h"
#include "Usage/History/ClaudeRequest.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace harbex {

// Finds the price row in effect for a model at a time: the longest stored
// prefix of the model's identifier that has a row already started, and among
// that prefix's rows the newest one started. Immutable once built.
class ClaudePricing {
public:
    explicit ClaudePricing(std::vector<ClaudePrice> prices = {});

    // The built-in price list the usage database is seeded with; built once.
    static const std::vector<ClaudePrice>& defaults();

    const std::vector<ClaudePrice>& prices() const { return prices_; }

    // Nullptr when no row is in effect. The pointer lives as long as this pricing.
    const ClaudePrice* price(const std::string& model, Date at) const;
    ClaudeCost cost(const ClaudeRequest& request) const;

    // The cost of a request at a row, or an unpriced request without one.
    static ClaudeCost cost(const ClaudeRequest& request, const ClaudePrice* price);

    // Remembers, per model identifier, which rows can apply to it, so that a
    // computation over many requests does the prefix matching once per model.
    // Lives no longer than the pricing it was made from; one thread at a time.
    class ModelCache {
    public:
        explicit ModelCache(const ClaudePricing& pricing) : pricing(pricing) {}
        const ClaudePrice* price(const std::string& model, Date at);

    private:
        const ClaudePricing& pricing;
        std::unordered_map<std::string, std::vector<const ClaudePrice*>> candidates;
    };

private:
    // The rows that can apply to `model`: longest matching prefix first, each
    // prefix's rows newest first.
    std::vector<const ClaudePrice*> candidates(const std::string& model) const;

    // The rows of one model prefix, newest effectiveFrom first; rows with equal
    // start dates keep their order from prices().
    struct PrefixRows {
        std::string prefix;
        std::vector<ClaudePrice> rows;
    };

    std::vector<ClaudePrice> prices_;
    std::vector<PrefixRows> byPrefix; // longest prefix first
};

} // namespace harbex
