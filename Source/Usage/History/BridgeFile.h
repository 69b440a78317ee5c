#pragma once

#include <string>
#include <string_view>

namespace harbex::bridgefile {

// Small file work of the bridge folder, shared by the status-line tool and the
// application. These run on every status-line refresh, so they stay plain
// system calls.

// Replaces the file by a new one moved over it, so a reader sees the old bytes
// or the new, never a mix. No fsync: a file rewritten on every refresh loses at
// most one reading in a crash, and waiting for the disk each time would cost
// the tool more than its whole run. The new file is owner-only (0600).
bool replace(const std::string& path, std::string_view bytes);

// The same, but the old file may be left under a temporary name of its own,
// given in `leftover` (empty when there is none), for the caller to remove
// once it no longer holds the bridge lock: removing a file is the slowest step
// of a replace, and other runs wait for the lock.
bool replace(const std::string& path, std::string_view bytes, std::string& leftover);

// Creates or truncates the file (0600 when created) and writes the bytes.
bool overwrite(const std::string& path, std::string_view bytes);

// Appends the line whole or not at all: short writes are continued, and on a
// failure the file is cut back to its old length so no partial line remains.
// The line starts on a line of its own: a line feed goes first when the file
// does not end with one. Creates the file with 0600. Callers hold the bridge lock.
bool appendWhole(const std::string& path, std::string_view bytes);

// Creates the folder (and missing parents) owner-only. True when it is there.
bool createPrivateFolder(const std::string& path);

} // namespace harbex::bridgefile
