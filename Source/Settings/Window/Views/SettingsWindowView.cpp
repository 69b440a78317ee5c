/*
 * Builds the settings window's content from one SettingsWindowInputs value: a sidebar with a
 * search field over the page list or the search results, and beside it the scrolling page of the
 * current tab. The views hold no state of their own; a click or key press goes out through a
 * callback in the inputs or through the transfer flow, and the next build shows the result. Scroll
 * offsets are kept in SettingsScrollMemory, and the row to jump to is read from SettingsDeepLink.
 * The import and export sheet is a separate view driven by SettingsTransferFlow, which the caller
 * lays over the window.
 */
#include "Settings/Window/Views/SettingsWindowView.h"

#include "Foundation/MainQueue.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsIndex.h"
#include "Settings/Window/SettingsScrollMemory.h"
#include "Settings/Window/Views/SettingsRows.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

// One button row shared by the page list and the search results. Selection is drawn here by hand,
// with white text and icon on an accent fill, so any new element in the row needs a selected
// colour too.
View sidebarRow(const SettingsTabIcon& icon, const std::string& title, const std::optional<std::string>& subtitle,
                bool selected, std::function<void()> action, const std::string& testId) {
    std::vector<View> texts{Text(title)
                                .font(Font::system(13))
                                .lineLimit(1)
                                .foregroundStyle(selected ? Paint(Color::white) : Paint(Style::primary))};
    if (subtitle)
        texts.push_back(Text(*subtitle)
                            .font(Font::caption())
                            .lineLimit(1)
                            .foregroundStyle(selected ? Paint(Color::white.opacity(0.8)) : Paint(Style::secondary)));
    // The texts have layout priority and the spacer takes what is left, so the fill spans the
    // sidebar's width and not just the title.
    View row = HStack(Alignment::center, 8,
                      {Symbol(SettingsRows::drawable(icon.name))
                           .symbolSize(icon.size)
                           .foregroundStyle(selected ? Paint(Color::white) : Paint(icon.tint))
                           .frame(20, 20),
                       VStack(Alignment::leading, 1, texts).layoutPriority(1), Spacer(0)})
                   .paddingHorizontal(8)
                   .paddingVertical(subtitle ? 4 : 5)
                   .maxWidth(Alignment::leading)
                   .background(RoundedRectangle(6, CornerStyle::continuous)
                                   .fill(selected ? Paint(Style::accent) : Paint(Color::clear)));
    return Button(row, std::move(action)).testId(testId);
}

// Lists the pages in sidebarOrder. The focus loop pairs rows[i] with sidebarOrder[i], so there
// must be exactly one row per tab, in that order; a heading or divider pushed into `rows` would
// shift the focus to the wrong page. The key handler captures a copy of the inputs because it runs
// after this function has returned.
View pageList(const SettingsWindowInputs& in) {
    std::vector<View> rows;
    for (const SettingsTab tab : SettingsTabs::sidebarOrder)
        rows.push_back(sidebarRow(
            icon(tab), std::string(title(tab)), std::nullopt, tab == in.tab,
            [on = in.onTab, tab] {
                // Callbacks in the inputs may be left empty, and calling an empty std::function
                // throws, hence the test here and in the other handlers.
                if (on)
                    on(tab);
            },
            "settings.tab." + std::string(rawValue(tab))));
    // The shown page's row is bound as focused: after Up or Down the keyboard,
    // and its ring, move on to the row chosen.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = std::move(rows[i]).focused(SettingsTabs::sidebarOrder[i] == in.tab, [](bool) {});
    // With a row focused, Up and Down choose the page before or after the shown one.
    const auto arrows = [in](const KeyPress& press) {
        // Returning false reports the key as not handled; arrows combined with a modifier are not
        // page moves.
        if (press.modifiers != KeyModifier::none || (press.key != "upArrow" && press.key != "downArrow"))
            return false;
        const auto& order = SettingsTabs::sidebarOrder;
        const auto at = std::find(order.begin(), order.end(), in.tab);
        // A current tab that is not in the sidebar has no neighbours to move to.
        if (at == order.end())
            return false;
        const auto index = std::size_t(at - order.begin());
        // The index is unsigned, so 0 is tested before subtracting; otherwise Up on the first page
        // would wrap to a huge number. In a list of five pages, Down at index 4 gives min(5, 4) =
        // 4, which equals the current index, so no page change is sent.
        const std::size_t next =
            press.key == "upArrow" ? (index == 0 ? 0 : index - 1) : std::min(index + 1, order.size() - 1);
        if (next != index && in.onTab)
            in.onTab(order[next]);
        return true; // handled at either end too
    };
    return ScrollView(
        Axis::vertical,
        VStack(Alignment::leading, 2, rows).paddingHorizontal(10).padding(Edge::top, 4).onKeyPress(arrows));
}

