#pragma once

#include "Foundation/Date.h"
#include "Usage/Engine/AIUsagePaths.h"

#include <ostream>
#include <string>
#include <vector>

namespace harbex {

// The AI-usage commands a user types in a terminal, through the "harbex" link
// the settings make in ~/.local/bin: the helper's state, the self-test and a
// repair, each printing plain lines a script can read. The helper itself
// ("harbex ai helper") is run by main, not here.
namespace AIUsageCommands {

inline constexpr int success = 0;
inline constexpr int failure = 1; // the helper isn't running, a check failed, a step failed
inline constexpr int usageError = 64;

std::string usage();

// Runs the words after the program's name ("ai", "status"); the exit status.
int run(const std::vector<std::string>& words, const AIUsagePaths& paths, const std::string& label, Date now,
        std::ostream& out, std::ostream& err);

} // namespace AIUsageCommands

} // namespace harbex
