/*
 * Holds lists, reminders and the authorization state in memory and rewrites the whole JSON file on
 * each change that is kept. The constructor loads the file and makes sure a default list exists,
 * so the other methods can count on one. Changes follow one pattern: alter the members, call
 * write(), which serializes those members, and restore the earlier values if it reports an error.
 * Answers to requests and fetches are handed over through a queue or the delivery function.
 */
#include "Platform/RemindersDatabase.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UUID.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <utility>

namespace harbex {

// The path is worked out on the first call and kept for the life of the process, so the data
// folder has to be settled before then.
RemindersDatabase& RemindersDatabase::shared() {
    static RemindersDatabase database(SystemPaths::dataFolder() + "/Reminders.json");
    return database;
}

RemindersDatabase::RemindersDatabase(std::string file) : file(std::move(file)) {
    delivery = [](std::function<void()> work) { MainQueue::shared().post(std::move(work)); };
    load();
    // As the system's own database does, a fresh one has a list that new
    // reminders go to; a stored list without a valid default lends its first.
    if (lists.empty())
        lists.push_back({newIdentifier(), "Reminders", std::nullopt});
    // defaultList() looks the identifier up among the lists, so a stored default that names no
    // existing list is replaced too. Nothing is written here: the choice reaches the disk with the
    // next successful write.
    if (!defaultList())
        defaultListIdentifier = lists.front().identifier;
}

std::optional<std::string> RemindersDatabase::setAuthorizationStatus(int status) {
    // The member has to change before write(), which serializes it; the old value is kept to put
    // back on failure.
    const int before = std::exchange(authorization, status);
    auto error = write();
    if (error)
        authorization = before;
    return error;
}

void RemindersDatabase::setAccessAnswer(int statusAfterRequest, std::optional<std::string> error) {
    // Only remembered here. It takes effect in requestFullAccess(), and only while the
    // authorization is still undetermined.
    answerStatus = statusAfterRequest;
    answerError = std::move(error);
}

void RemindersDatabase::requestFullAccess(std::function<void(bool, std::optional<std::string>)> completion) {
    std::optional<std::string> error = answerError;
    // An answer that could not be kept is no answer: the next start would ask again.
    if (authorization == notDetermined && !answerError)
        error = setAuthorizationStatus(answerStatus);
    // Read after the answer was applied, so it reflects what was really kept. A state decided
    // earlier, such as denied, is reported again without being changed.
    const bool granted = authorization == fullAccess;
    // Posted even though the answer is already known, so the completion does not run inside this
    // call. The captured values are those of now, whatever changes before the queue gets to it.
    MainQueue::shared().post([completion = std::move(completion), granted, error = std::move(error)] {
        if (completion)
            completion(granted, error);
    });
}

void RemindersDatabase::fetchIncomplete(std::optional<double> dueBefore,
                                        std::function<std::optional<double>(const DueComponents&)> toDate,
                                        FetchCompletion completion) {
    // Collected at once and delivered later: an answer that is held back still shows the reminders
    // as they were at the call.
    std::vector<Fetched> result;
    for (const Reminder& reminder : reminders) {
        if (reminder.isCompleted)
            continue;
        if (dueBefore) {
            // With a limit, a reminder without a due date is left out, as is one whose date cannot
            // be converted. The limit itself is excluded: for a limit of 1000, a due moment of 999
            // is kept and 1000 is not.
            if (!reminder.due)
                continue;
            auto due = toDate(*reminder.due);
            if (!due || *due >= *dueBefore)
                continue;
        }
        // A reminder whose list identifier matches no list is still returned, just without a list.
        result.push_back({reminder, reminder.listIdentifier ? list(*reminder.listIdentifier) : std::nullopt});
    }
    delivery(
        [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

std::optional<RemindersDatabase::Reminder> RemindersDatabase::reminder(const std::string& identifier) const {
    for (const Reminder& reminder : reminders)
        if (reminder.identifier == identifier)
            return reminder;
    return std::nullopt;
}

std::optional<RemindersDatabase::List> RemindersDatabase::list(const std::string& identifier) const {
    for (const List& list : lists)
        if (list.identifier == identifier)
            return list;
    return std::nullopt;
}

std::optional<RemindersDatabase::List> RemindersDatabase::defaultList() const {
    return defaultListIdentifier ? list(*defaultListIdentifier) : std::nullopt;
}

std::optional<std::string> RemindersDatabase::save(Reminder reminder) {
    if (nextSaveError) {
        auto error = std::move(nextSaveError);
        // Moving out of an optional leaves it holding a value, so without this reset every later
        // save would fail as well.
        nextSaveError.reset();
        return error;
    }
    // A copy of the whole vector undoes an insertion and a replacement alike.
    auto before = reminders;
    auto found = std::find_if(reminders.begin(), reminders.end(),
                              [&](const Reminder& stored) { return stored.identifier == reminder.identifier; });
    if (found == reminders.end())
        reminders.push_back(std::move(reminder));
    else
        *found = std::move(reminder);
    // Not committed is not saved: what the next start would read stays what is shown.
    if (auto error = write()) {
        reminders = std::move(before);
        return error;
    }
    didChange.emit();
    return std::nullopt;
}

std::optional<std::string> RemindersDatabase::addList(List list, bool makeDefault) {
    const auto defaultBefore = defaultListIdentifier;
    // Has to come before the list is moved into the vector, which may leave its identifier empty.
    if (makeDefault)
        defaultListIdentifier = list.identifier;
    lists.push_back(std::move(list));
    auto error = write();
    if (error) {
        // The new list was appended last, so removing the last element takes back exactly that
        // one.
        lists.pop_back();
        defaultListIdentifier = defaultBefore;
    }
    return error;
}

std::string RemindersDatabase::newIdentifier() const { return UUID::random().uuidString(); }

namespace {

// Hour and minute are written only when set, so a reminder due on a day without a time reads back
// the same way.
Json dueJson(const RemindersDatabase::DueComponents& due) {
    Json json = {{"year", due.year}, {"month", due.month}, {"day", due.day}};
    if (due.hour)
        json["hour"] = *due.hour;
    if (due.minute)
        json["minute"] = *due.minute;
    return json;
}

// A missing field, a null and a value of the wrong type all give nullopt. One bad field therefore
// falls back to its default instead of making the whole file unreadable.
template <class T>
std::optional<T> optionalField(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    try {
        return found->get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> RemindersDatabase::write() const {
    Json root = {{"authorization", authorization}};
    if (defaultListIdentifier)
        root["defaultList"] = *defaultListIdentifier;
    Json listArray = Json::array();
    for (const List& list : lists) {
        Json json = {{"identifier", list.identifier}, {"title", list.title}};
        if (list.colorHex)
            json["color"] = *list.colorHex;
        listArray.push_back(json);
    }
    root["lists"] = listArray;
    Json reminderArray = Json::array();
    for (const Reminder& reminder : reminders) {
        Json json = {{"identifier", reminder.identifier}, {"isCompleted", reminder.isCompleted}};
        if (reminder.title)
            json["title"] = *reminder.title;
        if (reminder.due)
            json["due"] = dueJson(*reminder.due);
        if (reminder.listIdentifier)
            json["list"] = *reminder.listIdentifier;
        reminderArray.push_back(json);
    }
    root["reminders"] = reminderArray;
    // A bare file name, or one directly under the root, has no folder to make. For
    // "/home/a/Reminders.json" the folder made is "/home/a".
    const auto slash = file.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (auto made = FileSystem::createDirectories(file.substr(0, slash)); !made)
            return made.error().message;
    // A full disk must leave the old file whole, and the user's reminders are theirs alone.
    if (auto written = FileSystem::writeAtomically(file, compactText(root), 0600); !written)
        return written.error().message;
    return std::nullopt;
}

// A file that is missing or does not parse leaves the members at their defaults: no lists, no
// reminders, authorization undetermined. The constructor calls this once and then fills in the
// list and default that are lacking; a second call would append the stored entries again.
void RemindersDatabase::load() {
    auto text = FileSystem::readFile(file);
    if (!text)
        return;
    auto root = parseJsonObject(*text);
    if (!root)
        return;
    authorization = optionalField<int>(*root, "authorization").value_or(notDetermined);
    defaultListIdentifier = optionalField<std::string>(*root, "defaultList");
    if (auto found = root->find("lists"); found != root->end() && found->is_array())
        for (const Json& json : *found)
            if (json.is_object())
                lists.push_back({optionalField<std::string>(json, "identifier").value_or(""),
                                 optionalField<std::string>(json, "title").value_or(""),
                                 optionalField<std::string>(json, "color")});
    if (auto found = root->find("reminders"); found != root->end() && found->is_array())
        for (const Json& json : *found) {
            // An entry that is not an object is skipped and the rest are still loaded.
            if (!json.is_object())
                continue;
            Reminder reminder;
            reminder.identifier = optionalField<std::string>(json, "identifier").value_or("");
            reminder.title = optionalField<std::string>(json, "title");
            reminder.isCompleted = optionalField<bool>(json, "isCompleted").value_or(false);
            reminder.listIdentifier = optionalField<std::string>(json, "list");
            // A missing year, month or day becomes 0, while a missing hour or minute stays unset,
            // which keeps a day without a time apart from midnight.
            if (auto due = json.find("due"); due != json.end() && due->is_object())
                reminder.due = DueComponents{optionalField<int>(*due, "year").value_or(0),
                                             optionalField<int>(*due, "month").value_or(0),
                                             optionalField<int>(*due, "day").value_or(0),
                                             optionalField<int>(*due, "hour"), optionalField<int>(*due, "minute")};
            reminders.push_back(std::move(reminder));
        }
}

} // namespace harbex
