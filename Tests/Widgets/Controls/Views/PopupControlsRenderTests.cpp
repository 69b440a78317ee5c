/*
 * Puts the popup controls on one sheet, works its search field through an inspector and writes the
 * sheet as an image for viewing. A second test shows and hides the real tooltip window and reads
 * back the frame it took. The image itself is not compared with anything; the checks are on
 * callbacks, texts and frames.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Controls/Views/TooltipWindow.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {
const std::string pngDir = HARBEX_PNG_DIR;
}

TEST(PopupControlsRender, FieldsPickerHintsAndButtonStylesOnOneSheet) {
    ManualClock clock;
    std::string query = "dentist";
    int submits = 0;
    std::vector<int> moves;
    HarbexTextFieldOptions search;
    search.placeholder = "Search";
    search.text = query;
    // The callbacks write to locals by reference, so those locals must outlive every view built
    // from these options.
    search.onChange = [&](const std::string& t) { query = t; };
    search.onSubmit = [&] { ++submits; };
    search.onMove = [&](int direction) {
        moves.push_back(direction);
        return true;
    };
    // 9.5 hours after a UTC midnight, a fixed moment, so the picker does not depend on the day the
    // test runs.
    const Date date(1797811200.0 + 9.5 * 3600);
    // A function and not a single view, because the sheet is built twice: once for the inspector
    // and once for the image.
    auto sheet = [&] {
        return VStack(Alignment::leading, 14,
                      {
                          GlassFieldBackground(HStack(Alignment::center, 6,
                                                      {Symbol("magnifyingglass").foregroundStyle(Style::secondary),
                                                       HarbexTextField(search).frameHeight(17)})),
                          GlassTextField(
                              "Event title", "", [](const std::string&) {}, [] {}),
                          GlassFieldBackground(GlassDatePicker(
                              "when", date, [](Date) {}, DatePickerElements::dateAndTime)),
                          HStack(Alignment::center, 10,
                                 {
                                     Button(
                                         Symbol("waveform.path.ecg.rectangle"), [] {}, StillIconButtonStyle()),
                                     Button(
                                         Symbol("gearshape"), [] {}, StillIconButtonStyle()),
                                     Button(
                                         "Start", [] {}, GlassChipButtonStyle(Color::orange)),
                                     Button(
                                         "+5 min", [] {}, GlassChipButtonStyle()),
                                 }),
                          HStack(Alignment::center, 10,
                                 {tooltipHint("Open Activity Monitor"),
                                  tooltipHint("Open Activity Monitor", ColorScheme::dark)}),
                      })
            .padding(20)
            .frame(360, 250, Alignment::topLeading)
            .background(Color(0.95, 0.95, 0.97));
    };
    Inspector inspector(sheet(), {360, 250});
    // The field's id is made of "field:" and its placeholder, so changing the placeholder breaks
    // this lookup.
    auto field = inspector.get(TestId{"field:Search"});
    inspector.submit(field);
    EXPECT_EQ(submits, 1);
    inspector.type(field, " at 9");
    // Typing adds to the end of the text the field already holds, and the callback receives the
    // whole new text, not just the typed part.
    EXPECT_EQ(query, "dentist at 9");
    EXPECT_TRUE(inspector.find("Start"));
    // The directory must exist before the image is written into it.
    EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    ASSERT_TRUE(writePng(sheet(), {360, 250}, 2, pngDir + "/PopupControls.png"));
}

TEST(PopupControlsRender, TheTooltipWindowSitsAboveOrBelowItsControl) {
    ManualClock clock;
    TooltipWindow window;
    window.setHintedWindowLevel(20);
    window.show("Open Activity Monitor", Rect{{400, 300}, {22, 22}});
    // This has to be an ASSERT, since the next lines dereference the frame.
    ASSERT_TRUE(window.shownFrame());
    // The hint ends 2 points above the control's top at 300. It is centred on it as well: 400 + 22
    // / 2 = 411.
    EXPECT_NEAR(window.shownFrame()->maxY(), 298, 0.01);
    EXPECT_NEAR(window.shownFrame()->midX(), 411, 0.01);
    window.hide();
    EXPECT_FALSE(window.shownFrame());
    // Without a rectangle for the control there is nowhere to place the hint, so the window stays
    // hidden.
    window.show("x", std::nullopt);
    EXPECT_FALSE(window.shownFrame());
}
