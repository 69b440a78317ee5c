#pragma once

#include "Foundation/Expected.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Signal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace harbex {

// One preferences domain: stored values, persisted to "<domain>.plist" in the
// preferences folder (AppPlaces::preferencesFile), over registered defaults that live in
// memory only. Getters convert between kinds the way the platform does.
// Safe to use from any thread; notifications go out on the writing thread.
//
// Other processes may write the same file (a second copy of the application,
// the "defaults" tool): a save starts from what the file holds now and writes
// over it only the keys this object changed, so nobody's key is lost to a
// stale copy. A save that fails (a full disk) keeps the changes and tries again.
class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    // Posted after every set or remove, with this object and user info "key" (std::string).
    // After reload() it comes without a key: anything may have changed.
    static constexpr const char* didChangeNotification = "Harbex.userDefaultsDidChange";
    static constexpr const char* applicationDomain = "QZ.Harbex";

    // Values that live in memory only (tests).
    static std::shared_ptr<UserDefaults> inMemory(std::string domain);
    // The domain's file in the preferences folder, as HOME is now.
    static std::shared_ptr<UserDefaults> persistent(std::string domain);
    // The domain kept in a file of the caller's choosing.
    static std::shared_ptr<UserDefaults> persistent(std::string domain, std::string file);

    // The application's domain, created on first use; tests replace or reset it.
    static std::shared_ptr<UserDefaults> standard();
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    static void resetStandard();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    // Writes a gathered save that is still pending before it goes.
    ~UserDefaults();

    const std::string& domainName() const { return domain; }
    const std::optional<std::string>& filePath() const { return file; }

    // Merged into the registered layer; registering a key again replaces its value.
    void registerDefaults(const PlistValue::Dictionary& defaults);
    // The range a number under `key` must keep to. integer() and doubleValue()
    // then give only numbers in it: a stored number outside is clamped, and a
    // value that is no finite number (NaN, infinity, text, a Boolean, a damaged
    // import) reads as the registered default, so a bad file cannot leave the
    // user without a dock.
    void declareRange(const std::string& key, double minimum, double maximum);

    // The stored value, else the registered one.
    std::optional<PlistValue> object(const std::string& key) const;
    // Booleans as they are, numbers when nonzero, strings starting with Y, T or a nonzero digit.
    bool boolValue(const std::string& key) const;
    // Reals truncated, Booleans 1 or 0, strings by their leading integer text; otherwise 0.
    std::int64_t integer(const std::string& key) const;
    // Numbers, Booleans 1 or 0, strings by their leading number text; otherwise 0.
    double doubleValue(const std::string& key) const;
    // Strings, and numbers as text ("12", "0.4"; Booleans "1" or "0").
    std::optional<std::string> string(const std::string& key) const;
    std::optional<PlistValue::Data> data(const std::string& key) const;
    std::optional<PlistValue::Array> array(const std::string& key) const;
    std::optional<PlistValue::Dictionary> dictionary(const std::string& key) const;
    // nullopt unless the value is an array of strings only.
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;

    // Stores, saves and notifies; storing an equal value notifies all the same.
    // A PlistValue converts from bool, integers, double, strings, Data, Date, Array and Dictionary.
    void set(const std::string& key, PlistValue value);
    // Afterwards the registered value shows again.
    void remove(const std::string& key);

    // Whether a value is stored (registered defaults do not count).
    bool contains(const std::string& key) const;
    std::vector<std::string> storedKeys() const;
    // Registered defaults with the stored values over them.
    PlistValue::Dictionary dictionaryRepresentation() const;

    // Reads the file again, for changes made by another process. Changes not
    // yet saved stay over what it reads.
    void reload();

    // Changes that are not in the file yet: saves were held, or failed.
    bool hasUnsavedChanges() const;
    // Writes the unsaved changes now; the error when that fails.
    Status saveUnsaved();
    // How long after a failed save it is tried again on the main queue.
    static constexpr double saveRetryDelay = 10; // seconds
    // Why the last save failed, in a few words ("No space left on device",
    // "“/home/me/Library/Preferences” is not a folder"); none once a save
    // works again. The log has it once, however many saves fail alike.
    std::optional<std::string> saveProblem() const;

    // The file was there but could not be read, so the values started empty.
    bool startedFromUnreadableFile() const;
    // Moves such a file aside now rather than at the next save. Where it was
    // kept, once it was; none when there was nothing to keep or it could not be moved.
    std::optional<std::string> keepUnreadableFileAside();

    // From now on a write is stored and announced at once but saved once the
    // writes have paused for `quietPeriod` seconds of the main queue's clock, by
    // a thread of its own: a burst of writes (a slider dragged) costs one save
    // instead of one per write, and the main thread does not wait for the disk.
    // reload(), saveUnsaved() and the end of this object write a pending save at
    // once; a save that fails is kept and tried again as always. `saved` tells
    // when a gathered save was tried.
    void gatherSaves(double quietPeriod);
    // The quiet period the application gathers its settings' saves over.
    static constexpr double gatheredSaveQuietPeriod = 0.25; // seconds
    // How long after a gathered save starts the main queue takes its outcome
    // (waiting for the writer only if it is not done by then).
    static constexpr double gatheredSaveReportDelay = 0.05; // seconds

    // While one of these lives, writes are stored and announced as always but
    // the file is written once, when the last one ends: a burst of writes
    // (a launch's migrations) costs one save instead of one per key.
    class HeldSaves {
    public:
        explicit HeldSaves(std::shared_ptr<UserDefaults> defaults);
        ~HeldSaves();
        HeldSaves(const HeldSaves&) = delete;
        HeldSaves& operator=(const HeldSaves&) = delete;

    private:
        std::shared_ptr<UserDefaults> defaults;
    };

    // After a gathered save was tried, on the main queue: whether it worked is known now (saveProblem()).
    Signal<> saved;

    // The key that changed, after it is stored (empty after reload()). Emitted on the
    // writing thread; connect from the thread that writes (the main thread).
    Signal<std::string> changed;

    // Hears the writes (set or remove) of one key only, after it is stored, and
    // reload() (which may change any key); a write of another key does not reach
    // it. Called on the writing thread, like `changed`.
    [[nodiscard]] Subscription observe(const std::string& key, std::function<void()> callback) const;

    // The keys read (stored or registered, through any getter) on this thread
    // while one of these lives: what a pass over the settings depended on.
    class ReadKeys {
    public:
        ReadKeys();
        ~ReadKeys();
        ReadKeys(const ReadKeys&) = delete;
        ReadKeys& operator=(const ReadKeys&) = delete;
        const std::set<std::string>& keys() const { return read; }

    private:
        friend class UserDefaults;
        std::set<std::string> read;
        ReadKeys* outer; // a recording this one is inside; it hears the same keys
    };

