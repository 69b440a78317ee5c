/*
 * Answers questions about widget kinds from their descriptors, turns text into kinds and lists the
 * kinds a user can add. The simple accessors read the descriptor directly, while sizes() and
 * styles() return references to vectors built once through listOf(). Decoding tries two extra
 * battery names before the raw values. The filtered addable() starts from the sorted list of the
 * other overload, so it keeps that order.
 */
#include "Dock/Widgets/DockWidgetKind.h"

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Dock/Widgets/WidgetKindDescriptor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>

namespace harbex {

namespace {

const WidgetKindDescriptor& info(DockWidgetKind kind) { return DockWidgetKinds::descriptor(kind); }

// The lists as the callers keep them, made once from the descriptors.
template <class Value, class Field>
const std::vector<Value>& listOf(DockWidgetKind kind, Field field) {
    // There is one static per pair of `Value` and `Field` types, and only the first call's `field`
    // is used. Two members of the same type would therefore share the first one's lists; sizes and
    // styles stay apart because their value types differ.
    static const auto lists = [field] {
        std::array<std::vector<Value>, DockWidgetKinds::count> result;
        for (const WidgetKindDescriptor& descriptor : DockWidgetKinds::descriptors()) {
            const auto values = descriptor.*field;
            // Stored by the kind's numeric value, so the descriptors may come in any order, but
            // each value must be below `count`.
            result[static_cast<std::size_t>(descriptor.kind)].assign(values.begin(), values.end());
        }
        return result;
    }();
    return lists[static_cast<std::size_t>(kind)];
}

std::string folded(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

std::string_view rawValue(DockWidgetKind kind) { return info(kind).raw; }
std::string_view title(DockWidgetKind kind) { return info(kind).title; }
std::string_view symbol(DockWidgetKind kind) { return info(kind).symbol; }
const std::vector<WidgetSize>& sizes(DockWidgetKind kind) {
    return listOf<WidgetSize>(kind, &WidgetKindDescriptor::sizes);
}
WidgetSize defaultSize(DockWidgetKind kind) { return info(kind).defaultSize; }
const std::vector<WidgetStyle>& styles(DockWidgetKind kind) {
    return listOf<WidgetStyle>(kind, &WidgetKindDescriptor::styles);
}
bool popupGrowsToFit(DockWidgetKind kind) { return info(kind).popupGrowsToFit; }
bool isSystemMonitor(DockWidgetKind kind) { return info(kind).systemMonitor; }

std::optional<DockWidgetKind> dockWidgetKindNamed(std::string_view raw) {
    for (DockWidgetKind kind : DockWidgetKinds::allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

Expected<DockWidgetKind> decodeDockWidgetKind(std::string_view text) {
    // These two names are accepted only here; dockWidgetKindNamed() matches raw values alone.
    if (text == "batteryLevel" || text == "batteries")
        return DockWidgetKind::battery;
    if (auto kind = dockWidgetKindNamed(text))
        return *kind;
    return makeError("Unknown widget kind " + std::string(text));
}

const std::vector<DockWidgetKind>& DockWidgetKinds::addable() {
    static const std::vector<DockWidgetKind> kinds = [] {
        std::vector<DockWidgetKind> result;
        for (DockWidgetKind kind : allCases) {
            if (kind != DockWidgetKind::search)
                result.push_back(kind);
        }
        // The titles hold no digits, so a case-insensitive order is the locale-aware one.
        std::stable_sort(result.begin(), result.end(),
                         [](DockWidgetKind a, DockWidgetKind b) { return folded(title(a)) < folded(title(b)); });
        return result;
    }();
    return kinds;
}

std::vector<DockWidgetKind> DockWidgetKinds::addable(const std::vector<WidgetConfiguration>& besides,
                                                     std::optional<DockWidgetKind> except) {
    std::set<DockWidgetKind> present;
    for (const auto& configuration : besides)
        present.insert(configuration.kind);
    std::vector<DockWidgetKind> result;
    for (DockWidgetKind kind : addable()) {
        // A kind with a single style is offered only while absent from `besides`, unless it is
        // `except`; one with two or more styles can be added repeatedly. An empty `except` equals
        // no kind.
        if (kind == except || styles(kind).size() >= 2 || !present.contains(kind))
            result.push_back(kind);
    }
    return result;
}

} // namespace harbex
