/*
 * Checks the clipboard popup in three steps: its filter as a plain function, its look from fixed
 * clips, and its actions on a live store. The first two work on a hand-made history, and the
 * rendering gets its hovered and copied rows as arguments. The last fills the shared store through
 * a memory board, registers the widget, and taps rows and buttons in the content that
 * WidgetPopupContent returns, checking both the board and the list. It ends by resetting the
 * global store and registrations.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clipboard/Views/ClipboardPopup.h"
#include "Widgets/Clipboard/Views/ClipboardWidget.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using Clip = ClipboardStore::Clip;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

Clip clipOf(Clip::Kind kind, std::optional<std::string> text, Date date, std::optional<std::string> source,
            std::vector<std::string> urls = {}) {
    Clip clip;
    clip.kind = kind;
    clip.text = std::move(text);
    clip.date = date;
    clip.source = std::move(source);
    clip.urls = std::move(urls);
    return clip;
}

// Seven clips, newest first, with ages counted back from now. Tests rely on the positions: 0 is
// rendered as hovered, 1 as just copied, and 2 and 3 are the two from Finder.
std::vector<Clip> history(Date now) {
    return {
        clipOf(Clip::Kind::text, "Meeting moved to 3 pm, room 4B. Bring the quarterly slides and the budget draft.",
               now - 40, "Mail"),
        clipOf(Clip::Kind::link, "https://example.com/tickets/4821", now - 300, "Safari"),
        clipOf(Clip::Kind::files, std::nullopt, now - 3600, "Finder",
               {"/Users/me/Report.pdf", "/Users/me/Budget.xlsx"}),
        clipOf(Clip::Kind::files, std::nullopt, now - 7200, "Finder", {"/Users/me/Invoice March.pdf"}),
        clipOf(Clip::Kind::text, "ssh deploy@build-03.internal", now - 90000, "Terminal"),
        clipOf(Clip::Kind::text, "Order number 7731-A", now - 200000, std::nullopt),
        clipOf(Clip::Kind::text, "Lemon Tart: 3 eggs, 120 g sugar", now - 900000, "Notes"),
    };
}

// Takes the hovered row as an argument, so a still picture can show it without a pointer event.
View popupView(const std::vector<Clip>& clips, const std::string& query, Date now,
               std::optional<UUID> copied = std::nullopt, std::optional<UUID> hovered = std::nullopt) {
    return ClipboardPopup{clips, copied, query, now, nullptr, nullptr, nullptr, nullptr, hovered, nullptr}.body();
}

View framed(View popup) {
    // Padding of 16 on each side turns 520 by 360 into the 552 by 392 that the renderings ask for.
    return popup.frame(520, 360)
        .padding(16)
        .background(Rectangle().fill(Color(0.13, 0.13, 0.15)))
        .colorScheme(ColorScheme::dark);
}

TEST(ClipboardPopupFilter, WordsMustAllOccurInTextTitleAndSource) {
    ManualClock clock;
    auto clips = history(clock.now());
    struct Case {
        std::string query;
        std::size_t count;
    };
    // Case and word order are ignored, but the words must occur in the same clip: meeting and
    // safari belong to different ones. Report finds nothing because a clip with two files is
    // titled 2 files, while the single invoice is titled by its file name.
    const std::vector<Case> cases = {
        {"", 7},        {"   ", 7},    {"ROOM meeting", 1}, {"meeting safari", 0}, {"finder", 2},
        {"2 files", 1}, {"report", 0}, {"invoice", 1},      {"example 4821", 1},   {"notes lemon", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("query \"" + c.query + "\"");
        EXPECT_EQ(ClipboardPopup::shown(clips, c.query).size(), c.count);
    }
    // The results are pointers into clips, not copies, so the vector has to stay alive and
    // unchanged while found is used.
    auto found = ClipboardPopup::shown(clips, "finder");
    EXPECT_EQ(found[0], &clips[2]); // history order stays
    EXPECT_EQ(found[1], &clips[3]);
    EXPECT_EQ(ClipboardPopup::countLabel(0), "");
    EXPECT_EQ(ClipboardPopup::countLabel(1), "1 clip");
    EXPECT_EQ(ClipboardPopup::countLabel(40), "40 clips");
}

TEST(ClipboardPopupRender, FullHistoryWithSearchAndEmptyStates) {
    ManualClock clock;
    Date now = clock.now();
    auto clips = history(now);
    View full = framed(popupView(clips, "", now, clips[1].id, clips[0].id));
    ASSERT_TRUE(writePng(full, {552, 392}, 2, pngPath("ClipboardPopup")));
    Inspector inspector(full, {552, 392});
    EXPECT_TRUE(inspector.find("7 clips"));
    EXPECT_TRUE(inspector.find(TestId{"clipboard.search"}));
    EXPECT_TRUE(inspector.find("Mail"));
    EXPECT_TRUE(inspector.find("1 minute ago") || inspector.find("40 seconds ago"));
    EXPECT_TRUE(inspector.find(SymbolName{"checkmark"}));                                // the copied row
    EXPECT_TRUE(inspector.find(TestId{"clipboard.remove." + clips[0].id.uuidString()})); // the hovered row
    EXPECT_FALSE(inspector.find(TestId{"clipboard.remove." + clips[1].id.uuidString()}));

    // Six clips hide the search field that seven show.
    std::vector<Clip> six(clips.begin(), clips.begin() + 6);
    Inspector fewer(framed(popupView(six, "finder", now)), {552, 392});
    EXPECT_FALSE(fewer.find(TestId{"clipboard.search"}));
    EXPECT_TRUE(fewer.find("2 files")); // the query still filters with the field hidden
    EXPECT_FALSE(fewer.find("Order number 7731-A"));

    // A search without hits is not an empty history, so the hint about copying something must stay
    // away.
    Inspector nothingFound(framed(popupView(clips, "zebra", now)), {552, 392});
    EXPECT_FALSE(nothingFound.find("Copy text, a link, an image or a file, and it appears here."));

    std::vector<Clip> none;
    View empty = framed(popupView(none, "", now));
    ASSERT_TRUE(writePng(empty, {552, 392}, 2, pngPath("ClipboardPopupEmpty")));
    Inspector emptyInspector(empty, {552, 392});
    EXPECT_TRUE(emptyInspector.find("Copy text, a link, an image or a file, and it appears here."));
    EXPECT_FALSE(emptyInspector.isEnabled(emptyInspector.get(TestId{"clipboard.clearAll"})));
    EXPECT_TRUE(emptyInspector.find(
        "Kept only while Harbex runs. Passwords and codes that password managers copy are never kept."));
}

TEST(ClipboardPopupRender, TheRegisteredPopupCopiesRemovesAndClears) {
    ManualClock clock;
    auto board = std::make_shared<MemoryClipboardBoard>();
    ClipboardStore::resetSharedForTesting(
        std::make_unique<ClipboardStore>(board, [] { return std::optional<std::string>("Notes"); }));
    auto& store = ClipboardStore::shared();
    store.startWatching();
    // Advancing the clock after each copy lets the store record it, which gives the list third,
    // second, first.
    for (auto text : {"first", "second", "third"}) {
        PasteboardContent content;
        content.types = std::vector<std::string>{PasteboardType::string};
        content.string = text;
        board->copy(content);
        clock.advance(0.5);
    }
    // From here on the store no longer polls, so the changes to the list below come from the
    // popup's actions.
    store.stopWatching();
    ASSERT_EQ(store.clips->size(), 3u);
    registerClipboardWidget(store);
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::clipboard;
    // Asks for the content anew in each block, so each one starts from the list that the block
    // before left.
    auto popup = [&] {
        return WidgetPopupContent::shared().content(WidgetPopupContext{configuration, nullptr, std::nullopt});
    };

    {
        Inspector inspector(popup(), {520, 360});
        // Index 2 is the oldest clip, first. Tapping its row writes it to the board and moves it
        // to the front.
        inspector.tap(inspector.get(TestId{"clipboard.row." + store.clips->at(2).id.uuidString()}));
        EXPECT_EQ(board->content().string, std::optional<std::string>("first"));
        EXPECT_EQ(store.clips->front().text, std::optional<std::string>("first"));
    }
    {
        // Hovering is view state, so this part runs in a scene that builds the popup again.
        Scene scene(popup, {520, 360});
        Inspector inspector(scene);
        // Named for its place in the list, not its text: first now sits at the front, so the other
        // two have moved down by one.
        const auto second = store.clips->at(1);
        EXPECT_FALSE(inspector.find(TestId{"clipboard.remove." + second.id.uuidString()}));
        inspector.hover(inspector.get(TestId{"clipboard.row." + second.id.uuidString()}));
        // The remove button is there only once its row is hovered, so it has to be looked up after
        // the hover.
        auto remove = inspector.find(TestId{"clipboard.remove." + second.id.uuidString()});
        ASSERT_TRUE(remove);
        inspector.tap(*remove);
        EXPECT_EQ(store.clips->size(), 2u);
        EXPECT_EQ(board->content().string, std::optional<std::string>("first")); // the pasteboard is untouched
    }
    {
        Inspector inspector(popup(), {520, 360});
        inspector.tap(inspector.get(TestId{"clipboard.clearAll"}));
        EXPECT_TRUE(store.clips->empty());
    }
    ClipboardStore::resetSharedForTesting();
    WidgetRegistry::shared().registerCard(DockWidgetKind::clipboard, nullptr);
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::clipboard, nullptr);
}

} // namespace
} // namespace harbex