private:
    UserDefaults(std::string domain, std::optional<std::string> file);

    // What stat said of the file when this object last read or wrote it.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds
        bool operator==(const FileStamp&) const = default;
    };

    std::optional<PlistValue> lookup(const std::string& key) const;
    // Tells the recordings of read keys on this thread that `key` was read.
    static void noteRead(const std::string& key);
    // For a key with a declared range, the number its readers get.
    std::optional<double> rangedNumber(const std::string& key) const;
    void loadLocked();
    Status saveLocked();
    // Takes in what another process wrote since we last read or wrote the file.
    void mergeFileLocked();
    void scheduleRetryLocked();
    // A write to gather into the next save.
    void gatherLocked();
    // On the main queue: the writes paused long enough; the writer saves them.
    void gatheredWritesSettled();
    // On the main queue: the writer's save is over; announce what it took in and that it was tried.
    void gatheredSaveDone();
    // Waits for the writer's save, if one is under way.
    void finishWriting();
    std::optional<FileStamp> stampLocked() const;
    // The error's description when the unreadable file could not be moved aside.
    std::optional<std::string> setAsideCorruptFileLocked();
    // Records why a save failed (logged when the reason is new) or, with none, that saves work.
    void noteSaveProblemLocked(const std::optional<std::string>& reason, const std::string& detail = {});
    // Temporary files of writes that never finished (the process ended halfway).
    void removeStaleTemporaryFilesLocked();
    // No key after reload(): anything may have changed.
    void notify(const std::optional<std::string>& key);

    const std::string domain;
    const std::optional<std::string> file;
    mutable std::mutex mutex;
    PlistValue::Dictionary stored;
    PlistValue::Dictionary registered;
    std::map<std::string, std::pair<double, double>> ranges;
    // The file on disk could not be read; it is moved aside before we write over it.
    bool fileNeedsSettingAside = false;
    bool startedUnreadable = false;
    std::optional<std::string> keptAside; // where the unreadable file went
    std::optional<std::string> problem;   // why saving fails now
    int savesHeld = 0;                    // HeldSaves alive
    bool unsaved = false;                 // a write was held back, or failed
    // The keys set (a value) or removed (none) since the file last had them.
    std::map<std::string, std::optional<PlistValue>> changedKeys;
    std::optional<FileStamp> fileStamp;
    bool retryScheduled = false;
    std::optional<double> quietPeriod; // saves are gathered over it
    Date lastWrite;                    // the main queue's time of the last gathered write
    bool gatherScheduled = false;
    std::mutex writerMutex;
    std::thread writer; // writes a gathered save
    // The observers of single keys (observe()), each key's own signal.
    mutable std::mutex observersMutex;
    mutable std::map<std::string, std::shared_ptr<Signal<>>> keyObservers;
    bool othersChanged = false; // the last save took in another process's values
};

} // namespace harbex
