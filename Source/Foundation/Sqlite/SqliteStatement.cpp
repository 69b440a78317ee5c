/*
 * Wraps one prepared statement: values are bound, step moves from row to row, and the column
 * readers take their values from the current row. Binds return the statement so that calls chain,
 * and a failed bind or step throws the connection's message. One object at a time owns the raw
 * statement, and its destructor gives it back to the cache or finalizes it.
 */
#include "Foundation/Sqlite/SqliteStatement.h"

#include "Foundation/Sqlite/SqliteStatementCache.h"

#include <sqlite3.h>

namespace harbex {

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* statement, SqliteStatementCache* cache)
    : db(db), statement(statement), cache(cache) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db(other.db), statement(other.statement), cache(other.cache) {
    // Null marks the source as moved from; otherwise both destructors would release the same
    // statement.
    other.statement = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (!statement)
        return;
    if (cache) {
        cache->giveBack(statement);
        return;
    }
    sqlite3_finalize(statement);
}

void SqliteStatement::fail() const { throw SqliteError{sqlite3_errmsg(db)}; }

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (sqlite3_bind_null(statement, index) != SQLITE_OK)
        fail();
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement, index, value) != SQLITE_OK)
        fail();
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    if (sqlite3_bind_double(statement, index, value) != SQLITE_OK)
        fail();
    return *this;
}

// SQLite copies the bytes during the call, so the caller's text may go right afterwards.
SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        fail();
    return *this;
}

SqliteStatement& SqliteStatement::bindUnchanging(int index, std::string_view text) {
    if (sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
        fail();
    return *this;
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // Take the message before the reset that the destructor does.
    throw SqliteError{sqlite3_errmsg(db)};
}

// Rows are stepped over unread. If a step throws, the reset here is skipped and left to the
// destructor. The bound values outlast the reset, until they are bound anew.
void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

// The result is ignored because it repeats the error of the last step, which step has already
// thrown.
void SqliteStatement::reset() { sqlite3_reset(statement); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(statement, column); }

std::string SqliteStatement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement, column);
    if (!bytes)
        return {};
    // The length is asked for after the text, since reading it may convert the value: an integer
    // 42 becomes "42", 2 bytes. Passing it keeps text with zero bytes inside whole.
    return std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(statement, column));
}

// NULL has to be tested first, because integer would read it as 0.
std::optional<std::int64_t> SqliteStatement::optionalInteger(int column) const {
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::optional<double> SqliteStatement::optionalReal(int column) const {
    if (isNull(column))
        return std::nullopt;
    return real(column);
}

std::optional<Date> SqliteStatement::optionalDate(int column) const {
    if (isNull(column))
        return std::nullopt;
    return date(column);
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

} // namespace harbex
