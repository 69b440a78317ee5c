// What the software-update feed answers and the release notes shipped with a
// build (a damaged or hostile feed, notes edited by hand). The first byte
// picks the reader; the rest is the text.
// Invariants: every build the feed lists has a version; versions compare as a
// total order (antisymmetric, equal to themselves); release notes never hold
// an empty release version, their summaries come from their own items, and
// reading is deterministic.

#include "App/Core/ReleaseNotes.h"
#include "FuzzSupport.h"
#include "Platform/SoftwareUpdater.h"

#include <algorithm>
#include <cmath>

using namespace harbex;
using namespace harbex::fuzz;

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

void checkFeed(const std::string& text) {
    const auto items = parseUpdateFeed(text);
    const auto again = parseUpdateFeed(text);
    FUZZ_CHECK(static_cast<bool>(items) == static_cast<bool>(again));
    if (!items)
        return;
    FUZZ_CHECK(*items == *again);
    for (const auto& item : *items) {
        FUZZ_CHECK(!item.versionString.empty());
        FUZZ_CHECK(!item.displayVersionString.empty());
        FUZZ_CHECK(compareVersions(item.versionString, item.versionString) == 0);
        for (const auto& other : *items)
            FUZZ_CHECK(sign(compareVersions(item.versionString, other.versionString)) ==
                       -sign(compareVersions(other.versionString, item.versionString)));
    }
}

void checkVersions(std::string_view bytes) {
    const auto pieces = split(bytes, 3, "\n");
    const std::string a(pieces[0]), b(pieces[1]), c(pieces[2]);
    FUZZ_CHECK(compareVersions(a, a) == 0);
    FUZZ_CHECK(sign(compareVersions(a, b)) == -sign(compareVersions(b, a)));
    // Transitive: a ≤ b and b ≤ c give a ≤ c.
    if (compareVersions(a, b) <= 0 && compareVersions(b, c) <= 0)
        FUZZ_CHECK_MSG(compareVersions(a, c) <= 0, a + " | " + b + " | " + c);
}

void checkNotes(const std::string& text) {
    const auto notes = ReleaseNotes::parse(text);
    FUZZ_CHECK(notes.releases == ReleaseNotes::parse(text).releases);
    for (const auto& release : notes.releases) {
        FUZZ_CHECK(!release.version.empty());
        FUZZ_CHECK(!release.id().empty() && !release.name().empty());
        if (release.date)
            FUZZ_CHECK(std::isfinite(release.date->secondsSince1970));
        std::vector<std::string> items = release.highlights;
        for (const auto& group : release.groups)
            items.insert(items.end(), group.changes.begin(), group.changes.end());
        const auto summary = release.summary();
        FUZZ_CHECK(summary.size() <= std::max<std::size_t>(4, release.highlights.size()));
        for (const auto& line : summary)
            FUZZ_CHECK(std::find(items.begin(), items.end(), line) != items.end());
        (void)ReleaseNotes::Release::changelogURL(std::string("https://updates.example.org/harbex/feed.json"),
                                                  release.build);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: checkFeed(text); break;
    case 1: checkNotes(text); break;
    case 2: checkVersions(text); break;
    }
    return 0;
}
