/*
 * Turns the database's reminder rows into a sorted list for the views and writes completed and new
 * reminders back. A reload fetches, converts and sorts the rows, then posts the result to the main
 * queue, where publish replaces items_ and signals the change. The watcher count decides whether
 * the store is subscribed to database changes. A completed row stays in items_, marked in
 * justCompleted_, until a delayed task removes it. Callbacks that may outlive the store test a
 * weak reference to `alive` before they touch a member.
 */
#include "Widgets/Clock/RemindersStore.h"

#include "Widgets/Clock/ClockTime.h"

#include <algorithm>
#include <memory>
#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace harbex {

namespace {

// For "  Milk " the first kept index is 2 and the last is 5, so 4 characters are copied; text of
// nothing but whitespace gives an empty string.
std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Falls back to plain byte order when ICU has no collator.
int compareTitles(const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !collator)
        return a.compare(b);
    // Secondary strength ignores case but still tells accented letters apart.
    collator->setStrength(icu::Collator::SECONDARY);
    // Digit runs compare as numbers, so "Step 9" goes before "Step 10".
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator->compareUTF8(a, b, status);
}

// A due date without an hour becomes midnight, so callers must look at hasTime to tell it from a
// reminder really set for 0:00.
std::optional<Date> dueDate(const RemindersDatabase::DueComponents& due, const Calendar& calendar) {
    return calendar.date(DateComponents{due.year, due.month, due.day, due.hour.value_or(0), due.minute.value_or(0)});
}

} // namespace

RemindersStore& RemindersStore::shared() {
    static RemindersStore store(Environment{&RemindersDatabase::shared(), UserDefaults::standard()});
    return store;
}

// The body goes through refreshStatus because the parameter hides the member of the same name and
// has already been moved from.
RemindersStore::RemindersStore(Environment environment) : environment(std::move(environment)) { refreshStatus(); }

// Any value other than "all" means the list ends with today.
bool RemindersStore::scopeIsAll() const {
    return WidgetSettings::remindersScope.string(*environment.defaults) == std::string("all");
}

// Only the first watcher subscribes and fetches; later ones just trigger a signal so that they
// draw the list already held.
void RemindersStore::startWatching() {
    ++watchers;
    refreshStatus();
    if (watchers == 1) {
        // Connected before the first fetch, so a change reported while that fetch is under way
        // starts a newer one.
        observer = environment.database->didChange.connect([this] { reload(); });
        reload();
    } else {
        changed();
    }
}

void RemindersStore::stopWatching() {
    // An unmatched stop must not leave -1: the next start would then count to 0, miss the test for
    // 1 and never subscribe.
    watchers = std::max(watchers - 1, 0);
    if (watchers == 0 && observer) {
        observer->cancel();
        observer.reset();
    }
}

void RemindersStore::reload() {
    refreshStatus();
    if (status_ != RemindersDatabase::fullAccess) {
        items_.clear();
        // Set even without access, so that views can tell an empty answer from one still awaited.
        hasLoaded_ = true;
        changed();
        return;
    }
    const Calendar calendar(environment.timeZone());
    const Date startOfToday = calendar.startOfDay(MainQueue::shared().now());
    const Date startOfTomorrow = calendar.addingDays(1, startOfToday);
    // Only an upper limit is passed, so overdue reminders are not cut off here; no value means no
    // limit.
    std::optional<double> end;
    if (!scopeIsAll())
        end = startOfTomorrow.secondsSince1970;

    const std::uint64_t generation = ++fetchGeneration;
    std::weak_ptr<bool> weakAlive = alive;
    environment.database->fetchIncomplete(
        end,
        [calendar](const RemindersDatabase::DueComponents& due) -> std::optional<double> {
            auto date = dueDate(due, calendar);
            return date ? std::optional<double>(date->secondsSince1970) : std::nullopt;
        },
        [this, weakAlive, generation, calendar,
         startOfToday](std::optional<std::vector<RemindersDatabase::Fetched>> fetched) {
            const Date now = MainQueue::shared().now();
            std::vector<Item> fresh;
            // A missing answer is treated as an empty list.
            for (const auto& [reminder, list] : fetched.value_or(std::vector<RemindersDatabase::Fetched>{})) {
                if (reminder.isCompleted)
                    continue;
                Item item;
                item.id = reminder.identifier;
                item.title = reminder.title.value_or("Untitled");
                if (reminder.due) {
                    item.due = dueDate(*reminder.due, calendar);
                    item.hasTime = reminder.due->hour.has_value();
                }
                item.list = list ? list->title : "";
                // Orange stays when there is no list, no color or a hex text that can't be read.
                item.color = Color::orange;
                if (list && list->colorHex)
                    if (auto color = Color::fromHex(*list->colorHex))
                        item.color = *color;
                // At 15:00 a reminder timed for 14:30 is overdue, while a date-only one for today
                // sits exactly at startOfToday and is not; yesterday's is.
                item.isOverdue = item.due && *item.due < (item.hasTime ? now : startOfToday);
                fresh.push_back(std::move(item));
            }
            // Sorted before posting, so the main queue only has to swap the list in; equal rows
            // keep the database's order.
            std::stable_sort(fresh.begin(), fresh.end(), ordersBefore);
            MainQueue::shared().post([this, weakAlive, generation, fresh = std::move(fresh)]() mutable {
                // The lifetime test must come first, because reading fetchGeneration already
                // touches the store.
                if (weakAlive.expired() || generation != fetchGeneration)
                    return;
                publish(std::move(fresh));
            });
        });
}

