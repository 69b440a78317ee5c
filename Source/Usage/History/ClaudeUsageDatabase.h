#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Usage/History/ClaudeLimitSample.h"
#include "Usage/History/ClaudeLimitSnapshot.h"
#include "Usage/History/ClaudePlanSample.h"
#include "Usage/History/ClaudePrice.h"
#include "Usage/History/ClaudeRequest.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class SqliteConnection;

// The one gateway to "AI Usage.sqlite". One instance is one connection; the
// application, the helper program and the settings transfer each open their
// own on the same file and meet only through SQLite (WAL, a 3 s busy time-out,
// write transactions that begin with "BEGIN IMMEDIATE"). An instance is used by
// one thread at a time.
class ClaudeUsageDatabase {
public:
    struct Failure {
        enum class Kind {
            open,          // the connection could not be opened
            sql,           // a statement failed
            fileSystem,    // the database's folder could not be created
            foreignSchema, // the file holds triggers, views or virtual tables, which no history of ours has
            damaged,       // the file is not a database, or SQLite finds it malformed
        };
        Kind kind = Kind::sql;
        std::string message;

        static Failure open(std::string text) { return {Kind::open, std::move(text)}; }
        static Failure sql(std::string text) { return {Kind::sql, std::move(text)}; }
        static Failure fileSystem(std::string text) { return {Kind::fileSystem, std::move(text)}; }
        static Failure foreignSchema(std::string text) { return {Kind::foreignSchema, std::move(text)}; }
        static Failure damaged(std::string text) { return {Kind::damaged, std::move(text)}; }
        // A history that opening refuses for what the file holds, rather than
        // for the moment (a lock, a folder): only setting it aside helps.
        bool isUnusableHistory() const { return kind == Kind::foreignSchema || kind == Kind::damaged; }

        Error error() const { return Error(message); }
        bool operator==(const Failure&) const = default;
    };

    template <class T>
    using Result = Expected<T, Failure>;

    // Where a log file read incrementally has got to.
    struct FileState {
        std::uint64_t offset = 0; // just after the last complete line taken in
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        // A hash of the bytes just before `offset`, for telling the file taken
        // in from another one written under the same inode. Absent in a row
        // written before it was kept.
        std::optional<std::uint64_t> fingerprint;
        bool operator==(const FileState&) const = default;
    };

    // One plan-limit window, identified by its type and its reset minute.
    struct Window {
        std::string type; // "five_hour" or "weekly"
        Date resetsAt;
        Date estimatedStart;
        double peakPercentage = 0;
        Date firstSeen;
        Date lastSeen;
        bool operator==(const Window&) const = default;
    };

    // The tokens of one model on one local calendar day ("2026-03-14").
    struct ModelDayUsage {
        std::string day;
        std::string model;
        std::int64_t input = 0;
        std::int64_t output = 0;
        std::int64_t cacheWrite = 0;
        std::int64_t cacheWrite1h = 0;
        std::int64_t cacheRead = 0;
        std::int64_t cachedInput = 0;
        std::int64_t reasoning = 0;
        std::int64_t requests = 0;

        ModelDayUsage() = default;
        ModelDayUsage(std::string day, std::string model) : day(std::move(day)), model(std::move(model)) {}
        bool operator==(const ModelDayUsage&) const = default;
    };

    struct CodexRequest {
        std::string id;
        Date timestamp;
        std::optional<std::string> model;
        std::int64_t input = 0;
        std::int64_t cachedInput = 0;
        std::int64_t output = 0;
        std::int64_t reasoning = 0;
        std::optional<std::string> session;
        bool operator==(const CodexRequest&) const = default;
    };

    // What the Codex ingestion remembers of one session file between reads.
    struct CodexFile {
        bool records = false;
        std::optional<std::string> model;
        bool operator==(const CodexFile&) const = default;
    };

