/*
 * Pairs a window's reset time with how well it is known, so that a date can be read only where one
 * has meaning.
 */
#pragma once

#include "Foundation/Date.h"

#include <optional>

namespace harbex {

// What is known of when a plan-limit window resets.
struct UsageResetState {
    enum class Case { exact, estimated, notStarted, unknown };
    Case kind = Case::unknown;
    Date date; // exact and estimated

    static UsageResetState exact(Date date) { return {Case::exact, date}; }
    static UsageResetState estimated(Date date) { return {Case::estimated, date}; }
    // The date stays at its default because equality compares it too, even for kinds that don't
    // use it.
    static UsageResetState notStarted() { return {Case::notStarted, {}}; }
    static UsageResetState unknown() { return {Case::unknown, {}}; }

    std::optional<Date> resetDate() const {
        if (kind == Case::exact || kind == Case::estimated)
            return date;
        return std::nullopt;
    }

    bool operator==(const UsageResetState&) const = default;
};

} // namespace harbex
