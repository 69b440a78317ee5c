/*
 * Runs widget editors against a real dock model to check that edits and removals reach it. An edit
 * goes from the editor through its home to the model and on to the stored defaults; a removal also
 * closes the popup. One test builds the editor directly, the other takes it from a popup opened on
 * a tile.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Widgets/Framework/Views/DockWidgetHome.h"
#include "Widgets/Framework/Views/WidgetPopups.h"

#include <gtest/gtest.h>

namespace harbex::testing {

class DockWidgetHomeTests : public DockModelWorld {};

TEST_F(DockWidgetHomeTests, EditsAreSavedWhileLockedButRemovalIsRefusedAndThePopupStillCloses) {
    start();
    // Clears the starting widgets, so that front() below is the one just added.
    model->saveWidgets({});
    model->addWidget(DockWidgetKind::clock);
    const auto clock = model->widgets->front();
    WidgetEditor editor(clock, dockWidgetHome(*model), 52);
    int closes = 0;
    editor.onRemove = [&] { ++closes; };

    lock(true);
    editor.chooseStyle(WidgetStyle::pomodoro);
    editor.chooseSize(WidgetSize::large, MainQueue::shared().now());
    EXPECT_EQ(model->widgets->front().style, WidgetStyle::pomodoro);
    EXPECT_EQ(model->widgets->front().size, WidgetSize::large);
    // Decodes the stored data again and compares whole lists, so an edit held only in memory would
    // fail.
    EXPECT_EQ(WidgetConfiguration::list(defaults->data("dockWidgets")), model->widgets.get()) << "saved at once";

    // While locked, the widget stays and a notice appears, yet onRemove still runs.
    editor.remove();
    EXPECT_EQ(model->widgets->size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Layout is locked");
    EXPECT_EQ(closes, 1);

    lock(false);
    editor.remove();
    EXPECT_TRUE(model->widgets->empty());
    EXPECT_EQ(closes, 2);
}

TEST_F(DockWidgetHomeTests, APopupFromTheDocksWidgetShowsItsSettingsAndRemovesTheWidget) {
    start();
    model->saveWidgets({});
    model->addWidget(DockWidgetKind::weather);
    const auto weather = model->widgets->front();
    auto popups = WidgetPopups::make(
        *model, [] { return 52.0; }, [] { return DockGlassStyle{}; }, {});
    std::vector<bool> visibility;
    popups->onVisibilityChange = [&](bool shown) { visibility.push_back(shown); };
    WidgetPopups::toggleFromTile(*popups, weather, Rect{600, 700, 114, 52}, DockPlacement::bottom, true);
    ASSERT_EQ(popups->shownID(), weather.id);
    settle(0.05);

    // The popup's own editor is fetched by the widget's id, so the edits below take the same route
    // as its controls.
    const auto editor = popups->builtEditor(WidgetPopupController::cacheKey(weather.id, std::nullopt));
    ASSERT_TRUE(editor && editor->showingSettings.get());
    // What the settings side's size picker and remove button do.
    editor->chooseSize(WidgetSize::large, MainQueue::shared().now());
    EXPECT_EQ(model->widgets->front().size, WidgetSize::large);
    editor->remove();
    EXPECT_TRUE(model->widgets->empty());
    EXPECT_FALSE(popups->shownID());
    // One opening and one closing: the removal hides the popup once, without a separate close
    // call.
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
}

} // namespace harbex::testing