    // The outcome of the last reads of one data source.
    struct SourceStatus {
        std::string source;
        std::optional<Date> lastAttempt;
        std::optional<Date> lastSuccess;
        std::optional<Date> lastData;
        std::optional<std::string> lastError;
        bool operator==(const SourceStatus&) const = default;
    };

    static constexpr const char* fiveHourWindow = "five_hour";
    static constexpr const char* weeklyWindow = "weekly";
    // The stamp of the built-in price list last seeded into "prices".
    static constexpr const char* defaultPricesStamp = "2026-10-01";

    // Opens or creates the file (and its folders) and brings the schema and
    // the seeded prices up to date. A file whose schema holds what no history
    // of ours has (a trigger would run on every write of ours) is refused
    // before anything is written to it: `foreignSchema`; one that is no
    // database or is malformed is `damaged`.
    static Result<std::unique_ptr<ClaudeUsageDatabase>> open(const std::string& path);
    // Moves a history that can't be used out of the way, with its journals
    // (each keeps its suffix, so the copy still opens whole), as the file's
    // name with ".set-aside-" and the time in seconds, numbered on when taken;
    // returns where it went. Nothing else may have the file open.
    static Expected<std::string> setAside(const std::string& path, Date now);
    ~ClaudeUsageDatabase();
    ClaudeUsageDatabase(const ClaudeUsageDatabase&) = delete;
    ClaudeUsageDatabase& operator=(const ClaudeUsageDatabase&) = delete;

    const std::string& url() const { return url_; }

    // Connection and checks.
    Result<void> execute(const std::string& sql);
    // Runs `body` between "BEGIN IMMEDIATE" and "COMMIT"; rolls back and
    // passes on the first failure. Inside a batch it runs in a savepoint of
    // its own instead: a failure undoes only what `body` wrote.
    Result<void> transaction(const std::function<Result<void>()>& body);
    // A batch groups many transactions into one, for a bulk import: each
    // commit rewrites every index page it touched, and rows keyed by a random
    // identity touch a new page almost each, so committing once per batch
    // writes far fewer pages. Nothing of a batch is seen by another
    // connection before `commitBatch`, and it holds the write lock till then.
    Result<void> beginBatch();
    Result<void> commitBatch();
    void rollbackBatch();
    // False also once SQLite rolled the batch back itself after a failure
    // (a full disk, an I/O error): what it held is gone.
    bool batchOpen() const;
    // The first fill of a history without requests: in the open batch, the
    // requests' index of identities is dropped and requests are appended as
    // rows without it, a request met again folded into its row through
    // identities kept here, as the upsert would fold it; the index is built
    // again, sorted once, as the batch commits. Keeping an index of random
    // keys up to date row by row was most of a cold pass's writing. Other
    // connections never see the table without its indexes: the batch holds
    // the write lock till it commits. False (and nothing changed) when the table has requests, when
    // no batch is open, or when a fill of this connection failed before.
    Result<bool> beginFirstFill();
    bool firstFillOpen() const { return firstFill != nullptr; }
    static constexpr int batchCacheKilobytes = 65536;
    Result<std::string> integrityCheck();
    Result<void> checkWritable();
    Result<void> reindex();

    // Claude requests and read positions of log files.
    Result<void> insert(const std::vector<ClaudeRequest>& requests, const std::optional<std::string>& sourceFile,
                        Date now);
    Result<std::vector<ClaudeRequest>> requests(Date from, Date to);
    Result<std::optional<Date>> latestRequestDate();
    Result<std::int64_t> requestCount();
    Result<std::vector<ModelDayUsage>> claudeUsageByDay(Date from);
    Result<std::optional<FileState>> fileState(const std::string& path);
    // Every stored file state by path, in one read: a pass over thousands of
    // unchanged files asks once instead of once per file.
    Result<std::map<std::string, FileState>> fileStates();
    // The stored state of each of `paths` (none where nothing is stored), read
    // together as of one moment.
    Result<std::vector<std::optional<FileState>>> fileStates(const std::vector<std::string>& paths);
    Result<void> setFileState(const std::string& path, const FileState& state, Date now);

