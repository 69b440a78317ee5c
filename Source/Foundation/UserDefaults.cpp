/*
 * Keeps typed settings in memory and mirrors them in a property list file. Reads look in stored,
 * then in registered; set() and remove() change stored, note the key in changedKeys, and save at
 * once, after a quiet period, or when a hold on saves ends. A save first merges what another
 * process wrote, and a failed one keeps its changes for a retry. Methods ending in Locked need
 * mutex held by the caller. finishWriting() must be called without it, because the writer thread
 * it joins takes that mutex. Notifications go out after the lock is released.
 */
#include "Foundation/UserDefaults.h"

#include "Foundation/AppPlaces.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace harbex {

namespace {

void logProblem(const std::string& domain, const std::string& text) {
    static const Log log = Log::make("UserDefaults");
    log.error(domain + ": " + text);
}

std::filesystem::path homeFolder() {
    // A HOME that is set but empty counts as missing. The account's entry in the user database
    // comes next, and the root folder last, so there is always a path.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string_view afterLeadingSpace(std::string_view text) {
    // std::isspace is undefined for negative values, which a plain char can have for bytes from
    // 0x80 up, hence the cast.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

// "YES", "true", "1", "0042" are true; "NO", "false", "0", "" are false.
bool boolFromText(std::string_view text) {
    // Space, one sign and leading zeros are stripped, and the first character left decides: "-007"
    // becomes "7" and is true, "000" becomes empty and is false.
    text = afterLeadingSpace(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return first == 'Y' || first == 'T' || (first >= '1' && first <= '9');
}

// Text read as a number the way the platform reads it: after leading white space, the
// leading number ("12abc" is 12, "-2.5e3 apples" is -2500), 0 when there is none.
constexpr LenientNumber::Options leadingNumber{
    .spaces = LenientNumber::Spaces::leading, .nonFinite = true, .prefix = true, .clamp = true};

// Clamped to the 64-bit range.
std::int64_t integerFromText(std::string_view text) { return LenientNumber::integer(text, leadingNumber).value_or(0); }

// Independent of the locale.
double doubleFromText(std::string_view text) { return LenientNumber::real(text, leadingNumber).value_or(0); }

std::int64_t truncatedInteger(double value) {
    if (std::isnan(value))
        return 0;
    // -2^63 fits in the integer but 2^63 does not, so the upper test includes the limit and the
    // lower one does not. Casting a double outside the range would be undefined behaviour.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The shortest text that reads back as the same double: 0.4 is "0.4", 3.0 is "3".
std::string shortestText(double value) {
    // 64 characters are more than the shortest form of a double needs, and std::to_chars writes a
    // point whatever the locale.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

struct StandardSlot {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> defaults;
};

StandardSlot& standardSlot() {
    // Never freed, so it can still be used while other static objects are being destroyed at exit.
    static StandardSlot* slot = new StandardSlot();
    return *slot;
}

// The innermost recording of read keys on this thread.
thread_local UserDefaults::ReadKeys* recording = nullptr;

} // namespace

// The recordings of a thread form a stack linked by outer. Each must therefore end on the thread
// it began on, in reverse order of creation, or recording would point at the wrong one.
UserDefaults::ReadKeys::ReadKeys() : outer(recording) { recording = this; }

UserDefaults::ReadKeys::~ReadKeys() { recording = outer; }

UserDefaults::UserDefaults(std::string domain, std::optional<std::string> file)
    : domain(std::move(domain)), file(std::move(file)) {
    std::lock_guard lock(mutex);
    loadLocked();
    // Remembered separately, because fileNeedsSettingAside is cleared once the file has been
    // moved.
    startedUnreadable = fileNeedsSettingAside;
    removeStaleTemporaryFilesLocked();
}

UserDefaults::~UserDefaults() {
    // The writer thread works on this object, so it has to end before the members go. Writes still
    // waiting for their quiet period are then saved below.
    finishWriting();
    std::lock_guard lock(mutex);
    if (quietPeriod && unsaved && savesHeld == 0)
        (void)saveLocked();
}

void UserDefaults::gatherSaves(double seconds) {
    std::lock_guard lock(mutex);
    quietPeriod = seconds;
}

void UserDefaults::gatherLocked() {
    // Only the first write of a burst starts a timer. Later ones just move lastWrite, and the
    // timer measures the pause from there when it fires.
    unsaved = true;
    lastWrite = MainQueue::shared().now();
    if (gatherScheduled)
        return;
    gatherScheduled = true;
    // The timer does not keep the object alive. If the object goes first, lock() yields null and
    // the destructor has done the save.
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    MainQueue::shared().postAfter(*quietPeriod, [weak] {
        if (auto defaults = weak.lock())
            defaults->gatheredWritesSettled();
    });
}

void UserDefaults::gatheredWritesSettled() {
    {
        std::lock_guard lock(mutex);
        // With a period of 2 s and writes at 0 s and 1.5 s, the timer fires at 2 s, finds 0.5 s of
        // quiet and waits another 1.5 s, so the save starts at 3.5 s. gatherScheduled stays true
        // meanwhile, which keeps further writes from starting a second timer.
        const double quiet = MainQueue::shared().now().secondsSince1970 - lastWrite.secondsSince1970;
        // (Within a microsecond counts as the whole period: the clock's seconds since 1970 are not finer.)
        if (quiet < *quietPeriod - 1e-6) {
            // Written again meanwhile: wait until the writes pause.
            std::weak_ptr<UserDefaults> weak = weak_from_this();
            MainQueue::shared().postAfter(*quietPeriod - quiet, [weak] {
                if (auto defaults = weak.lock())
                    defaults->gatheredWritesSettled();
            });
            return;
        }
        gatherScheduled = false;
        // Another save may have written the changes already. During a hold the save is left to the
        // end of the hold.
        if (!unsaved || savesHeld > 0)
            return;
    }
    {
        // mutex has been released by now. The join waits for a thread that may itself be waiting
        // for mutex, so holding it here would deadlock.
        std::lock_guard lock(writerMutex);
        if (writer.joinable())
            writer.join();
        // The object outlives the thread: its end waits for it.
        writer = std::thread([this] {
            // The state is checked again under the lock, since a direct save or a new hold may
            // have come in between.
            std::lock_guard lock(mutex);
            if (unsaved && savesHeld == 0)
                (void)saveLocked();
        });
    }
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    // gatheredSaveDone() joins the thread, so if the save takes longer than this delay, the main
    // queue waits there for the rest of it.
    MainQueue::shared().postAfter(gatheredSaveReportDelay, [weak] {
        if (auto defaults = weak.lock())
            defaults->gatheredSaveDone();
    });
}

void UserDefaults::gatheredSaveDone() {
    finishWriting();
    bool adopted = false;
    {
        std::lock_guard lock(mutex);
        // Taken and cleared in one step under the lock, so that one adoption of foreign changes is
        // announced only once.
        adopted = std::exchange(othersChanged, false);
    }
    if (adopted)
        notify(std::nullopt);
    saved.emit();
}

void UserDefaults::finishWriting() {
    std::lock_guard lock(writerMutex);
    if (writer.joinable())
        writer.join();
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory(std::string domain) {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(domain), std::nullopt));
}

std::shared_ptr<UserDefaults> UserDefaults::persistent(std::string domain) {
    // Worked out before the next line moves domain away.
    auto file = AppPlaces::preferencesFile(domain, homeFolder().string());
    return persistent(std::move(domain), std::move(file));
}

std::shared_ptr<UserDefaults> UserDefaults::persistent(std::string domain, std::string file) {
    // Ownership by a shared_ptr is required: the timers use weak_from_this(), which stays empty
    // for an object that no shared_ptr owns.
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(domain), std::move(file)));
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    auto& slot = standardSlot();
    // Held while the file is loaded too, so that threads racing on the first call get the same
    // object.
    std::lock_guard lock(slot.mutex);
    if (!slot.defaults)
        slot.defaults = persistent(applicationDomain);
    return slot.defaults;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    auto& slot = standardSlot();
    std::lock_guard lock(slot.mutex);
    slot.defaults = std::move(defaults);
}

// The next standard() call loads the application's file anew, while code that still holds the old
// object keeps using it.
void UserDefaults::resetStandard() { setStandard(nullptr); }

// Registered values are the fallback for keys with nothing stored. They are not written to the
// file, and registering a key again replaces its earlier default.
void UserDefaults::registerDefaults(const PlistValue::Dictionary& defaults) {
    std::lock_guard lock(mutex);
    for (const auto& [key, value] : defaults)
        registered.insert_or_assign(key, value);
}

// The range applies when the number is read; the stored value stays as it is. The minimum must not
// exceed the maximum, as std::clamp is undefined for such bounds.
void UserDefaults::declareRange(const std::string& key, double minimum, double maximum) {
    std::lock_guard lock(mutex);
    ranges.insert_or_assign(key, std::pair(minimum, maximum));
}

namespace {

// A finite number, from a number or a number's text; none for anything else.
std::optional<double> finiteNumber(const PlistValue& value) {
    std::optional<double> number;
    if (auto whole = value.getIf<std::int64_t>())
        number = static_cast<double>(*whole);
    else if (auto real = value.getIf<double>())
        number = *real;
    else if (auto text = value.getIf<std::string>())
        number = LenientNumber::real(*text, {.spaces = LenientNumber::Spaces::surrounding});
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

} // namespace

// A read counts for the innermost recording and all those around it, and also when the key has no
// value. The list belongs to the thread, so this needs no lock.
void UserDefaults::noteRead(const std::string& key) {
    for (ReadKeys* keys = recording; keys; keys = keys->outer)
        keys->read.insert(key);
}

// Gives none only when the key has no declared range. Otherwise a stored value that is no finite
// number gives way to the registered one, and that to the minimum. With a range of 1 to 10 and a
// default of 4, a stored 50 reads as 10 and a stored "abc" as 4.
std::optional<double> UserDefaults::rangedNumber(const std::string& key) const {
    noteRead(key);
    std::lock_guard lock(mutex);
    const auto range = ranges.find(key);
    if (range == ranges.end())
        return std::nullopt;
    const auto [minimum, maximum] = range->second;
    std::optional<double> number;
    if (auto it = stored.find(key); it != stored.end())
        number = finiteNumber(it->second);
    if (!number) {
        if (auto it = registered.find(key); it != registered.end())
            number = finiteNumber(it->second);
    }
    return std::clamp(number.value_or(minimum), minimum, maximum);
}

// Returns a copy, so the caller can go on using the value after the lock is released, whatever
// another thread sets.
std::optional<PlistValue> UserDefaults::lookup(const std::string& key) const {
    noteRead(key);
    std::lock_guard lock(mutex);
    if (auto it = stored.find(key); it != stored.end())
        return it->second;
    if (auto it = registered.find(key); it != registered.end())
        return it->second;
    return std::nullopt;
}

std::optional<PlistValue> UserDefaults::object(const std::string& key) const { return lookup(key); }

// A number is true unless it is zero, so 0.5 is true here although integer() reads it as 0. A
// missing key and types such as arrays are false.
bool UserDefaults::boolValue(const std::string& key) const {
    const auto value = lookup(key);
    if (!value)
        return false;
    if (auto flag = value->getIf<bool>())
        return *flag;
    if (auto number = value->getIf<std::int64_t>())
        return *number != 0;
    if (auto number = value->getIf<double>())
        return *number != 0;
    if (auto text = value->getIf<std::string>())
        return boolFromText(*text);
    return false;
}

std::int64_t UserDefaults::integer(const std::string& key) const {
    // A declared range settles the answer here. The conversions below serve keys without one: true
    // gives 1, a stored 2.9 gives 2, and an array gives 0.
    if (const auto number = rangedNumber(key))
        return truncatedInteger(*number);
    const auto value = lookup(key);
    if (!value)
        return 0;
    if (auto flag = value->getIf<bool>())
        return *flag ? 1 : 0;
    if (auto number = value->getIf<std::int64_t>())
        return *number;
    if (auto number = value->getIf<double>())
        return truncatedInteger(*number);
    if (auto text = value->getIf<std::string>())
        return integerFromText(*text);
    return 0;
}

double UserDefaults::doubleValue(const std::string& key) const {
    // Same order as in integer() but without truncation: with a range of 0 to 1, a stored 1.5
    // reads as 1.
    if (const auto number = rangedNumber(key))
        return *number;
    const auto value = lookup(key);
    if (!value)
        return 0;
    if (auto flag = value->getIf<bool>())
        return *flag ? 1 : 0;
    if (auto number = value->getIf<std::int64_t>())
        return static_cast<double>(*number);
    if (auto number = value->getIf<double>())
        return *number;
    if (auto text = value->getIf<std::string>())
        return doubleFromText(*text);
    return 0;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto value = lookup(key);
    if (!value)
        return std::nullopt;
    if (auto text = value->getIf<std::string>())
        return *text;
    // Booleans are numbers on the platform, so they read as "1" and "0".
    if (auto flag = value->getIf<bool>())
        return std::string(*flag ? "1" : "0");
    if (auto number = value->getIf<std::int64_t>())
        return std::to_string(*number);
    if (auto number = value->getIf<double>())
        return shortestText(*number);
    return std::nullopt;
}

std::optional<PlistValue::Data> UserDefaults::data(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asData() : std::nullopt;
}

std::optional<PlistValue::Array> UserDefaults::array(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asArray() : std::nullopt;
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asDictionary() : std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    const auto value = lookup(key);
    const auto* items = value ? value->getIf<PlistValue::Array>() : nullptr;
    if (!items)
        return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(items->size());
    // All or nothing: one item that is not a string makes the whole result none, while an empty
    // array gives an empty list.
    for (const auto& item : *items) {
        const auto* text = item.getIf<std::string>();
        if (!text)
            return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

std::optional<Date> UserDefaults::date(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asDate() : std::nullopt;
}

void UserDefaults::set(const std::string& key, PlistValue value) {
    bool adopted = false;
    {
        std::lock_guard lock(mutex);
        // Copied here before value is moved into stored. Without a file there is nothing to merge
        // with later, so no change is noted.
        if (file)
            changedKeys.insert_or_assign(key, value);
        stored.insert_or_assign(key, std::move(value));
        // During a hold the other branch is taken, where saveLocked() only marks the changes as
        // unsaved. A failed save is not reported to the caller either; it is retried and shows in
        // saveProblem().
        if (file && quietPeriod && savesHeld == 0)
            gatherLocked();
        else
            (void)saveLocked();
        adopted = std::exchange(othersChanged, false);
    }
    // Values adopted from another process are announced first, without a key because any may have
    // changed; the key set here follows.
    if (adopted)
        notify(std::nullopt);
    notify(key);
}

void UserDefaults::remove(const std::string& key) {
    bool adopted = false;
    {
        std::lock_guard lock(mutex);
        // A key that was not stored needs no save, though its observers are told either way. The
        // empty entry in changedKeys marks the removal, so that merging the file does not bring
        // the key back. Reads then fall back to the registered default.
        if (stored.erase(key) > 0) {
            if (file)
                changedKeys.insert_or_assign(key, std::nullopt);
            if (file && quietPeriod && savesHeld == 0)
                gatherLocked();
            else
                (void)saveLocked();
        }
        adopted = std::exchange(othersChanged, false);
    }
    if (adopted)
        notify(std::nullopt);
    notify(key);
}

bool UserDefaults::hasUnsavedChanges() const {
    std::lock_guard lock(mutex);
    return unsaved;
}

Status UserDefaults::saveUnsaved() {
    // A background save under way is awaited first; if it wrote everything, there is nothing left
    // to do below.
    finishWriting();
    bool adopted = false;
    Status status;
    {
        std::lock_guard lock(mutex);
        if (!unsaved)
            return {};
        // saveLocked() stops early during a hold, so the count is set to 0 for this one save. It
        // is put back afterwards, because the living HeldSaves objects will each still subtract
        // one.
        const int held = std::exchange(savesHeld, 0);
        status = saveLocked();
        savesHeld = held;
        adopted = std::exchange(othersChanged, false);
    }
    if (adopted)
        notify(std::nullopt);
    return status;
}

// Only stored values count; a key with just a registered default is not contained.
bool UserDefaults::contains(const std::string& key) const {
    noteRead(key);
    std::lock_guard lock(mutex);
    return stored.contains(key);
}

std::vector<std::string> UserDefaults::storedKeys() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> keys;
    keys.reserve(stored.size());
    for (const auto& entry : stored)
        keys.push_back(entry.first);
    return keys;
}

PlistValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex);
    // Starts from the defaults and lays the stored values over them, the same precedence as in
    // lookup(). These reads are not recorded.
    auto merged = registered;
    for (const auto& [key, value] : stored)
        merged.insert_or_assign(key, value);
    return merged;
}

UserDefaults::HeldSaves::HeldSaves(std::shared_ptr<UserDefaults> defaults) : defaults(std::move(defaults)) {
    // Holds are counted, so they can nest: with two alive, the end of the first saves nothing and
    // the end of the second writes all changes at once.
    std::lock_guard lock(this->defaults->mutex);
    ++this->defaults->savesHeld;
}

UserDefaults::HeldSaves::~HeldSaves() {
    bool adopted = false;
    {
        std::lock_guard lock(defaults->mutex);
        if (--defaults->savesHeld == 0 && defaults->unsaved)
            (void)defaults->saveLocked();
        adopted = std::exchange(defaults->othersChanged, false);
    }
    // Only foreign changes merged by the save are announced here; set() and remove() announced
    // their own keys during the hold.
    if (adopted)
        defaults->notify(std::nullopt);
}

void UserDefaults::reload() {
    // Called before mutex is taken, since the thread being joined needs it to finish.
    finishWriting();
    bool differs = false;
    {
        std::lock_guard lock(mutex);
        // Writes held back go to the file first, so that reading it loses none.
        if (unsaved) {
            const int held = std::exchange(savesHeld, 0);
            (void)saveLocked();
            savesHeld = held;
            othersChanged = false;
        }
        const auto before = stored;
        loadLocked();
        differs = before != stored;
    }
    if (differs)
        notify(std::nullopt);
}

namespace {

// Changes that did not reach the file yet, put over what it holds.
void applyChanges(PlistValue::Dictionary& values, const std::map<std::string, std::optional<PlistValue>>& changes) {
    // An entry without a value stands for a removal. Laying {a: 5, b: removed} over {a: 1, b: 2,
    // c: 3} gives {a: 5, c: 3}.
    for (const auto& [key, value] : changes) {
        if (value)
            values.insert_or_assign(key, *value);
        else
            values.erase(key);
    }
}

// An exclusive lock on the preferences folder while a save reads the file and
// writes it back, so that two processes saving at once do not both start from
// the same old file. A lock not had within a second is gone without: a save
// then still merges, only without the guarantee.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        // The lock belongs to the open descriptor, so O_CLOEXEC matters: a program started
        // meanwhile would otherwise inherit it and could keep the folder locked.
        descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        // 1000 tries with a pause of 1 ms make up the second. LOCK_NB lets each try return at once
        // instead of blocking for as long as the other process likes.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
                return;
            // Only a lock held elsewhere or an interrupting signal is worth another try; other
            // errors would just come back.
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            ::usleep(1000);
        }
        ::close(descriptor);
        // -1 stands for no lock and keeps the destructor from closing the descriptor a second
        // time.
        descriptor = -1;
    }
    ~FolderLock() {
        if (descriptor >= 0)
            ::close(descriptor); // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor = -1;
};

} // namespace

