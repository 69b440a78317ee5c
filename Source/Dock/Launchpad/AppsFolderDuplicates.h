#pragma once

#include "Dock/Launchpad/AppCandidate.h"

#include <map>
#include <string>
#include <vector>

namespace harbex {

// Which of several same-named bundles are listed, and under which name. Pure:
// the same candidates give the same answer in any order.
namespace AppsFolderDuplicates {

// 0…17: how much a bundle looks like the app a user means.
int primacy(const AppCandidate& candidate);

// Candidate id to the name to show; a dropped candidate has no key.
std::map<std::string, std::string> resolve(const std::vector<AppCandidate>& candidates);

} // namespace AppsFolderDuplicates

} // namespace harbex
