#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a Claude Code projects tree that looks like a heavy user's: many
// projects, thousands of sessions of very different sizes, mostly user and
// tool records of varied length, 10–30 % assistant records with usage, a few
// lines of megabytes, messages written several times while they streamed, and
// sessions that begin with a copy of another session's messages.
struct SyntheticProjects {
    std::string root;             // the "projects" folder
    std::uint64_t totalBytes = 0; // roughly
    int files = 5000;
    int projects = 80;
    std::uint64_t seed = 7;

    struct Written {
        std::vector<std::string> files;
        std::uint64_t bytes = 0;
        std::uint64_t assistantLines = 0;
        std::uint64_t lines = 0;
    };
    Written write() const;

    // Appends a few new records (a turn of a session) to the file.
    static std::uint64_t appendTurn(const std::string& file, std::uint64_t seed);
};
