#pragma once

#include "Foundation/Expected.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

// A shell the application leaves behind to finish work once it has quit:
// reopening itself after a reset, deleting its preferences file after an
// uninstall. The shell outlives us, so it is started detached and never waited for.
//
// Every value that comes from outside the command text (a path, a domain, a
// delay) is an argument of the shell, read as "$1", "$2"…, and never pasted
// into the command text: a bundle path with a quote or a "$(…)" in it stays a
// path.
namespace AfterQuitShell {

struct Request {
    std::string commandText;            // the text after "/bin/sh -c"
    std::vector<std::string> arguments; // "$1", "$2"…
};

// Starts "/bin/sh -c <commandText> harbex <arguments…>" ("harbex" is "$0",
// the name the shell uses in its messages).
Status run(const Request& request);

// Opens the application bundle again after `delaySeconds`. Here, where no
// "open" tool knows our bundles, the shell starts the bundle's executable the
// way the workspace opens an app.
Request reopenRequest(const std::string& bundlePath, double delaySeconds);
Status reopenApplication(const std::string& bundlePath, double delaySeconds);

// Deletes a preferences domain's file after `delaySeconds`, when nothing of
// ours can write it again. No preferences daemon holds a domain here (each
// process keeps its own copy and saves to the file), so removing the file is
// all the forgetting there is.
Request deletePreferencesRequest(const std::string& preferencesFile, double delaySeconds);
Status deletePreferences(const std::string& preferencesFile, double delaySeconds);

// Tests see the requests instead of starting shells; an empty runner restores the real one.
void setRunnerForTesting(std::function<Status(const Request&)> runner);

} // namespace AfterQuitShell

} // namespace harbex
