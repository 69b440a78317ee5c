#pragma once

#include "Foundation/Signal.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The user's reminders: lists and open or completed reminders, as the system's
// reminders database offers them. Simulated: the contents persist as JSON under
// the home, the authorization is a stored state, and a fetch answers later on
// the main queue (tests can hold the answers and deliver them in any order).
// Main thread only.
class RemindersDatabase {
public:
    // The system's authorization states.
    enum Authorization { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };

    struct DueComponents {
        int year = 0, month = 0, day = 0;
        std::optional<int> hour, minute;
        bool operator==(const DueComponents&) const = default;
    };
    struct List {
        std::string identifier;
        std::string title;
        std::optional<std::string> colorHex; // "#RRGGBB"
        bool operator==(const List&) const = default;
    };
    struct Reminder {
        std::string identifier;
        std::optional<std::string> title;
        std::optional<DueComponents> due;
        bool isCompleted = false;
        std::optional<std::string> listIdentifier;
        bool operator==(const Reminder&) const = default;
    };
    struct Fetched {
        Reminder reminder;
        std::optional<List> list;
    };
    using FetchCompletion = std::function<void(std::optional<std::vector<Fetched>>)>;

    static RemindersDatabase& shared();
    // The database kept in `file` (created on the first write).
    explicit RemindersDatabase(std::string file);

    int authorizationStatus() const { return authorization; }
    // The error's description when the state could not be kept (nothing changes then).
    std::optional<std::string> setAuthorizationStatus(int status);
    // Asks for full access; answers on the main queue with whether it was
    // granted, or with an error's description.
    void requestFullAccess(std::function<void(bool granted, std::optional<std::string> error)> completion);
    // What the user answers the next request (the stand-in's prompt).
    void setAccessAnswer(int statusAfterRequest, std::optional<std::string> error = std::nullopt);

    // The reminders that are not completed, in stored order. With `dueBefore`,
    // only those whose due day (at its hour, if any) starts before it, given as
    // a wall-clock moment through `toDate`; without it, every open reminder.
    void fetchIncomplete(std::optional<double> dueBefore,
                         std::function<std::optional<double>(const DueComponents&)> toDate, FetchCompletion completion);
    // How fetch answers are delivered: by default posted to the main queue.
    void setFetchDelivery(std::function<void(std::function<void()>)> deliver) { delivery = std::move(deliver); }

    std::optional<Reminder> reminder(const std::string& identifier) const;
    std::optional<List> defaultList() const;
    std::optional<List> list(const std::string& identifier) const;
    // Saves (inserting or replacing by identifier) and commits; the error's
    // description when it fails, and then nothing changed. Announces didChange on success.
    std::optional<std::string> save(Reminder reminder);
    // Makes the next save fail with this description.
    void failNextSave(std::string description) { nextSaveError = std::move(description); }

    // The error's description when the list could not be kept (nothing changes then).
    std::optional<std::string> addList(List list, bool makeDefault = false);
    std::string newIdentifier() const;

    // Showing the reminders app or a settings page. Neither exists here, so
    // the stand-in keeps what was asked for ("reminders-app" for the app).
    void openApp() { opened.push_back("reminders-app"); }
    void openAddress(const std::string& address) { opened.push_back(address); }
    const std::vector<std::string>& openedAddresses() const { return opened; }

    // The change notification.
    Signal<> didChange;

private:
    std::vector<std::string> opened;
    void load();
    // The error's description when the file could not be replaced; the old one stays whole.
    std::optional<std::string> write() const;

    std::string file;
    int authorization = notDetermined;
    int answerStatus = fullAccess;
    std::optional<std::string> answerError;
    std::vector<List> lists;
    std::optional<std::string> defaultListIdentifier;
    std::vector<Reminder> reminders;
    std::optional<std::string> nextSaveError;
    std::function<void(std::function<void()>)> delivery;
};

} // namespace harbex
