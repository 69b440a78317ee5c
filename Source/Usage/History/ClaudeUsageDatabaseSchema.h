#pragma once

namespace harbex::claudeusageschema {

// The whole schema. It only ever grows by tables and indexes "IF NOT EXISTS",
// and by columns at the end of a table that may be NULL, which opening a file
// of an earlier version adds (`addedColumns`); nothing else of such a file is
// altered, and an earlier version still reads and writes a later file.
inline constexpr const char* text = R"sql(
CREATE TABLE IF NOT EXISTS requests (
    id INTEGER PRIMARY KEY,
    message_id TEXT NOT NULL,
    request_id TEXT NOT NULL,
    timestamp REAL NOT NULL,
    model TEXT NOT NULL,
    input_tokens INTEGER NOT NULL DEFAULT 0,
    output_tokens INTEGER NOT NULL DEFAULT 0,
    cache_write_tokens INTEGER NOT NULL DEFAULT 0,
    cache_write_1h_tokens INTEGER NOT NULL DEFAULT 0,
    cache_read_tokens INTEGER NOT NULL DEFAULT 0,
    session TEXT,
    project TEXT,
    source_file TEXT,
    created_at REAL NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS requests_identity ON requests (message_id, request_id);
CREATE INDEX IF NOT EXISTS requests_time ON requests (timestamp);
CREATE TABLE IF NOT EXISTS limit_samples (
    id INTEGER PRIMARY KEY,
    timestamp REAL NOT NULL,
    five_hour_percentage REAL,
    five_hour_resets_at REAL,
    weekly_percentage REAL,
    weekly_resets_at REAL,
    model TEXT,
    session_cost REAL
);
CREATE UNIQUE INDEX IF NOT EXISTS limit_samples_identity ON limit_samples (timestamp, IFNULL(model, ''));
CREATE TABLE IF NOT EXISTS windows (
    type TEXT NOT NULL,
    resets_at REAL NOT NULL,
    estimated_start REAL NOT NULL,
    peak_percentage REAL NOT NULL,
    first_seen REAL NOT NULL,
    last_seen REAL NOT NULL,
    PRIMARY KEY (type, resets_at)
);
CREATE TABLE IF NOT EXISTS prices (
    model TEXT NOT NULL,
    effective_from REAL NOT NULL,
    input_rate REAL NOT NULL,
    output_rate REAL NOT NULL,
    cache_write_rate REAL NOT NULL,
    cache_write_1h_rate REAL NOT NULL,
    cache_read_rate REAL NOT NULL,
    PRIMARY KEY (model, effective_from)
);
CREATE TABLE IF NOT EXISTS ingested_files (
    path TEXT PRIMARY KEY,
    offset INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    size INTEGER NOT NULL,
    updated_at REAL NOT NULL,
    fingerprint INTEGER
);
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS plan_samples (
    source TEXT NOT NULL,
    timestamp REAL NOT NULL,
    five_hour REAL,
    weekly REAL,
    PRIMARY KEY (source, timestamp)
);
CREATE TABLE IF NOT EXISTS codex_requests (
    id TEXT PRIMARY KEY,
    timestamp REAL NOT NULL,
    model TEXT,
    input_tokens INTEGER NOT NULL DEFAULT 0,
    cached_input_tokens INTEGER NOT NULL DEFAULT 0,
    output_tokens INTEGER NOT NULL DEFAULT 0,
    reasoning_tokens INTEGER NOT NULL DEFAULT 0,
    session TEXT
);
CREATE INDEX IF NOT EXISTS codex_requests_time ON codex_requests (timestamp);
CREATE TABLE IF NOT EXISTS codex_files (
    path TEXT PRIMARY KEY,
    records INTEGER NOT NULL DEFAULT 0,
    model TEXT
);
CREATE TABLE IF NOT EXISTS source_status (
    source TEXT PRIMARY KEY,
    last_attempt REAL,
    last_success REAL,
    last_data REAL,
    last_error TEXT
);
)sql";

// Columns added after their table first shipped: table, column, definition.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* definition;
};
inline constexpr AddedColumn addedColumns[] = {
    {"ingested_files", "fingerprint", "INTEGER"},
};

} // namespace harbex::claudeusageschema