// Identifies a state of the file by device, inode, size and modification time in nanoseconds. A
// file replaced by renaming another over it shows up by its inode even when size and time agree.
// None means there is no file or it cannot be examined.
std::optional<UserDefaults::FileStamp> UserDefaults::stampLocked() const {
    struct stat info {};
    if (!file || ::stat(file->c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Takes over what another process wrote, with our unsaved changes on top. If the file now holds
// {a: 5, b: 2} and only b was changed here, to 7, the result is {a: 5, b: 7}. othersChanged is set
// only if that differs from stored, and the caller announces it after unlocking.
void UserDefaults::mergeFileLocked() {
    const auto now = stampLocked();
    // Unchanged since we read or wrote it, or gone: what we hold is what it has.
    if (!now || now == fileStamp || fileNeedsSettingAside)
        return;
    auto contents = readPropertyListFile(*file);
    if (!contents || !contents->isDictionary())
        return; // unreadable now: our values stand
    auto merged = *contents->asDictionary();
    applyChanges(merged, changedKeys);
    if (merged != stored) {
        stored = std::move(merged);
        othersChanged = true;
    }
}

void UserDefaults::scheduleRetryLocked() {
    // One retry at a time is enough, since it saves everything that is unsaved by then.
    if (retryScheduled)
        return;
    retryScheduled = true;
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    MainQueue::shared().postAfter(saveRetryDelay, [weak] {
        auto defaults = weak.lock();
        if (!defaults)
            return;
        {
            // Cleared before saving, so that a retry that fails can schedule the next one. The
            // lock has to be released before saveUnsaved(), which takes it itself.
            std::lock_guard lock(defaults->mutex);
            defaults->retryScheduled = false;
        }
        (void)defaults->saveUnsaved();
    });
}

void UserDefaults::loadLocked() {
    stored.clear();
    fileNeedsSettingAside = false;
    if (!file)
        return;
    // Whatever the file says, our changes that are not in it yet stay ours.
    struct Reapply {
        UserDefaults& defaults;
        // Runs on each return below, so the unsaved changes end up on top whether the file is
        // missing, unusable or fine.
        ~Reapply() { applyChanges(defaults.stored, defaults.changedKeys); }
    } reapply{*this};
    // Taken before reading: if another process replaces the file in between, the stamp is the
    // older one and the next save reads the file again. The other way round, that change would go
    // unnoticed and be overwritten.
    fileStamp = stampLocked();
    std::error_code error;
    if (std::filesystem::status(*file, error).type() == std::filesystem::file_type::not_found)
        return;

    auto contents = readPropertyListFile(*file);
    if (contents && contents->isDictionary()) {
        stored = *contents->asDictionary();
        return;
    }
    // Starting empty is better than not starting; the file is moved aside before the next save
    // so that nothing in it is lost.
    const std::string reason = contents ? "its root is not a dictionary" : contents.error().message;
    logProblem(domain, "Starting with no stored values because the preferences file cannot be used (" + reason +
                           "). It will be kept aside before the next save.");
    fileNeedsSettingAside = true;
}

// None means that the file is out of the way or never was in it; a text is the reason why moving
// it failed. After a failure fileNeedsSettingAside stays true, so the next save tries again before
// it writes.
std::optional<std::string> UserDefaults::setAsideCorruptFileLocked() {
    if (!fileNeedsSettingAside)
        return std::nullopt;
    std::error_code error;
    // The file may have been removed since it was loaded, and then there is nothing to keep.
    if (std::filesystem::symlink_status(*file, error).type() == std::filesystem::file_type::not_found) {
        fileNeedsSettingAside = false;
        return std::nullopt;
    }
    const auto seconds = static_cast<long long>(Date::systemNow().secondsSince1970);
    const std::string base = *file + ".corrupt-" + std::to_string(seconds);
    std::filesystem::path aside = base;
    auto taken = [&error](const std::filesystem::path& path) {
        // symlink_status does not follow links, so even a link that leads nowhere counts as a
        // taken name.
        return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    };
    // Renaming would silently replace an earlier file of that name, so a free one is sought:
    // ".corrupt-1700000000", then ".corrupt-1700000000-2", then "-3".
    for (int attempt = 2; taken(aside); ++attempt)
        aside = base + "-" + std::to_string(attempt);
    std::filesystem::rename(*file, aside, error);
    if (error)
        return error.message();
    logProblem(domain, "Kept the unreadable preferences file as “" + aside.string() + "”.");
    keptAside = aside.string();
    fileNeedsSettingAside = false;
    return std::nullopt;
}

void UserDefaults::noteSaveProblemLocked(const std::optional<std::string>& reason, const std::string& detail) {
    // Only a change of state is logged. Retries that fail for the same reason stay quiet, and so
    // does a success that follows a success.
    if (reason == problem)
        return;
    if (reason)
        logProblem(domain, detail + " The changes are kept and saved again later.");
    else
        Log::make("UserDefaults").notice(domain + ": Saving works again.");
    problem = reason;
}

namespace {

// "Could not write "/x/y.plist": No space left on device." -> "No space left on device".
std::string shortReason(const std::string& message) {
    std::string reason = message;
    // Searching from the end finds the quote that closes the path even if the path contains the
    // same characters. A message without that pattern is kept whole, apart from its final full
    // stops.
    if (const auto quote = message.rfind("\": "); quote != std::string::npos)
        reason = message.substr(quote + 3);
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return reason;
}

// Why a folder cannot be made: the first part of its path that is there but no folder, when there is one.
std::string folderProblem(const std::filesystem::path& folder, const std::error_code& error) {
    std::error_code ignored;
    // Climbs from the folder towards the root. If "/home/u/.config" is a plain file,
    // "/home/u/.config/app" counts as not found, and the next step up finds the file and names it.
    // The root is its own parent, which ends the loop.
    for (auto part = folder; !part.empty() && part != part.parent_path(); part = part.parent_path()) {
        const auto status = std::filesystem::status(part, ignored);
        if (status.type() != std::filesystem::file_type::not_found &&
            status.type() != std::filesystem::file_type::directory)
            return "“" + part.string() + "” is not a folder";
    }
    return error.message();
}

} // namespace

std::optional<std::string> UserDefaults::saveProblem() const {
    std::lock_guard lock(mutex);
    return problem;
}

bool UserDefaults::startedFromUnreadableFile() const {
    std::lock_guard lock(mutex);
    return startedUnreadable;
}

// Moves the file at once instead of at the next save, and returns where it was put. None means
// that nothing was set aside or that moving failed; the reason for a failure is then in
// saveProblem().
std::optional<std::string> UserDefaults::keepUnreadableFileAside() {
    std::lock_guard lock(mutex);
    if (!file)
        return std::nullopt;
    if (auto failed = setAsideCorruptFileLocked()) {
        noteSaveProblemLocked("the unreadable settings file can't be moved aside (" + *failed + ")",
                              "Could not move the unreadable preferences file aside (" + *failed +
                                  "); not saving, so that it is not overwritten.");
        return std::nullopt;
    }
    return keptAside;
}

void UserDefaults::removeStaleTemporaryFilesLocked() {
    if (!file)
        return;
    // FileSystem::writeAtomically's names: ".<name>.tmp-<pid>-<salt>" beside the file.
    const std::filesystem::path path(*file);
    const std::string prefix = "." + path.filename().string() + ".tmp-";
    std::error_code error;
    // With the error argument, a folder that does not exist yet gives an empty iteration instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        // For ".x.plist.tmp-1234-ab" the rest is "1234-ab". The number must end exactly at the
        // first dash, so names of another shape are left alone. Below, signal 0 sends nothing and
        // only tests the process; any answer but ESRCH means that it may still exist.
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        pid_t writer = 0;
        const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), writer);
        if (parsed != std::errc() || dash == std::string::npos || end != rest.data() + dash || writer <= 0)
            continue;
        // A writer that still runs may be about to rename it into place.
        if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        // lstat looks at the entry itself, so a symbolic link is skipped, as are folders and files
        // of other users.
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        ::unlink(entry.path().c_str());
    }
}

