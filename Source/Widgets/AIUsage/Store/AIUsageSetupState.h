/*
 * Pairs a kind of set-up state with the text that belongs to it. The factories fill only the field
 * their kind uses and leave the other empty, so the defaulted comparison isn't upset by leftover
 * text.
 */
#pragma once

#include <string>
#include <vector>

namespace harbex {

// What the popup's notice says about the set-up.
struct AIUsageSetupState {
    enum class Case { helperProblem, needsAttention, unknown, notSetUp, ok };
    Case kind = Case::unknown;
    std::string message;               // helperProblem
    std::vector<std::string> problems; // needsAttention

    static AIUsageSetupState helperProblem(std::string message) {
        return {Case::helperProblem, std::move(message), {}};
    }
    static AIUsageSetupState needsAttention(std::vector<std::string> problems) {
        return {Case::needsAttention, {}, std::move(problems)};
    }
    // Relies on the default member values, so changing the default kind changes this too.
    static AIUsageSetupState unknown() { return {}; }
    static AIUsageSetupState notSetUp() { return {Case::notSetUp, {}, {}}; }
    static AIUsageSetupState ok() { return {Case::ok, {}, {}}; }

    bool operator==(const AIUsageSetupState&) const = default;
};

} // namespace harbex
