/*
 * Renders the clipboard section of the settings form against a store of its own and works its
 * button. The test swaps in that store as the shared one, records one clip through the memory
 * board, registers the widget so that its options become available, and builds the form in a
 * scene. Because the store and the registered options are global, it resets both at the end.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "Widgets/Clipboard/ClipboardBoard.h"
#include "Widgets/Clipboard/Views/ClipboardOptions.h"
#include "Widgets/Clipboard/Views/ClipboardWidget.h"
#include "Widgets/Framework/KindOptions.h"

#include <gtest/gtest.h>

namespace harbex {
namespace clipboardoptionstests {

using namespace ui;

// The clipboard widget's settings show its "Clipboard" section, whose button
// forgets the history and is disabled while there is none.
TEST(ClipboardOptionsTest, TheClipboardKindShowsItsClearHistorySection) {
    ManualClock clock;
    auto board = std::make_shared<MemoryClipboardBoard>();
    ClipboardStore::resetSharedForTesting(
        std::make_unique<ClipboardStore>(board, [] { return std::optional<std::string>("Notes"); }));
    auto& store = ClipboardStore::shared();
    store.startWatching();
    PasteboardContent content;
    content.types = std::vector<std::string>{PasteboardType::string};
    content.string = "copied";
    board->copy(content);
    // Lets the watching store poll, so that there is a clip to clear and the button starts out
    // enabled.
    clock.advance(0.5);
    ASSERT_EQ(store.clips->size(), 1u);

    registerClipboardWidget(store);
    const KindOptions::Context context{DockWidgetKind::clipboard, false, std::nullopt, KindOptions::Part::specific, {}};
    Scene scene([&] { return groupedForm(KindOptions::shared().sections(context)); }, {420, 300});
    scene.update();
    Inspector inspector(scene);
    ASSERT_TRUE(inspector.find("Clipboard"));
    EXPECT_TRUE(inspector.find("The last 40 things you copied, kept only while Harbex runs and only while the widget "
                               "is in the Dock. Passwords and codes that password managers copy are never kept."));
    const auto clear = inspector.find(TestId{"options.clipboard.clear"});
    ASSERT_TRUE(clear);
    EXPECT_TRUE(inspector.isEnabled(*clear));
    inspector.tap(inspector.get("Clear History"));
    // Brings the form up to date with the emptied store; the button is then looked up afresh
    // instead of reusing clear.
    scene.update();
    EXPECT_TRUE(store.clips->empty());
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"options.clipboard.clear"}))) << "nothing left to clear";

    store.stopWatching();
    ClipboardStore::resetSharedForTesting();
    KindOptions::shared().registerOptions(KindOptions::Choice::clipboard, KindOptions::Part::specific, nullptr);
}

} // namespace clipboardoptionstests
} // namespace harbex