// Typing ends before a result is followed, so the keys that follow reach the page.
void follow(const SettingsWindowInputs& in, const SettingsSearchEntry& entry) {
    if (in.endSearchTyping)
        in.endSearchTyping();
    SettingsDeepLink::shared().go(entry);
}

// Stacks the search field over one of two lists. Whether the results replace the pages depends
// only on the query, so clearing it is enough to get the page list back.
View sidebar(const SettingsWindowInputs& in) {
    View field = TextField(
                     "Search", in.query,
                     [on = in.onQuery](const std::string& text) {
                         if (on)
                             on(text);
                     },
                     [in] {
                         // Return opens the first match, the same entry that SettingsSearchResults
                         // puts on top, since both ask SettingsIndex for the same query. With no
                         // match it does nothing.
                         const auto results = SettingsIndex::matches(in.query);
                         if (!results.empty())
                             follow(in, results.front());
                     })
                     // Escape clears the search and brings the page list back.
                     .onExitCommand([on = in.onQuery] {
                         if (on)
                             on("");
                     })
                     .testId("settings.search");
    // The focus is bound both ways: searchFocused puts the keyboard into the field, and
    // onSearchFocus reports when the user enters or leaves it. Without a callback the field is
    // left unbound.
    if (in.onSearchFocus)
        field = field.focused(in.searchFocused, in.onSearchFocus);
    const bool searching = SettingsIndex::isSearching(in.query);
    // The very large maximum height lets the column fill the window, with its content held at the
    // top.
    return VStack(Alignment::leading, 8,
                  {field.paddingHorizontal(12).padding(Edge::top, 40),
                   searching ? SettingsSearchResults(in) : pageList(in)})
        .frame(Frame{.width = settingsSidebarWidth, .maxHeight = 100000, .alignment = Alignment::top})
        .background(Paint(Style::primary).opacity(0.05));
}

// Stands in for a tab that has no page builder in the inputs.
View emptyPage(SettingsTab tab) {
    return SettingsRows::section("", {Text("Nothing to set here yet.").foregroundStyle(Paint(Style::secondary))},
                                 std::string(title(tab)) + " settings appear here.");
}