Status UserDefaults::saveLocked() {
    // An in-memory store succeeds at once and is never marked as unsaved.
    if (!file)
        return {};
    // Until the file has them, the changes are kept, and tried again later.
    unsaved = true;
    // This comes after unsaved is set, so that the end of the hold knows there is something to
    // write.
    if (savesHeld > 0)
        return {};
    // This must come before anything is written. While the unreadable file cannot be moved,
    // nothing is saved, since the write would replace the only copy of its contents.
    if (auto failed = setAsideCorruptFileLocked()) {
        noteSaveProblemLocked("the unreadable settings file can't be moved aside (" + *failed + ")",
                              "Could not move the unreadable preferences file aside (" + *failed +
                                  "); not saving, so that it is not overwritten.");
        scheduleRetryLocked();
        return makeError("The unreadable preferences file “" + *file + "” could not be moved aside.");
    }
    std::error_code error;
    const auto folder = std::filesystem::path(*file).parent_path();
    // Succeeds when the folder already exists, and has to come before the lock, which opens that
    // folder.
    std::filesystem::create_directories(folder, error);
    if (error) {
        const std::string text = "Could not create the folder “" + folder.string() + "”: " + error.message() + ".";
        noteSaveProblemLocked(folderProblem(folder, error), text);
        scheduleRetryLocked();
        return makeError(text);
    }
    // Held until the function returns, so that merging, writing and taking the new stamp are one
    // step for other processes that use the same lock.
    const FolderLock lock(folder.string());
    mergeFileLocked();
    // Preferences can hold tokens and paths the user would not share; only the owner reads them.
    if (auto status = writeXMLPropertyListFile(*file, PlistValue(stored), 0600); !status) {
        noteSaveProblemLocked(shortReason(status.error().message), status.error().message);
        scheduleRetryLocked();
        return status;
    }
    noteSaveProblemLocked(std::nullopt);
    unsaved = false;
    // The file now holds these changes, so they must not be laid over later changes by others. The
    // new stamp lets the next merge recognize our own write and skip the reading.
    changedKeys.clear();
    fileStamp = stampLocked();
    return {};
}

