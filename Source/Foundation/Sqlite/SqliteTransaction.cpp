/*
 * Ties a write transaction to a scope, from BEGIN in the constructor to COMMIT or ROLLBACK.
 */
#include "Foundation/Sqlite/SqliteTransaction.h"

#include "Foundation/Sqlite/SqliteConnection.h"

namespace harbex {

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection(connection) {
    connection.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (open)
        connection.executeIgnoringFailure("ROLLBACK");
}

void SqliteTransaction::commit() {
    connection.execute("COMMIT");
    // Reached only if COMMIT did not throw; otherwise the destructor still rolls back.
    open = false;
}

} // namespace harbex