// Puts together the title, the page from its builder and, on General, the transfer section. If
// General has a transfer flow but no builder, the section stands alone without the placeholder, as
// the page is then not empty.
View detailColumn(const SettingsWindowInputs& in) {
    std::vector<View> content;
    content.push_back(Text(std::string(title(in.tab))).font(Font::title2().weighted(Weight::semibold)));
    if (const auto page = in.pages.find(in.tab); page != in.pages.end() && page->second)
        content.push_back(page->second());
    else if (in.tab != SettingsTab::general || !in.transfer)
        content.push_back(emptyPage(in.tab));
    if (in.tab == SettingsTab::general && in.transfer)
        content.push_back(SettingsTransferSection(in));
    View scroll = ScrollView(Axis::vertical,
                             // A column at most 720 points wide, centred in a wider window.
                             VStack(Alignment::leading, 20, content)
                                 .frame(Frame{.maxWidth = settingsColumnWidth, .alignment = Alignment::leading})
                                 .padding(EdgeInsets{24, 28, 24, 28})
                                 .maxWidth(Alignment::center));
    // The page opens where it was left while the window stays open; a deep link heads for its row instead.
    const std::string memory = SettingsScrollMemory::key(rawValue(in.tab), 0);
    (void)SettingsScrollMemory::followed().get(); // a resize that moved the page's offset draws it again
    // Runs on each geometry report. The handler captures the memory key by value, so a late report
    // is still filed under the page it came from.
    scroll = scroll.onScrollGeometry([memory](const ScrollGeometry& geometry) {
        SettingsScrollMemory::Area area;
        area.width = geometry.containerSize.width;
        area.documentHeight = geometry.contentSize.height;
        area.clipHeight = geometry.containerSize.height;
        area.originY = geometry.offset.y;
        // While the window changes size, the content under the middle of the page stays there.
        if (const auto origin = SettingsScrollMemory::sized(memory, area, geometry.containerSize.width)) {
            // The corrected offset is stored, never below 0, and the counter read above is then
            // raised so that the page is built again at that offset. The raise is posted so that
            // it happens after this handler. Returning here keeps the branch below from
            // overwriting the corrected offset with the one just reported.
            SettingsScrollMemory::saved()[memory] = std::max(*origin, 0.0);
            MainQueue::shared().post([] { SettingsScrollMemory::followed().modify([](std::uint64_t& n) { ++n; }); });
            return;
        }
        // Only a resting position is remembered, and an overscroll is cut back: with a maximum
        // offset of 400, a reported 430 is stored as 400 and -15 as 0. std::clamp requires that
        // maximum not to be negative.
        if (geometry.activity == ScrollActivity::idle)
            SettingsScrollMemory::saved()[memory] = std::clamp(geometry.offset.y, 0.0, geometry.maxOffset().y);
    });
    // A deep link target wins over the remembered offset. With neither, no position is set.
    if (const auto& target = SettingsDeepLink::shared().target.get())
        scroll = scroll.scrollPosition(ScrollPosition::to(*target, Alignment::center));
    else if (const auto saved = SettingsScrollMemory::saved().find(memory);
             saved != SettingsScrollMemory::saved().end())
        scroll = scroll.scrollPosition(ScrollPosition::at(saved->second));
    return scroll.testId("settings.detail").id("settings.page." + std::string(rawValue(in.tab)));
}

} // namespace

// Shows each match with its place as the subtitle, or a line quoting the query when there are
// none. The row actions copy the inputs and the entry, because `results` is gone once this
// returns.
View SettingsSearchResults(const SettingsWindowInputs& in) {
    const auto results = SettingsIndex::matches(in.query);
    std::vector<View> rows;
    for (const auto& entry : results)
        rows.push_back(sidebarRow(
            icon(entry.tab), entry.title, entry.place, in.chosenResult == entry.id, [in, entry] { follow(in, entry); },
            "settings.result." + entry.id));
    if (rows.empty())
        rows.push_back(Text("No Results for \u201C" + in.query + "\u201D")
                           .foregroundStyle(Paint(Style::secondary))
                           .paddingHorizontal(6)
                           .padding(Edge::top, 4));
    return ScrollView(Axis::vertical, VStack(Alignment::leading, 2, rows).paddingHorizontal(14).padding(Edge::top, 10));
}

// Needs a non-null in.transfer, which detailColumn tests before calling. The export button keeps
// that raw pointer, so the flow must outlive the view.
View SettingsTransferSection(const SettingsWindowInputs& in) {
    View buttons =
        HStack(Alignment::center, 8,
               {Button("Import\u2026",
                       [on = in.onImport] {
                           // Import is left to the caller, which runs the file panel; Export goes
                           // straight to the flow.
                           if (on)
                               on();
                       })
                    .testId("settings.import"),
                Button("Export\u2026", [flow = in.transfer] { flow->beginExport(); }).testId("settings.export")});
    // The anchor's id is what a deep link must name to scroll to this section and flash it.
    return SettingsRows::anchor("general.transfer",
                                SettingsRows::section("Import & Export",
                                                      {SettingsRows::labelledRow("Settings File", buttons)},
                                                      "Save your profiles, apps, widgets and settings to a file, or "
                                                      "bring them back from one. You choose which parts."));
}

