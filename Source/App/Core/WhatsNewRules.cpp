/*
 * Decides which releases the What's New window lists and the words around them. At launch,
 * takeReleasesToShow reads what the last run left in the defaults, records the current build, and
 * lets releasesAfterUpdate choose. The remaining functions work on the releases passed to them and
 * touch no stored state. Many take `isUpdate`, which separates the window after an update from the
 * full changelog.
 */
#include "App/Core/WhatsNewRules.h"

#include "Foundation/LenientNumber.h"

namespace harbex::WhatsNewRules {

namespace {

// Runs of separators, and those at either end, give no empty pieces: "1..2" split at "." gives "1"
// and "2".
std::vector<std::string> splitDropping(const std::string& text, std::string_view separators) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (separators.find(c) != std::string_view::npos) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is gathered.
            piece.clear();
            continue;
        }
        piece += c;
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

} // namespace

// Internal and replaced builds are out. A release that carries an original version passes only if
// that begins with "0." or is exactly "Version 0".
bool isOwnPublicRelease(const ReleaseNotes::Release& release) {
    if (release.isInternal || release.replacedBy)
        return false;
    const auto& original = release.originalVersion;
    return !original || original->starts_with("0.") || *original == "Version 0";
}

// The original build wins over the present one where both are known, so comparisons with a stored
// build use the number the release had at the time.
std::optional<int> effectiveBuild(const ReleaseNotes::Release& release) {
    return release.originalBuild ? release.originalBuild : release.build;
}

// With a previous build, the releases above it up to and including the current one are shown: from
// 60 to 64 that means 61 to 64. The same build or a downgrade shows nothing. Both loops keep the
// order of the given list.
std::vector<ReleaseNotes::Release> releasesAfterUpdate(const std::vector<ReleaseNotes::Release>& releases,
                                                       std::optional<int> previousBuild,
                                                       const std::optional<std::string>& previousVersion,
                                                       int currentBuild, const std::string& currentDisplay) {
    std::vector<ReleaseNotes::Release> shown;
    if (previousBuild) {
        if (*previousBuild >= currentBuild)
            return shown;
        for (const auto& release : releases) {
            // A release without any build becomes -1, which fails the comparison with an ordinary
            // previous build.
            const int build = effectiveBuild(release).value_or(-1);
            if (isOwnPublicRelease(release) && build > *previousBuild && build <= currentBuild)
                shown.push_back(release);
        }
        return shown;
    }
    // With no build on record, a differing version text proves an update but not how far it went,
    // so only the current build's release is shown. With neither on record, as on a first run,
    // nothing is.
    if (!previousVersion || *previousVersion == currentDisplay)
        return shown;
    for (const auto& release : releases) {
        const auto build = effectiveBuild(release);
        if (isOwnPublicRelease(release) && build && *build == currentBuild)
            shown.push_back(release);
    }
    return shown;
}

// Consumes the record of the last run: a second call with the same build finds that build stored
// and returns nothing, so call it once per launch and keep the result.
std::vector<ReleaseNotes::Release> takeReleasesToShow(UserDefaults& defaults,
                                                      const std::vector<ReleaseNotes::Release>& releases,
                                                      int currentBuild, const std::string& currentDisplay) {
    std::optional<int> previousBuild;
    // The type is checked first, so a stored value that isn't a number counts as no previous
    // build.
    if (auto stored = ShellSettings::lastRunBuild.object(defaults); stored && (stored->isInteger() || stored->isReal()))
        previousBuild = int(ShellSettings::lastRunBuild.integer(defaults));
    const std::optional<std::string> previousVersion = ShellSettings::lastRunVersion.string(defaults);
    // Both old values must be read before this point, because these two lines overwrite one and
    // remove the other.
    ShellSettings::lastRunBuild.set(defaults, currentBuild);
    ShellSettings::lastRunVersion.remove(defaults);
    return releasesAfterUpdate(releases, previousBuild, previousVersion, currentBuild, currentDisplay);
}

