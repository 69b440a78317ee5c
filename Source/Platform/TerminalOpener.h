#pragma once

#include <string>
#include <vector>

namespace harbex {

// Opens a shell script in a new terminal window, as a ".command" file opens in
// Terminal on the Mac. Here the first terminal found on PATH
// (x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal, xterm) runs
// it, given the script the way that terminal takes a program; with none, the
// request is recorded instead and the open reports false.
namespace TerminalOpener {

bool openScript(const std::string& path);

// The scripts no terminal could be found for, oldest first.
std::vector<std::string> recorded();
void clearRecorded();

// The terminal programs looked for, in order.
const std::vector<std::string>& candidates();

} // namespace TerminalOpener

} // namespace harbex
