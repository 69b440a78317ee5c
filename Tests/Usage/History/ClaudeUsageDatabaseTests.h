/*
 * Sets up a usage database per test and offers static helpers that reach a database file by
 * location. Tests write through the opened database, then read or alter the same file through
 * short-lived raw connections, so stored content is checked independently of the class under test.
 * The helpers take the location as an argument, so they also work on files other than the
 * fixture's own.
 */
#pragma once

#include "Support/TemporaryFolder.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>

// A usage database in a fresh temporary home, plus a plain SQLite connection
// on the same file for looking at (or tampering with) what it wrote.
class UsageDatabaseTest : public ::testing::Test {
protected:
    using Database = harbex::ClaudeUsageDatabase;

    void SetUp() override {
        path = home.path + "/Library/Application Support/Harbex/AI Usage.sqlite";
        database = openDatabase(path);
    }

    // Returns null after recording a failure. EXPECT is used because gtest's ASSERT macros need a
    // function returning void.
    static std::unique_ptr<Database> openDatabase(const std::string& location) {
        auto opened = Database::open(location);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
        return opened ? std::move(*opened) : nullptr;
    }

    // Runs statements on a separate raw connection to the file.
    static void rawExecute(const std::string& location, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
        // SQLite allocates the error text, so it is released with sqlite3_free, which accepts
        // null.
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // The first column of the first row, as text ("" when there is none).
    static std::string rawQuery(const std::string& location, const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(location.c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Finalizing invalidates the column text, so value has to hold its own copy by now.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    // Only the ids, time and output count vary; the rest is fixed, so expected sums are simple
    // multiples.
    static harbex::ClaudeRequest request(std::string messageID, std::string requestID, double timestamp,
                                         std::int64_t output = 10) {
        harbex::ClaudeRequest made;
        made.messageID = std::move(messageID);
        made.requestID = std::move(requestID);
        made.timestamp = harbex::Date(timestamp);
        made.model = "claude-sonnet-4-5";
        made.inputTokens = 100;
        made.outputTokens = output;
        made.cacheWriteTokens = 50;
        made.cacheWrite1hTokens = 20;
        made.cacheReadTokens = 1000;
        made.session = "session-1";
        made.project = "harbex";
        return made;
    }

    // Declared before the database, so it is destroyed after it.
    harbex::testing::TemporaryHome home;
    std::string path;
    std::unique_ptr<Database> database;
};
