#pragma once

#include "Foundation/Sqlite/SqliteStatement.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <type_traits>

namespace harbex::claudeusage {

// The edge between the database's throwing inside and its Result-returning
// operations: a failed SQLite call becomes the `sql` failure with its message.
template <class Body>
auto guarded(Body&& body) -> ClaudeUsageDatabase::Result<std::invoke_result_t<Body>> {
    using Value = std::invoke_result_t<Body>;
    try {
        if constexpr (std::is_void_v<Value>) {
            body();
            return {};
        } else {
            return ClaudeUsageDatabase::Result<Value>(body());
        }
    } catch (const SqliteError& error) {
        return ClaudeUsageDatabase::Failure::sql(error.message);
    }
}

// Stored times are capped here: later bounds mean "no upper bound".
inline constexpr double latestBound = 1e12; // seconds since 1970

} // namespace harbex::claudeusage
