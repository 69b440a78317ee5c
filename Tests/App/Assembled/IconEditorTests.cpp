#include "AssembledApp.h"
#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Profiles/Views/AppIconEditor.h"

#include <QImage>

#include <algorithm>

namespace iconeditortests {

using namespace harbex;
using namespace harbex::testing;

// The icon editor opened from a dock tile's menu, used with the mouse, and
// the dock's tile as drawn meanwhile.
class IconEditor : public AssembledApp {
public:
    QPoint notesTile() {
        const auto notes = appSlot("Notes");
        EXPECT_TRUE(notes) << "the demo dock shows Notes";
        return notes ? slotPoint(notes->id) : QPoint();
    }
    void openEditor() {
        rightClick(notesTile());
        ASSERT_TRUE(DockMenuPresenter::shared().isOpen.get());
        for (const std::string title : {"Options", "Customize Icon…"}) {
            const auto row = pointOf(title);
            ASSERT_TRUE(row) << title;
            movePointer(*row);
            click(*row);
        }
        settle(0.6);
        ASSERT_TRUE(AppIconEditorWindow::isOpen());
    }
    // The middle of the Notes tile as the dock's panel draws it.
    QImage drawnTile() {
        settle(0.5);
        const QPoint middle = dock().panel().mapFromGlobal(notesTile());
        const QImage drawn = dock().panel().grabContents();
        const double scale = dock().panel().devicePixelRatioF();
        return drawn.copy(int((middle.x() - 16) * scale), int((middle.y() - 16) * scale), int(32 * scale),
                          int(32 * scale));
    }
};

// A preset changes the dock's tile at once; Cancel brings its earlier look back
// and leaves no customization stored.
TEST_F(IconEditor, ThePresetReachesTheDockTileAndCancelTakesItBack) {
    const QImage plain = drawnTile();
    openEditor();
    clickOn(ui::TestId{"preset.Mono"});
    EXPECT_NE(drawnTile(), plain) << "the tile follows the edit";
    clickOn(ui::TestId{"editor.cancel"});
    settle(0.5);
    EXPECT_FALSE(AppIconEditorWindow::isOpen());
    EXPECT_EQ(drawnTile(), plain) << "the tile looks as before";
    const auto notes = appSlot("Notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(AppIconCustomizations::shared().customization(notes->content.item()->id), AppIconCustomization{});
}

// The darkest grey of a button's label as the editor window shows it: how strongly its title is inked.
int darkestInk(ui::LeveledWindow& window, const ui::TestId& button) {
    ui::Inspector inspector(window.scene());
    const auto element = inspector.find(button);
    if (!element)
        return 255;
    const Rect frame = inspector.frame(*element);
    // The picture the window keeps and paints from, as it was last brought up to date.
    const QImage drawn = window.keptPicture();
    const double scale = window.devicePixelRatioF();
    int darkest = 255;
    for (int y = int((frame.minY() + 4) * scale); y < int((frame.maxY() - 4) * scale); ++y)
        for (int x = int((frame.minX() + 6) * scale); x < int((frame.maxX() - 6) * scale); ++x)
            darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
    return darkest;
}

ui::LeveledWindow* editorWindow() {
    for (const ui::LeveledWindow* window : ui::stackingOrder())
        if (window->isVisible() &&
            ui::Inspector(const_cast<ui::LeveledWindow*>(window)->scene()).find(ui::TestId{"editor.reset"}))
            return const_cast<ui::LeveledWindow*>(window);
    return nullptr;
}

// "Reset to Original" is drawn disabled while there is nothing to reset, and
// inked as Cancel is as soon as there is.
TEST_F(IconEditor, ResetToOriginalLooksEnabledOnceThereIsSomethingToReset) {
    openEditor();
    ui::LeveledWindow* window = editorWindow();
    ASSERT_NE(window, nullptr);
    const int cancel = darkestInk(*window, ui::TestId{"editor.cancel"});
    EXPECT_GT(darkestInk(*window, ui::TestId{"editor.reset"}), cancel + 40) << "faint while disabled";
    clickOn(ui::TestId{"preset.Mono"});
    settle(0.5);
    ui::Inspector inspector(window->scene());
    EXPECT_TRUE(inspector.isEnabled(inspector.get(ui::TestId{"editor.reset"})));
    EXPECT_NEAR(darkestInk(*window, ui::TestId{"editor.reset"}), cancel, 20) << "inked as an enabled button";
    clickOn(ui::TestId{"editor.reset"});
    settle(0.5);
    EXPECT_EQ(AppIconEditorWindow::editor()->customization(), AppIconCustomization{});
}

} // namespace iconeditortests
