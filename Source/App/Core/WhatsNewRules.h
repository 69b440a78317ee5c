#pragma once

#include "App/Core/ReleaseNotes.h"
#include "Foundation/UserDefaults.h"
#include "Shell/ShellSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The rules of the What's New window: which releases it shows after an
// update, the releases' marks and the notes between them.
namespace WhatsNewRules {

// Settings: the build of the last launch that reached the check, and the
// version text that builds before it stored instead.

// One of the application's own public releases: not internal, not replaced,
// and with no original version, or one that starts with "0." or is "Version 0".
bool isOwnPublicRelease(const ReleaseNotes::Release& release);
// `originalBuild` when present, else `build`; none without either.
std::optional<int> effectiveBuild(const ReleaseNotes::Release& release);

// The releases to show after moving from `previousBuild` (or, without one, from
// the version text an older build stored) to `currentBuild`; empty when
// nothing is to be shown.
std::vector<ReleaseNotes::Release> releasesAfterUpdate(const std::vector<ReleaseNotes::Release>& releases,
                                                       std::optional<int> previousBuild,
                                                       const std::optional<std::string>& previousVersion,
                                                       int currentBuild, const std::string& currentDisplay);

// The launch check: reads what the last run stored, stores the current build
// and forgets the old version text (before deciding, so the window is offered
// at most once per change), and answers the releases to show.
std::vector<ReleaseNotes::Release> takeReleasesToShow(UserDefaults& defaults,
                                                      const std::vector<ReleaseNotes::Release>& releases,
                                                      int currentBuild, const std::string& currentDisplay);

// The newest own public release that is not beta and has a date (the
// changelog's "Latest"); none in update mode.
std::optional<ReleaseNotes::Release> latest(const std::vector<ReleaseNotes::Release>& releases, bool isUpdate);

// Whether a text holds a three-part version with a part ending in 69 ("1.69.0").
bool hasNiceNumber(const std::string& text);
// A build leaving 69 when divided by 100, or a nice number in the name.
bool isNice(const ReleaseNotes::Release& release);

// The note shown above `release` when `newer` is listed just above it.
std::optional<std::string> boundary(const ReleaseNotes::Release& release, const ReleaseNotes::Release* newer);

// The window's title and the heading of its view.
std::string windowTitle(bool isUpdate);
std::string heading(const std::vector<ReleaseNotes::Release>& releases, bool isUpdate);
// Whether a release's header (name, date, build, tags) shows.
bool showsReleaseHeader(bool isUpdate, std::size_t releaseCount);
// The tags under a release's header, in order.
std::vector<std::string> tags(const ReleaseNotes::Release& release, bool isUpdate,
                              const std::optional<ReleaseNotes::Release>& latestRelease);

} // namespace WhatsNewRules

} // namespace harbex
