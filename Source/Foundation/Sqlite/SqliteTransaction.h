#pragma once

namespace harbex {

class SqliteConnection;

// A write transaction begun with "BEGIN IMMEDIATE", so that the write lock is
// taken (or waited for) at the start. Rolled back when it ends uncommitted; a
// failing rollback is ignored so that the first error is the one reported.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& connection;
    bool open = true;
};

} // namespace harbex