namespace {

// A category of settings to take along, with its switch; one the file lacks is shown off.
View categoryRow(SettingsTransferFlow& flow, SettingsCategory category, bool isOffered, bool isChosen) {
    View label = HStack(Alignment::center, 10,
                        {Symbol(SettingsRows::drawable(symbol(category)))
                             .foregroundStyle(isOffered ? Paint(Style::accent) : Paint(Style::secondary))
                             .frameWidth(20),
                         VStack(Alignment::leading, 1,
                                {Text(std::string(title(category))),
                                 Text(isOffered ? std::string(subtitle(category)) : "Not in this file")
                                     .font(Font::caption())
                                     .foregroundStyle(Paint(Style::secondary))})
                             .layoutPriority(1),
                         Spacer(0)});
    // The switch's new value is ignored: the flow is told only which category was clicked, and the
    // switch shows isChosen from the next build.
    return HStack(Alignment::center, 8,
                  {Toggle("", isChosen, [&flow, category](bool) { flow.toggle(category); })
                       .disabled(!isOffered)
                       .testId("transfer." + std::string(rawValue(category))),
                   label})
        .paddingHorizontal(12)
        .paddingVertical(8);
}

} // namespace

// One sheet serves both directions, and `importing` picks the wording and the final step. The
// button actions hold `flow` by reference, so it must outlive the sheet.
View SettingsTransferSheet(SettingsTransferFlow& flow, std::function<void(std::set<SettingsCategory>)> onExportChosen) {
    const auto& sheet = flow.sheet.get();
    const bool importing = sheet && sheet->importing;
    const auto offered = flow.offered();
    const auto chosen = flow.chosen.get();

    std::vector<View> header{Text(importing ? "Import Settings" : "Export Settings").font(Font::headline())};
    for (const auto& line : flow.subtitleLines())
        header.push_back(Text(line)
                             .font(Font::callout())
                             .foregroundStyle(Paint(Style::secondary))
                             .lineLimit(1)
                             .truncationMode(Truncation::middle));

    std::vector<View> rows;
    // Goes through all categories, not just the offered ones, so that those a file lacks are still
    // listed, disabled.
    for (const SettingsCategory category : SettingsCategories::allCases) {
        const bool isOffered = std::find(offered.begin(), offered.end(), category) != offered.end();
        // A divider goes before each row except the first, so three categories give two dividers.
        if (!rows.empty())
            rows.push_back(Divider().padding(Edge::leading, 40));
        rows.push_back(categoryRow(flow, category, isOffered, chosen.contains(category)));
    }
    View footer = HStack(
        Alignment::center, 8,
        {Button(flow.allChosen() ? "Deselect All" : "Select All", [&flow] { flow.selectAllOrNone(); }), Spacer(),
         Button("Cancel", [&flow] { flow.cancel(); }).keyboardShortcut(KeyboardShortcut{"escape", KeyModifier::none}),
         Button(
             importing ? "Import" : "Export\u2026",
             [&flow, importing, onExportChosen] {
                 // The choice is read at the click and copied before finish(), so the export
                 // callback gets it whatever finish() does to the flow. An import needs nothing
                 // beyond finish().
                 const auto set = flow.chosen.get();
                 flow.finish();
                 if (!importing && onExportChosen)
                     onExportChosen(set);
             },
             ButtonStyle::borderedProminent)
             .disabled(chosen.empty())
             .keyboardShortcut(KeyboardShortcut{"return", KeyModifier::none})
             .testId("transfer.action")});
    return VStack(Alignment::leading, 14,
                  {VStack(Alignment::leading, 4, header),
                   VStack(Alignment::leading, 0, rows)
                       .background(
                           RoundedRectangle(10, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04))),
                   footer})
        .padding(20)
        .frameWidth(500);
}

// The zero minimum width lets the page become narrower than its rows ask for, and clipping cuts
// off what sticks out; without them a wide row could squeeze the sidebar or draw past the page's
// edge.
View SettingsWindowView(const SettingsWindowInputs& in) {
    // The page takes what the sidebar leaves, however wide its rows would be.
    return HStack(Alignment::top, 0,
                  {sidebar(in), Divider(),
                   ZStack(Alignment::topLeading, {detailColumn(in)})
                       .frame(Frame{.minWidth = 0, .maxWidth = infinity, .alignment = Alignment::topLeading})
                       .clipped()})
        .background(Paint(Style::windowBackground));
}

} // namespace harbex