// Reloads leave out completed reminders, so a row still in its completion delay is carried over
// from the old list, after the sorted ones, instead of vanishing early.
void RemindersStore::publish(std::vector<Item> fresh) {
    std::vector<Item> kept;
    for (const Item& item : items_)
        if (justCompleted_.count(item.id) && std::find(fresh.begin(), fresh.end(), item) == fresh.end())
            kept.push_back(item);
    fresh.insert(fresh.end(), kept.begin(), kept.end());
    items_ = std::move(fresh);
    hasLoaded_ = true;
    changed();
}

void RemindersStore::requestAccess() {
    std::weak_ptr<bool> weakAlive = alive;
    // The granted flag is ignored; the status read again from the database decides.
    environment.database->requestFullAccess([this, weakAlive](bool, std::optional<std::string> error) {
        if (weakAlive.expired())
            return;
        if (error)
            problem_ = "Reminders couldn't be opened: " + *error;
        refreshStatus();
        reload();
    });
}

void RemindersStore::complete(const Item& item) {
    auto reminder = environment.database->reminder(item.id);
    if (!reminder)
        return;
    // Marked before saving, so views react at once and a reload caused by the save already finds
    // the id in publish. A failed save takes the mark back.
    justCompleted_.insert(item.id);
    changed();
    reminder->isCompleted = true;
    if (auto error = environment.database->save(*reminder)) {
        justCompleted_.erase(item.id);
        problem_ = "The reminder couldn't be completed: " + *error;
        changed();
        return;
    }
    std::weak_ptr<bool> weakAlive = alive;
    // Copied because `item` may refer to an element of items_, which can be replaced before the
    // delay ends.
    const std::string id = item.id;
    MainQueue::shared().postAfter(0.9, [this, weakAlive, id] {
        if (weakAlive.expired())
            return;
        std::erase_if(items_, [&](const Item& shown) { return shown.id == id; });
        justCompleted_.erase(id);
        changed();
    });
}

void RemindersStore::add(const std::string& title) {
    const std::string text = trimmed(title);
    if (status_ != RemindersDatabase::fullAccess || text.empty())
        return;
    auto list = environment.database->defaultList();
    if (!list) {
        // Dropping what the user typed without a word would lose it: say why instead.
        problem_ = "The reminder couldn't be added: there is no list for new reminders.";
        changed();
        return;
    }
    const DateComponents today = Calendar(environment.timeZone()).components(MainQueue::shared().now());
    RemindersDatabase::Reminder reminder;
    reminder.identifier = environment.database->newIdentifier();
    reminder.title = text;
    reminder.listIdentifier = list->identifier;
    // Without an hour the due date is today's midnight, which falls before the limit of the today
    // scope and reads "Today" instead of a time.
    reminder.due = RemindersDatabase::DueComponents{today.year, today.month, today.day, std::nullopt, std::nullopt};
    if (auto error = environment.database->save(reminder))
        problem_ = "The reminder couldn't be added: " + *error;
    // Runs after a failed save too: its signal is what announces problem_ here.
    reload();
}

bool RemindersStore::ordersBefore(const Item& a, const Item& b) {
    if (a.due && !b.due)
        return true;
    if (!a.due && b.due)
        return false;
    if (a.due && b.due && *a.due != *b.due)
        return *a.due < *b.due;
    // Equal titles give false both ways, which the sort needs from a strict ordering.
    return compareTitles(a.title, b.title) < 0;
}

std::optional<std::string> RemindersStore::dueText(const Item& item, Date now, const TimeZone& zone) {
    if (!item.due)
        return std::nullopt;
    const Calendar calendar(zone);
    const int days = calendar.daysBetween(now, *item.due);
    if (days == 0)
        return item.hasTime ? ClockTime::shortTime(*item.due, zone) : "Today";
    if (days == -1)
        return "Yesterday";
    if (days == 1)
        return "Tomorrow";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString("MMMEd"), icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    // The formatter takes ownership of the zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
    icu::UnicodeString text;
    // ICU counts in milliseconds.
    format->format(item.due->secondsSince1970 * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace harbex
