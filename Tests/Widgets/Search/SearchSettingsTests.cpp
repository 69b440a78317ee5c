/*
 * Checks how stored preferences turn into usable search settings. Values from UserDefaults may be
 * absent, misspelled or far out of range, and reading them must still give a complete order of
 * kinds, a known engine and limits that can be used as sizes. The tables list a stored value
 * beside its expected result, and SCOPED_TRACE names the failing entry.
 */
#include "Foundation/UserDefaults.h"
#include "Widgets/Search/SearchSettings.h"

#include <gtest/gtest.h>
#include <limits>

namespace harbex {
namespace {

using K = SearchKind;

TEST(SearchSettings, OrderNamesEachKindOnceAndAppendsTheMissingOnes) {
    struct Case {
        const char* text;
        std::vector<SearchKind> order;
    };
    // Names are compared exactly, without trimming or folding case, so "Apps" and " apps" count as
    // unknown and are skipped. Known names come first in the order given, duplicates once, and the
    // missing kinds follow in default order: "apps,apps,x" gives apps, then web, folders, files.
    const std::vector<Case> cases = {
        {"", {K::web, K::apps, K::folders, K::files}},
        {"x,y", {K::web, K::apps, K::folders, K::files}},
        {"files,web", {K::files, K::web, K::apps, K::folders}},
        {"apps,apps,x", {K::apps, K::web, K::folders, K::files}},
        {"Apps,files", {K::files, K::web, K::apps, K::folders}},
        {" apps", {K::web, K::apps, K::folders, K::files}},
        {" apps,folders", {K::folders, K::web, K::apps, K::files}},
        {",,files,,", {K::files, K::web, K::apps, K::folders}},
        {"files,folders,apps,web", {K::files, K::folders, K::apps, K::web}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SearchSettings::order(c.text), c.order);
    }
    EXPECT_EQ(SearchSettings::order(SearchKinds::defaultOrder), SearchSettings::order(""));
}

TEST(SearchSettings, AbsentKeysReadAsDefaultsAndAnUnknownEngineAsGoogle) {
    auto defaults = UserDefaults::inMemory("search");
    auto settings = SearchSettings::read(*defaults);
    EXPECT_TRUE(settings.apps && settings.folders && settings.files && settings.fileSizes);
    EXPECT_FALSE(settings.web || settings.folderSizes || settings.appSizes);
    EXPECT_EQ(settings.resultLimit, 20);
    EXPECT_EQ(settings.orderText, "web,apps,folders,files");
    defaults->set(WidgetSettings::searchEngine.name, PlistValue("altavista"));
    EXPECT_EQ(SearchSettings::read(*defaults).engine, SearchEngine::google);
    // Falling back to Google happens on reading; the stored text is not overwritten.
    EXPECT_EQ(defaults->string(WidgetSettings::searchEngine.name), std::optional<std::string>("altavista"));
    defaults->set(WidgetSettings::searchEngine.name, PlistValue("duckDuckGo"));
    EXPECT_EQ(SearchSettings::read(*defaults).engine, SearchEngine::duckDuckGo);
    // Raw values are case-sensitive, so this spelling is as unknown as "altavista".
    defaults->set(WidgetSettings::searchEngine.name, PlistValue("DuckDuckGo"));
    EXPECT_EQ(SearchSettings::read(*defaults).engine, SearchEngine::google);
}

TEST(SearchSettings, EnginesEndInTheirPathAndQueryKey) {
    for (auto engine : SearchEngines::allCases) {
        // The query text is appended directly to this address, so it has to end in the key and its
        // equals sign.
        auto address = SearchEngines::searchAddress(engine);
        auto expected = engine == SearchEngine::duckDuckGo ? std::string("/?q=") : std::string("/search?q=");
        EXPECT_EQ(address.substr(address.size() - expected.size()), expected) << address;
        EXPECT_EQ(SearchEngines::fromRawValue(SearchEngines::rawValue(engine)), engine);
    }
    EXPECT_EQ(SearchEngines::title(SearchEngine::brave), "Brave Search");
}

TEST(SearchSettings, ResultLimitsBelowZeroOrTooLargeToTripleAreClamped) {
    struct Case {
        std::int64_t stored;
        std::size_t listed;
        std::size_t index;
    };
    // The index is asked for three times the listed limit, as in 20 and 60. Clamping to 10,000
    // comes before the multiplication: a third of the largest integer plus one would overflow when
    // tripled, but gives 30,000 here. Negative values become 0, since a conversion to size_t would
    // turn them into huge limits.
    const std::vector<Case> cases = {
        {20, 20, 60},
        {0, 0, 0},
        {-1, 0, 0},
        {std::numeric_limits<std::int64_t>::min(), 0, 0},
        {std::numeric_limits<std::int64_t>::max() / 3 + 1, 10'000, 30'000},
        {std::numeric_limits<std::int64_t>::max(), 10'000, 30'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(SearchSettings::listedLimit(c.stored), c.listed);
        EXPECT_EQ(SearchSettings::indexLimit(c.stored), c.index);
    }
}

} // namespace
} // namespace harbex
