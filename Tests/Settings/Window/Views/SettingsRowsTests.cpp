#include "Settings/Window/Views/SettingsRows.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace harbex;

// Typed one key at a time, as a person types: the field keeps the point (or the
// comma) on the way to a fraction, and the number stored is what the field
// stores for it (the offset's whole points, the thickness's tenth).
TEST(SettingsRowsNumberField, KeepsWhatIsTypedOnTheWayToTheNumber) {
    struct Row {
        const char* name;
        std::vector<std::string> keys;
        bool wholePoints;
        double stored;
        std::string shown;
    };
    const std::vector<Row> rows{
        {"a point", {"2", ".", "3"}, false, 2.3, "2.3"},
        {"a comma", {"2", ",", "3"}, false, 2.3, "2,3"},
        {"whole points", {"1", "2", ".", "6"}, true, 13, "12.6"},
        {"no number", {"x"}, false, 1.5, "x"},
    };
    for (const Row& row : rows) {
        double stored = 1.5;
        const bool whole = row.wholePoints;
        ui::Scene scene(
            [&] {
                return SettingsRows::numberField("field", "", stored, std::to_string(stored).substr(0, 3),
                                                 [&stored, whole](double typed) {
                                                     stored = whole ? double(std::llround(typed)) : typed;
                                                     return stored;
                                                 })
                    .testId("field")
                    .frame(120, 24);
            },
            {120, 24});
        ui::Inspector inspector(scene);
        // Start from an empty field, as after clearing its text.
        scene.textChanged(inspector.get(ui::TestId{"field"}).key, "");
        scene.update();
        for (const std::string& key : row.keys) {
            inspector.type(inspector.get(ui::TestId{"field"}), key);
            scene.update();
        }
        EXPECT_DOUBLE_EQ(stored, row.stored) << row.name;
        EXPECT_EQ(inspector.node(inspector.get(ui::TestId{"field"})).node->control->text, row.shown) << row.name;
    }
}

// A value stored from elsewhere (the slider beside the field) replaces what was typed.
TEST(SettingsRowsNumberField, AValueStoredElsewhereIsShown) {
    double stored = 1.5;
    ui::Scene scene(
        [&] {
            return SettingsRows::numberField("field", "", stored, std::to_string(int(stored * 10)),
                                             [&stored](double typed) { return stored = typed; })
                .testId("field")
                .frame(120, 24);
        },
        {120, 24});
    ui::Inspector inspector(scene);
    scene.textChanged(inspector.get(ui::TestId{"field"}).key, "2.");
    scene.update();
    EXPECT_EQ(inspector.node(inspector.get(ui::TestId{"field"})).node->control->text, "2.");
    stored = 3.5;
    scene.invalidate();
    scene.update();
    EXPECT_EQ(inspector.node(inspector.get(ui::TestId{"field"})).node->control->text, "35");
}