    // Limit samples, windows and plan samples.
    Result<void> insert(const std::vector<ClaudeLimitSample>& samples);
    Result<std::int64_t> sampleCount();
    Result<void> record(const ClaudeLimitWindow& window, const std::string& type);
    Result<std::vector<Window>> windows(const std::string& type);
    Result<std::optional<ClaudeLimitWindow>> latestWindow(const std::string& type);
    // Returns how many of `samples` were new.
    Result<std::int64_t> insert(const std::vector<ClaudePlanSample>& samples, const std::string& source);
    Result<std::optional<ClaudePlanSample>> latestPlanSample(const std::string& source);
    Result<std::int64_t> planSampleCount();
    // `column` is "five_hour" or "weekly"; anything else gives no checkpoint.
    Result<std::optional<Date>> latestResetCheckpoint(const std::string& column, const std::string& planSource);
    Result<std::optional<Date>> firstClaudeActivity(Date after, const std::string& planSource);

    // Prices.
    Result<std::vector<ClaudePrice>> prices();
    Result<void> insertPrice(const ClaudePrice& price, bool replace);
    Result<void> deletePrice(const std::string& model, Date effectiveFrom);
    // One immediate transaction: `replacing` goes when its prefix or date differs
    // from the saved row's, then the row is stored over any with its prefix and date.
    Result<void> savePrice(const ClaudePrice& price, const std::optional<ClaudePrice>& replacing);
    Result<void> replacePrices(const std::vector<ClaudePrice>& prices);

    // Codex requests and files. `insert` returns how many requests were new.
    Result<std::int64_t> insert(const std::vector<CodexRequest>& requests);
    Result<std::vector<CodexRequest>> codexRequests(Date from, Date to);
    Result<std::int64_t> codexRequestCount();
    Result<std::vector<ModelDayUsage>> codexUsageByDay(Date from);
    Result<std::optional<Date>> firstCodexActivity(Date after);
    Result<std::optional<CodexFile>> codexFile(const std::string& path);
    Result<void> setCodexFile(const std::string& path, bool records, const std::optional<std::string>& model);

    // Source status.
    Result<void> recordAttempt(const std::string& source, Date at, const std::optional<std::string>& error,
                               std::optional<Date> newData);
    Result<std::map<std::string, SourceStatus>> sourceStatuses();

    // Backup and merge. `merge` treats the other file as untrusted: it fails
    // and changes nothing unless the file is sound and shaped as ours.
    Result<void> backup(const std::string& destination);
    Result<void> merge(const std::string& source);

private:
    ClaudeUsageDatabase(std::string url, std::unique_ptr<SqliteConnection> connection);

    void prepareFile();
    void migrate();
    // The schema's objects of kinds our schema never has, as "trigger “x”".
    std::vector<std::string> foreignObjects();
    void addMissingColumns();
    Result<void> savepoint(const std::function<Result<void>()>& body);
    // `firstFillChanges`: the first fill's changes from before the savepoint, which stay.
    void undoSavepoint(std::size_t firstFillChanges) noexcept;
    void restoreAfterBatch() noexcept;
    std::optional<std::string> metaValue(const std::string& key);
    void setMeta(const std::string& key, const std::string& value);
    std::int64_t scalarInt(const char* sql);
    void upsertWindow(const std::string& type, Date resetsAt, double percentage, Date observedAt);
    void insertPriceRow(const ClaudePrice& price, bool replace);
    void insertFirstFill(const std::vector<ClaudeRequest>& requests, const std::optional<std::string>& sourceFile,
                         Date now);
    void endFirstFill() noexcept;

    struct FirstFill;
    std::string url_;
    std::unique_ptr<SqliteConnection> db;
    std::unique_ptr<FirstFill> firstFill;
    bool firstFillFailed = false;
    int savepointDepth = 0;
};

} // namespace harbex
