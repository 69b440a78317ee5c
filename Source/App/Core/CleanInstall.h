#pragma once

#include "Foundation/UserDefaults.h"
#include "Platform/SoftwareUpdater.h"
#include "Shell/ShellSettings.h"

#include <functional>
#include <memory>
#include <string>

namespace harbex {

// A downloaded update asks first: install it and keep everything, or install
// it as a clean install that starts the new version as if newly installed.
// The old version prepares a clean install (marks the settings, gives the
// macOS Dock its apps back, ends feedback conversations, optionally removes the
// AI-usage helper); the new version carries it out first thing at its start,
// before the defaults are registered.
namespace CleanInstall {

// The question for an offered update; `then` resumes the installation and is
// called once the user has decided (never for an abandoned dialog).
void ask(const UpdateItem& update, std::function<void()> then);

// The build a clean install waits for: the update's build, or the current
// build plus 1 when the update's build is not a number.
int targetBuild(const std::string& versionString, int currentBuild);

// Marks the clean install and gets the old version's part done, then `then`.
void prepare(int build, bool keepsHistory, std::function<void()> then);

enum class Outcome {
    nonePending, // no clean install was waiting
    notANumber,  // the stored build is not a number: left as it is
    dropped,     // the update did not arrive: the mark is gone, nothing erased
    erased,      // the settings and the application's files were erased
};

// Carries out a pending clean install: the application's first step.
Outcome performIfPending();
// The same on given parts (tests).
Outcome performIfPending(UserDefaults& defaults, int runningBuild, const std::string& home,
                         const std::string& identifier);

// The proposed name of the settings export: "Harbex Settings 2025-06-01.plist".
std::string exportFileName();

} // namespace CleanInstall

} // namespace harbex
