/*
 * Checks how a saved list of dock entries becomes the full order that is shown, and where a new
 * entry lands in such a list. Most rules sit in one table: built-in items that the list lacks are
 * added, "item:widgets" is replaced by widgets that have no entry of their own, and stale or
 * repeated widget entries go. The insertion test works on plain lists. The fixture test leaves out
 * the widget argument, so the widgets come from the "dockWidgets" value in defaults, which has to
 * be stored before the call.
 */
#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockModelTestSupport.h"
#include "Dock/Widgets/WidgetConfiguration.h"

namespace harbex::testing {
namespace {

using Entries = std::vector<std::string>;

// The widget strings below are built from these ids during static initialisation, so the ids must
// stay above them.
const UUID A = *UUID::parse("AAAAAAAA-0000-4000-8000-000000000001");
const UUID B = *UUID::parse("BBBBBBBB-0000-4000-8000-000000000002");
const std::string wA = "widget:" + A.uuidString();
const std::string wB = "widget:" + B.uuidString();
const std::string safari = "/Applications/Safari.app";

TEST(DockOrderTests, FullExamples) {
    struct Case {
        const char* name;
        Entries entries;
        std::vector<UUID> widgets;
        Entries expected;
    };
    // Where a widget without an entry goes depends on the list. With {wA, safari}, B follows wA,
    // the last widget entry; with {safari} alone, both widgets go to the very end, after the
    // trash. For {wB, "widget:nope", wA, wA, ...} with just A placed, wB and the UUID() entry go
    // because those ids aren't placed, the second wA goes as a double, and "widget:nope" stays
    // because it isn't a UUID.
    const std::vector<Case> cases{
        {"empty", {}, {}, {"item:profile", "item:launcher", "item:recents", "item:trash"}},
        {"one app", {safari}, {}, {"item:profile", "item:launcher", safari, "item:recents", "item:trash"}},
        {"placeholder first",
         {"item:widgets", safari},
         {A, B},
         {"item:profile", "item:launcher", wA, wB, safari, "item:recents", "item:trash"}},
        {"placeholder beside an own entry",
         {"item:widgets", wA},
         {A, B},
         {"item:profile", "item:launcher", wB, wA, "item:recents", "item:trash"}},
        {"no widget entries",
         {safari},
         {A, B},
         {"item:profile", "item:launcher", safari, "item:recents", "item:trash", wA, wB}},
        {"unplaced after the last widget",
         {wA, safari},
         {A, B},
         {"item:profile", "item:launcher", wA, wB, safari, "item:recents", "item:trash"}},
        {"gone, doubled and non-UUID widgets",
         {wB, "widget:nope", wA, wA, "widget:" + UUID().uuidString()},
         {A},
         {"item:profile", "item:launcher", "widget:nope", wA, "item:recents", "item:trash"}},
        {"built-ins keep their order",
         {"item:trash", "item:recents", safari, "item:launcher", "item:profile"},
         {},
         {"item:trash", "item:recents", safari, "item:launcher", "item:profile"}},
        {"second placeholder adds nothing",
         {"item:widgets", "item:widgets"},
         {A},
         {"item:profile", "item:launcher", wA, "item:recents", "item:trash"}},
        {"recents after the last placed entry",
         {"separator:x", "item:trash", "folder:F"},
         {},
         {"item:profile", "item:launcher", "separator:x", "item:trash", "folder:F", "item:recents"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockOrder::full(c.entries, c.widgets), c.expected) << c.name;
}

TEST(DockOrderTests, InsertingExamples) {
    const Entries list{"item:profile", safari, "item:recents", "item:trash"};
    // An app goes directly before the trash, here after recents.
    EXPECT_EQ(DockOrder::inserting("/System/Applications/Mail.app", list),
              (Entries{"item:profile", safari, "item:recents", "/System/Applications/Mail.app", "item:trash"}));
    // A separator goes before recents instead, although the trash is there too.
    EXPECT_EQ(DockOrder::inserting("separator:1", list),
              (Entries{"item:profile", safari, "separator:1", "item:recents", "item:trash"}));
    // With no trash in the list, an app goes before recents.
    EXPECT_EQ(DockOrder::inserting(safari, {"item:profile", "item:recents"}),
              (Entries{"item:profile", safari, "item:recents"}));
    EXPECT_EQ(DockOrder::inserting(safari, {}), (Entries{safari}));
    // Neither recents nor trash is there to stop at, so the entry is appended.
    EXPECT_EQ(DockOrder::inserting("separator:1", {"item:launcher"}), (Entries{"item:launcher", "separator:1"}));
}

class DockOrderSettingsTests : public DockModelFixture {};

TEST_F(DockOrderSettingsTests, FullReadsStoredWidgetsWhenNoneAreGiven) {
    WidgetConfiguration a;
    a.id = A;
    a.layoutVersion = 2;
    const std::string text = WidgetConfiguration::encodeList({a});
    // The encoded text is stored as data bytes, not as a string value.
    defaults->set("dockWidgets", PlistValue::Data(text.begin(), text.end()));
    EXPECT_EQ(DockOrder::full({safari}),
              (Entries{"item:profile", "item:launcher", safari, "item:recents", "item:trash", wA}));

    defaults->remove("dockWidgets"); // the default three
    // The four built-in items plus three default widgets make 7.
    EXPECT_EQ(DockOrder::full({}).size(), 7u);
}

} // namespace
} // namespace harbex::testing
