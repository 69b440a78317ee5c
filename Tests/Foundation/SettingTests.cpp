/*
 * Checks that typed setting declarations read and write a preferences domain the same way the bare
 * keys do. The fixture opens a domain under a temporary HOME, registers the declared defaults and
 * declares the one range, so a read falls from the stored value to the registered one. Further
 * tests store values of foreign kinds, reread the file through a second instance, and use an
 * in-memory domain where nothing was registered.
 */
#include "Foundation/Setting.h"
#include "Support/TemporaryFolder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace harbex;

namespace settingtests {

// A stored number outside 24 to 128 reads as the nearer end of the range; a stored value that is
// no number reads as 76.
constexpr Setting<double> size{"size", 76.0, {24, 128}};
constexpr Setting<bool> shown{"shown", true};
constexpr Setting<int> columns{"columns", 10};
constexpr Setting<std::string> edge{"edge", "bottom"};
// Declared without a default, so it reads as an empty list while nothing is stored.
constexpr Setting<std::vector<std::string>> symbols{"symbols"};

// A real preferences file in a temporary HOME, with the declarations registered
// the way a subsystem registers them.
class SettingTest : public ::testing::Test {
protected:
    // The temporary HOME, a member, already exists when this runs, so the domain opens inside it
    // and starts with nothing stored.
    void SetUp() override {
        defaults = UserDefaults::persistent("QZ.SettingTest");
        defaults->registerDefaults({size.registration(), shown.registration(), columns.registration(),
                                    edge.registration(), symbols.registration()});
        size.declareRange(*defaults);
    }

    // Declared before the defaults, so it is destroyed after them and the folder outlives the
    // fixture's hold on the object that writes into it.
    harbex::testing::TemporaryHome temporaryHome;
    std::shared_ptr<UserDefaults> defaults;
};

TEST_F(SettingTest, ReadsTheRegisteredDefaultsWhenNothingIsStored) {
    EXPECT_EQ(size.get(*defaults), 76.0);
    EXPECT_TRUE(shown.get(*defaults));
    EXPECT_EQ(columns.get(*defaults), 10);
    EXPECT_EQ(edge.get(*defaults), "bottom");
    EXPECT_EQ(symbols.get(*defaults), std::vector<std::string>{});
    EXPECT_FALSE(size.isStored(*defaults));
}

// SetUp has already registered "bottom" and true. A second registration replaces the values of the
// keys it names, still without storing anything.
TEST_F(SettingTest, AValueRegisteredAtLaunchWinsOverTheDeclaredOne) {
    defaults->registerDefaults({edge.registration("left"), shown.registration(false)});
    EXPECT_EQ(edge.get(*defaults), "left");
    EXPECT_FALSE(shown.get(*defaults));
}

TEST_F(SettingTest, ReadsWhatTheKeyGivesForEveryStoredKind) {
    struct Case {
        const char* name;
        PlistValue stored;
        double size;
        bool shown;
        int columns;
        std::string edge;
    };
    // One stored value is read through four types. 500 is cut to 128 by the range of size, but
    // columns has no range and gives 500. A stored array is the wrong kind for each of them: shown
    // gives false although true is registered, columns gives 0 instead of 10, and only size and
    // edge come back to their defaults.
    const Case cases[] = {
        {"real", PlistValue(40.0), 40.0, true, 40, "40"},
        {"above the range", PlistValue(std::int64_t(500)), 128.0, true, 500, "500"},
        {"below the range", PlistValue(2.0), 24.0, true, 2, "2"},
        {"no number", PlistValue(std::numeric_limits<double>::quiet_NaN()), 76.0, true, 0, "nan"},
        {"yes text", PlistValue("YES"), 76.0, true, 0, "YES"},
        {"Boolean", PlistValue(false), 76.0, false, 0, "0"},
        {"array", PlistValue(PlistValue::Array{}), 76.0, false, 0, "bottom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing through the SettingKey base lets a value of any kind go under any key, which a
        // setter taking the declared type would not allow.
        for (const SettingKey* key : {static_cast<const SettingKey*>(&size), static_cast<const SettingKey*>(&shown),
                                      static_cast<const SettingKey*>(&columns), static_cast<const SettingKey*>(&edge)})
            key->set(*defaults, c.stored);
        // What the typed declaration reads is what the key itself reads.
        EXPECT_EQ(size.get(*defaults), defaults->doubleValue("size"));
        EXPECT_EQ(shown.get(*defaults), defaults->boolValue("shown"));
        EXPECT_EQ(columns.get(*defaults), defaults->integer("columns"));
        // For the array the key has no text to give, so the declared "bottom" stands in on both
        // sides of the comparison.
        EXPECT_EQ(edge.get(*defaults), defaults->string("edge").value_or("bottom"));
        EXPECT_EQ(size.get(*defaults), c.size);
        EXPECT_EQ(shown.get(*defaults), c.shown);
        EXPECT_EQ(columns.get(*defaults), c.columns);
        // The text of a NaN is not held to the table. For a stored value that is not a real, getIf
        // gives null, 0.0 takes its place and the check runs.
        if (!std::isnan(c.stored.getIf<double>() ? *c.stored.getIf<double>() : 0.0)) {
            EXPECT_EQ(edge.get(*defaults), c.edge);
        }
    }
}

TEST_F(SettingTest, WritesReachTheFileAndRemovingShowsTheDefaultAgain) {
    size.set(*defaults, 64.0);
    columns.set(*defaults, 7);
    edge.set(*defaults, "right");
    symbols.set(*defaults, {"AAPL", "MSFT"});

    // A second instance has to load the file, so these reads show what was written and not what
    // the first instance holds in memory.
    auto reread = UserDefaults::persistent("QZ.SettingTest");
    EXPECT_EQ(size.get(*reread), 64.0);
    EXPECT_EQ(columns.get(*reread), 7);
    EXPECT_EQ(edge.get(*reread), "right");
    EXPECT_EQ(symbols.get(*reread), (std::vector<std::string>{"AAPL", "MSFT"}));
    EXPECT_TRUE(size.isStored(*reread));

    // Removing drops the stored value alone; the registered 76 lies beneath it and shows again.
    size.remove(*defaults);
    EXPECT_EQ(size.get(*defaults), 76.0);
    EXPECT_FALSE(size.isStored(*defaults));
}

// With nothing registered, the declared true and 76 play no part: the Boolean and the number read
// as the bare key does for a missing value, false and 0. Text has no such neutral value, so the
// declared "bottom" is used.
TEST(Setting, AnUnregisteredKeyReadsAsTheKeyDoesAndTextAsItsDeclaredDefault) {
    const auto defaults = UserDefaults::inMemory("QZ.SettingTest.unregistered");
    EXPECT_EQ(shown.get(*defaults), defaults->boolValue("shown"));
    EXPECT_EQ(size.get(*defaults), defaults->doubleValue("size"));
    EXPECT_EQ(edge.get(*defaults), "bottom");
    shown.set(*defaults, true);
    EXPECT_TRUE(shown.get(*defaults));
}

} // namespace settingtests