std::optional<ReleaseNotes::Release> latest(const std::vector<ReleaseNotes::Release>& releases, bool isUpdate) {
    if (isUpdate)
        return std::nullopt;
    // The first match is returned without comparing dates, so the list has to come newest first.
    for (const auto& release : releases)
        if (isOwnPublicRelease(release) && !release.isBeta && release.date)
            return release;
    return std::nullopt;
}

// Looks for a three-part version with a part ending in 69: "1.2.69" and "0.169.1" match, "1.69"
// has two parts and doesn't. Brackets and commas are only partly stripped: "(" stays attached to
// its word.
bool hasNiceNumber(const std::string& text) {
    for (const std::string& word : splitDropping(text, " ,)\n")) {
        const auto pieces = splitDropping(word, ".");
        if (pieces.size() != 3)
            continue;
        for (const std::string& piece : pieces) {
            const auto number = LenientNumber::integer(piece);
            if (number && *number % 100 == 69)
                return true;
        }
    }
    return false;
}

bool isNice(const ReleaseNotes::Release& release) {
    return (release.build && *release.build % 100 == 69) || hasNiceNumber(release.name());
}

// The note that belongs between a release and the `newer` one next to it, where naming or
// numbering changed. `newer` may be null, which gives none. The change of name is tested first, so
// it wins where both changes fall at the same place.
std::optional<std::string> boundary(const ReleaseNotes::Release& release, const ReleaseNotes::Release* newer) {
    if (!newer || !release.originalVersion)
        return std::nullopt;
    if (release.originalVersion->starts_with(formerProductName) &&
        (!newer->originalVersion || !newer->originalVersion->starts_with(formerProductName)))
        return std::string("Before it was called Harbex, the app was ") + formerProductName + ".";
    // The numbering changes where a release with an original version meets a newer one without; if
    // both have one, there is no boundary.
    if (newer->originalVersion)
        return std::nullopt;
    std::string note = "From " + newer->version;
    if (newer->build)
        note += " (Build " + std::to_string(*newer->build) + ")";
    return note +
           " the version follows the build number: 0.60.x for Builds 60–64, 0.65.x for 65–69, and so on to 1.0.0 at "
           "Build 100. Earlier builds are renumbered to match; what each one was called at the time is in brackets.";
}

std::string windowTitle(bool isUpdate) { return isUpdate ? "What's New in Harbex" : "Harbex Changelog"; }

std::string heading(const std::vector<ReleaseNotes::Release>& releases, bool isUpdate) {
    // The empty check also guards front() below, which is undefined on an empty vector.
    if (!isUpdate || releases.empty())
        return "Changelog";
    return "What's New in Harbex " + releases.front().version;
}

bool showsReleaseHeader(bool isUpdate, std::size_t releaseCount) { return !isUpdate || releaseCount > 1; }

// After an update only "Beta" can appear. In the changelog the order is fixed: a public build 1
// that build 3 replaced reads "Public Release", "Replaced by Build 3", "The beginning".
std::vector<std::string> tags(const ReleaseNotes::Release& release, bool isUpdate,
                              const std::optional<ReleaseNotes::Release>& latestRelease) {
    std::vector<std::string> result;
    if (isUpdate) {
        if (release.isBeta)
            result.push_back("Beta");
        return result;
    }
    if (latestRelease && latestRelease->id() == release.id())
        result.push_back("Latest");
    result.push_back(release.isInternal ? "Internal Build" : "Public Release");
    if (release.replacedBy)
        result.push_back("Replaced by Build " + std::to_string(*release.replacedBy));
    // An empty optional never equals 1, so a release without a build needs no separate test.
    if (release.build == 1)
        result.push_back("The beginning");
    if (release.isBeta)
        result.push_back("Beta");
    return result;
}

} // namespace harbex::WhatsNewRules
