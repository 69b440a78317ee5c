#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/UserDefaults.h"
#include "UI/State.h"
#include "UI/View.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Framework/FormSection.h"

#include <memory>
#include <optional>
#include <string>

namespace harbex {

// The round tick at the head of a reminder row: a ring in the list's colour
// that completes the reminder and shows a filled check until the row goes.
struct ReminderCheck {
    RemindersStore::Item item;
    double diameter = 18;
    RemindersStore* store = nullptr;

    static double ringWidth(double diameter) { return std::max(0.1 * diameter, 1.0); }
    static double checkSize(double diameter) { return 0.55 * diameter; }
    std::string tooltip() const { return "Complete \u201C" + item.title + "\u201D"; }
    std::string accessibilityLabel() const { return "Complete " + item.title; }
    bool isDone() const { return store->justCompleted().contains(item.id); }

    ui::View body() const;
};

// The reminders section of the widget's settings: which reminders to list.
struct RemindersOptions {
    std::shared_ptr<UserDefaults> defaults;
    RemindersStore* store = nullptr;

    std::string scope() const;
    // Stores the choice and reloads the store when it differs from the current one.
    void choose(const std::string& value) const;
    FormSection section() const;
};

// Whether the scope a tile draws with differs from the one it drew with last;
// the first scope seen is no change (the first watcher loads anyway).
struct ScopeWatch {
    std::optional<std::string> last;
    bool changed(const std::string& scope) {
        const bool differs = last && *last != scope;
        last = scope;
        return differs;
    }
};

// The reminders tile: a count (compact), or a header and two or four rows.
struct RemindersWidget {
    Size size;
    RemindersStore* store = nullptr;
    std::string scope = "today";
    Date now;
    TimeZone zone = TimeZone::current();

    enum class Layout { compact, access, list, empty };
    Layout layout() const;
    // The compact tile's unit: the smaller side / 52 (the others use the height).
    double unit() const;
    std::string compactLabel() const;
    std::string headerDetail() const;

    ui::View body() const;
    ui::View small(double u) const;
    ui::View message(const std::string& title, const std::string& text, double u, bool done) const;
    ui::View list(double u, bool large) const;
    ui::View row(const RemindersStore::Item& item, double u) const;
};

// The reminders popup: the scope, a field for a new reminder due today and
// the whole list; without access, the way to get it.
struct RemindersPopup {
    RemindersStore* store = nullptr;
    std::shared_ptr<UserDefaults> defaults;
    Date now;
    TimeZone zone = TimeZone::current();
    ui::State<std::string> newTitle;

    static constexpr const char* privacyAddress =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders";

    RemindersPopup(RemindersStore& store, std::shared_ptr<UserDefaults> defaults, Date now,
                   TimeZone zone = TimeZone::current());

    std::string scope() const;
    void submit() const;

    ui::View body() const;
    ui::View authorized() const;
    ui::View access() const;
    ui::View row(const RemindersStore::Item& item) const;
};

namespace ClockViews {
// The reminders tile, popup and options, over `store`.
void registerReminders(RemindersStore& store);
} // namespace ClockViews

} // namespace harbex
