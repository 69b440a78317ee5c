#include "AssembledApp.h"
#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Profiles/Views/AppIconEditor.h"

#include <QImage>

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

} // namespace iconeditortests
