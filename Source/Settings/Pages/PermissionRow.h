#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One system permission or background item, as the permissions center shows it.
struct PermissionRow {
    struct Status {
        enum class Kind { allowed, notAllowed, notApplicable, checking };
        Kind kind = Kind::checking;
        std::string text; // empty for checking

        static Status allowed(std::string text) { return {Kind::allowed, std::move(text)}; }
        static Status notAllowed(std::string text) { return {Kind::notAllowed, std::move(text)}; }
        static Status notApplicable(std::string text) { return {Kind::notApplicable, std::move(text)}; }
        static Status checking() { return {Kind::checking, {}}; }

        // What the row says: the text, or "Checking…".
        std::string shown() const { return kind == Kind::checking ? "Checking\u2026" : text; }
        bool operator==(const Status& other) const {
            return kind == other.kind && (kind == Kind::checking || text == other.text);
        }
    };

    std::string id;
    std::string title;
    std::string purpose;
    Status status;
    std::optional<std::string> enableTitle;  // only while notAllowed
    std::optional<std::string> disableTitle; // only while allowed
    // Said under the row after its button found no page to open on this desktop.
    std::optional<std::string> note;
};

struct PermissionSection {
    std::string title;
    std::string footer;
    std::vector<PermissionRow> rows;
};

// An application the dock drives with Apple Events.
struct AutomationTarget {
    std::string name;
    std::string bundleID;
    std::string purpose;

    static const std::vector<AutomationTarget>& all();
    std::string rowId() const { return "automation." + bundleID; }
    // The status for the consent check's answer (0, -1744, -600, anything else).
    static PermissionRow::Status statusFor(int answer);
};

} // namespace harbex