Subscription UserDefaults::observe(const std::string& key, std::function<void()> callback) const {
    std::shared_ptr<Signal<>> signal;
    {
        std::lock_guard lock(observersMutex);
        // The signal of a key is created by its first observer and shared by later ones.
        // Connecting happens after observersMutex is released.
        auto& slot = keyObservers[key];
        if (!slot)
            slot = std::make_shared<Signal<>>();
        signal = slot;
    }
    return signal->connect([callback = std::move(callback)] { callback(); });
}

// Tells the notification center first, then the observers of any change, then those of the key.
// Without a key, the general signal gets an empty string. Call it without holding mutex, so that
// callbacks can read settings.
void UserDefaults::notify(const std::optional<std::string>& key) {
    UserInfo userInfo;
    if (key)
        userInfo["key"] = *key;
    NotificationCenter::shared().post(didChangeNotification, std::move(userInfo), this);
    changed.emit(key.value_or(std::string()));
    // The key's own observers; all of them after a reload, which may have changed any key.
    std::vector<std::shared_ptr<Signal<>>> signals;
    {
        std::lock_guard lock(observersMutex);
        if (key) {
            if (auto found = keyObservers.find(*key); found != keyObservers.end())
                signals.push_back(found->second);
        } else {
            // The signals are copied out as shared pointers, so they stay valid and callbacks can
            // call observe() without meeting a held observersMutex.
            for (const auto& [name, signal] : keyObservers)
                signals.push_back(signal);
        }
    }
    for (const auto& signal : signals)
        signal->emit();
}

} // namespace harbex
