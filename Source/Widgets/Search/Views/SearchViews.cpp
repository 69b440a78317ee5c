/*
 * Draws the search widget's dock card, popup and options, and connects them to the file index, the
 * app library and the stored settings. The view types draw from a model and report back through
 * action callbacks; the functions near the end build those models and callbacks. Typing in the
 * popup updates PopupState and asks the index, whose answer goes back into that state. Results are
 * not stored: they are computed again from state, settings and apps when drawing, stepping,
 * submitting or clicking. Options write to user defaults, which the popup reads at each build.
 * registerSearchWidget hands all three surfaces to their registries.
 */
#include "Widgets/Search/Views/SearchViews.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopWords.h"
#include "Shell/SettingsReorder.h"
#include "UI/State.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetPopupController.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace harbex {

using namespace ui;

namespace {

// The options hand a switch's key to their host, read from its declaration.
void setFlag(const SearchOptionsActions& actions, const Setting<bool>& setting, bool on) {
    // An empty callback is allowed: the switch then changes nothing instead of calling an empty
    // std::function, which would throw.
    if (actions.setBool)
        actions.setBool(setting.name, on);
}

// The list's ends fade where there is more to scroll, as the other popups' lists do.
View withSoftEdges(const std::string& identity, View list) {
    // The overflow lives in state because it is known only once the list has been laid out. Each
    // geometry report stores how much lies beyond the ends, and the fades are drawn from that
    // stored value.
    return Stateful(identity, SoftScrollOverflow{}, [list](State<SoftScrollOverflow> fades) {
        return softScrollEdges(list.onScrollGeometry([fades](const ScrollGeometry& geometry) {
            fades.set(
                SoftScrollOverflow::of(geometry.offset.y, geometry.containerSize.height, geometry.contentSize.height));
        }),
                               Axis::vertical, fades.value());
    });
}

} // namespace

View SearchWidget::body() const {
    // Fonts, spacing and padding are multiples of this unit, so the card keeps its proportions at
    // another size.
    const double u = unit(size);
    return VStack(
               Alignment::center, 3 * u,
               {
                   Symbol("magnifyingglass").font(Font::system(18 * u, Weight::semibold)).foregroundStyle(Color::blue),
                   Text("Search")
                       .font(Font::system(8.5 * u, Weight::semibold))
                       .foregroundStyle(Paint(Style::primary).opacity(0.82))
                       .lineLimit(1),
               })
        .padding(Edge::top, 2 * u)
        .frame(size.width, size.height)
        .help("Search apps, files and folders");
}

// Formats a size in decimal units, where 1 KB is 1000 bytes. For example, 999 gives "999 bytes",
// 1,234,567 gives "1.2 MB" and 2,500,000,000 gives "2.5 GB". Zero and negative counts both give
// "Zero KB".
std::string SearchPopup::byteCount(std::int64_t bytes) {
    if (bytes <= 0)
        return "Zero KB";
    // Below 1000 the count is exact, so it is written without a unit step or rounding; only 1
    // takes the singular.
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1000;
    std::size_t unit = 0;
    // The step up comes at 999.5, not 1000, because rounding to whole kilobytes would otherwise
    // print "1000 KB". 999,499 bytes stay "999 KB", while 999,500 become 0.9995 MB and print as "1
    // MB". The second test stops at the last unit, so a huge count prints as thousands of PB and
    // does not run past the table.
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    // Kilobytes whole, megabytes to one place, larger units to two; trailing zeros go.
    const int places = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    std::ostringstream text;
    text << std::fixed << std::setprecision(places) << value;
    std::string number = text.str();
    // Zeros are removed only after a decimal point. Without this test a whole "120" KB would be
    // cut to "12". With it, "2.50" becomes "2.5", and "3.00" loses its zeros and then its point.
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    return number + " " + units[unit];
}

// Tells three states apart: no size yet gives an ellipsis, a partial count is marked as a lower
// bound, and a finished one stands alone. A partial 2,500,000 bytes reads "≥ 2.5 MB".
std::string SearchPopup::sizeText(const std::optional<ItemSizes::Size>& size) {
    if (!size)
        return "\u2026";
    return (size->isPartial ? "\u2265 " : "") + byteCount(size->bytes);
}

// Decides whether a row has a size at all, from the switch for its kind. A web result has nothing
// to measure, so no setting can turn its size on.
bool SearchPopup::showsSize(SearchResult::Kind kind, const SearchSettings& settings) {
    switch (kind) {
    case SearchResult::Kind::file: return settings.fileSizes;
    case SearchResult::Kind::folder: return settings.folderSizes;
    case SearchResult::Kind::app: return settings.appSizes;
    case SearchResult::Kind::web: return false;
    }
    // Reached only by a value outside the enumeration; such a row shows no size.
    return false;
}

// The field keeps no text of its own here: it shows the model's query and sends edits to setQuery,
// so what is typed comes back through the next model. Focus goes round the same way, through
// focused and setFocused.
View SearchPopup::field() const {
    HarbexTextFieldOptions options;
    options.placeholder = "Search apps, files and folders";
    options.text = model.query;
    options.onChange = actions.setQuery;
    options.fontSize = 17;
    options.isFocused = model.focused;
    options.onFocusChange = actions.setFocused;
    options.onSubmit = actions.submit;
    options.onMove = actions.move;
    std::vector<View> parts = {
        Symbol("magnifyingglass").foregroundStyle(Style::secondary),
        HarbexTextField(options).frameHeight(24).maxWidth(Alignment::leading).layoutPriority(1).testId("search.field"),
    };
    // This tests the raw query, not the trimmed one, so a query of spaces can still be cleared
    // although the hint is showing below it.
    if (!model.query.empty()) {
        // The callback is copied out so that the button does not hold this view, which searchPopup
        // builds as a temporary and which is gone by the time of a click.
        auto set = actions.setQuery;
        parts.push_back(Button(
                            Symbol("xmark.circle.fill").foregroundStyle(Style::secondary),
                            [set] {
                                if (set)
                                    set("");
                            },
                            ButtonStyle::borderless)
                            .testId("search.clear"));
    }
    return HStack(Alignment::center, 8, std::move(parts))
        .paddingHorizontal(12)
        .paddingVertical(9)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.07)));
}

View SearchPopup::hint() const {
    // Stands for every phase but ready, so an index that has not started yet reads the same as one
    // that is crawling.
    std::string first = "Indexing this computer\u2026";
    if (model.phase == FileIndex::Phase::ready) {
        // Grouped by thousands, as the locale's whole numbers are.
        std::string digits = std::to_string(model.indexedCount), grouped;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // A comma goes before a digit when the digits left, counting that one, are a multiple
            // of three. For 1234567 that happens at positions 1 and 4, giving "1,234,567". The
            // test for a minus sign prevents "-,123".
            if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-')
                grouped += ',';
            grouped += digits[i];
        }
        first = grouped + " items indexed on this computer.";
    }
    return VStack(Alignment::leading, 4,
                  {
                      Text(first).testId("search.hint"),
                      Text("Narrow it with ext:pdf, kind:folder, kind:image or in:projects. Return opens, " +
                           DesktopWords::commandKey("Return") + " shows it in " + DesktopWords::fileManager() + ".")
                          .foregroundStyle(Style::tertiary),
                  })
        .font(Font::callout())
        .foregroundStyle(Style::secondary)
        .lineLimit(std::nullopt)
        .fixedSize(false, true)
        .paddingHorizontal(4);
}

// Builds one result line: icon, name over detail, and a size if the settings ask for it. The index
// is what a click reports, so it must be the row's place in the same result order that the click
// handler computes.
View SearchPopup::row(const SearchResult& result, int index, bool selected) const {
    View icon = EmptyView();
    if (result.kind == SearchResult::Kind::web) {
        icon = Symbol("globe").symbolSize(18).foregroundStyle(Color::blue).frame(26, 26);
    } else {
        // Without an icon lookup the row falls back to the plain document symbol. An icon that has
        // neither an image nor a symbol name gets that same symbol further down.
        const FileIcon file = model.iconOf ? model.iconOf(result.id) : FileIcon{std::nullopt, "doc"};
        if (file.image)
            icon = Image(std::make_shared<EncodedImage>(EncodedImage{file.image->bytes})).resizable().frame(26, 26);
        else
            icon =
                Symbol(file.symbol.empty() ? "doc" : file.symbol)
                    .symbolSize(18, Weight::light)
                    .foregroundStyle(file.symbol == "folder" ? Paint(Color(0.35, 0.62, 0.95)) : Paint(Style::secondary))
                    .frame(26, 26);
    }
    std::vector<View> parts = {
        icon,
        VStack(Alignment::leading, 1,
               {
                   Text(result.name).font(Font::system(13, Weight::medium)).lineLimit(1),
                   Text(result.detail)
                       .font(Font::caption())
                       .foregroundStyle(Style::secondary)
                       .lineLimit(1)
                       .truncationMode(Truncation::head),
               })
            .layoutPriority(1),
        Spacer(8),
    };
    // A row without a size makes no size request either, so switching sizes off for a kind also
    // stops this view from asking for them.
    if (showsSize(result.kind, model.settings)) {
        // The values needed later are copied, since the closure below runs when the text appears,
        // after this call has returned and the result reference may no longer be valid.
        const std::string path = result.id;
        const bool isDirectory = result.isDirectory;
        auto request = actions.requestSize;
        // Reading a size and asking for one are separate. The text shows what is known now, an
        // ellipsis if nothing is, and its appearance sends the request that can fill it in for a
        // later build.
        parts.push_back(Text(sizeText(model.sizeOf ? model.sizeOf(path) : std::nullopt))
                            .font(Font::caption().monospacedDigits())
                            .foregroundStyle(Style::secondary)
                            .lineLimit(1)
                            .fixedSize()
                            .onAppear([request, path, isDirectory] {
                                if (request)
                                    request(path, isDirectory);
                            })
                            .testId("search.size." + path));
    }
    auto click = actions.click;
    return HStack(Alignment::center, 10, std::move(parts))
        .paddingHorizontal(8)
        .paddingVertical(5)
        .background(RoundedRectangle(8, CornerStyle::continuous)
                        .fill(selected ? Paint(Style::accent).opacity(0.28) : Paint(Color::clear)))
        .onTap([click, index] {
            if (click)
                click(index);
        })
        .help(result.kind == SearchResult::Kind::web ? result.url : result.id)
        .id(result.id)
        .testId(selected ? "search.row.selected" : "search.row." + std::to_string(index));
}

// Stacks the rows in result order and marks the highlighted one by index. A highlight of -1, or
// one past the end, marks no row.
View SearchPopup::list() const {
    std::vector<View> rows;
    for (std::size_t i = 0; i < model.results.size(); ++i)
        rows.push_back(row(model.results[i], int(i), int(i) == model.highlighted));
    View scroll = ScrollView(Axis::vertical, VStack(Alignment::center, 2, std::move(rows))).testId("search.results");
    // The list follows the highlight only after a key has moved it; otherwise a redraw would pull
    // back a list scrolled by hand. The bounds tests come first because the highlight is used as
    // an index. The target is the result's id, which row sets on its view.
    if (model.selectionMoved && model.highlighted >= 0 && std::size_t(model.highlighted) < model.results.size())
        scroll =
            scroll.scrollPosition(ScrollPosition::to(model.results[std::size_t(model.highlighted)].id,
                                                     model.moveDirection < 0 ? Alignment::top : Alignment::bottom));
    return withSoftEdges("search.popup.fades", scroll);
}

View SearchPopup::body() const {
    // A query of nothing but blanks counts as empty and shows the hint. Otherwise a non-empty list
    // wins even while the index is still crawling, so early matches are not held back by the
    // indexing message.
    const std::string trimmed = SearchResults::trimmed(model.query);
    View below = EmptyView();
    if (trimmed.empty())
        below = hint();
    else if (!model.results.empty())
        below = list();
    else
        below = Text(model.phase == FileIndex::Phase::crawling ? "Still indexing this computer\u2026"
                                                               : "Nothing matches \u201c" + model.query + "\u201d.")
                    .font(Font::callout())
                    .foregroundStyle(Style::secondary)
                    .paddingHorizontal(4)
                    .testId("search.nothing");
    // Desktop, Documents and Downloads are always searched here: there is no
    // Full Disk Access to ask for.
    return VStack(Alignment::leading, 10, {field(), below});
}

namespace SearchOptionRules {

std::string title(SearchKind kind) {
    switch (kind) {
    case SearchKind::web: return "The Web";
    case SearchKind::apps: return "Applications";
    case SearchKind::folders: return "Folders";
    case SearchKind::files: return "Files";
    }
    // Only a value outside the enumeration gets here, and it has an empty title; symbol below ends
    // the same way.
    return {};
}

std::string symbol(SearchKind kind) {
    switch (kind) {
    case SearchKind::web: return "globe";
    case SearchKind::apps: return "square.grid.2x2";
    case SearchKind::folders: return "folder";
    case SearchKind::files: return "doc";
    }
    return {};
}

// Returns the order text after the rows at offsets have moved to destination, which counts places
// in the list before the move. With rows A, B, C, D, offsets {0} and destination 3, A is taken
// out, B and C lie ahead of the destination, and the result is B, C, A, D.
std::string moved(const std::string& orderText, const std::set<std::size_t>& offsets, std::size_t destination) {
    const std::vector<SearchKind> order = SearchSettings::order(orderText);
    std::vector<SearchKind> moving, staying;
    std::size_t before = 0; // staying rows ahead of the destination
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Both groups keep their old relative order, so several moved rows land together as a
        // block. Offsets past the end are never looked up and so have no effect.
        if (offsets.count(i)) {
            moving.push_back(order[i]);
        } else {
            staying.push_back(order[i]);
            if (i < destination)
                ++before;
        }
    }
    // The insertion place is counted among the staying rows, since destination itself would be too
    // far along once earlier rows are taken out. A destination past the end puts the block last.
    staying.insert(staying.begin() + std::ptrdiff_t(std::min(before, staying.size())), moving.begin(), moving.end());
    std::string text;
    // Writes the raw values separated by commas, the form that SearchSettings::order takes at the
    // top of this function.
    for (SearchKind kind : staying)
        text += (text.empty() ? "" : ",") + SearchKinds::rawValue(kind);
    return text;
}

} // namespace SearchOptionRules

// Asks before web search is turned on. It only reports the answer: writing the setting and closing
// the note are left to the callbacks it is given. Escape and Return answer it from the keyboard.
View SearchWebNote::body() const {
    auto on = turnOn;
    auto off = cancel;
    return VStack(Alignment::leading, 10,
                  {
                      HStack(Alignment::center, 8,
                             {
                                 Symbol("globe").font(Font::system(15, Weight::medium)).foregroundStyle(Color::blue),
                                 Text("Search the Web").font(Font::system(13, Weight::semibold)),
                             }),
                      Text("Choosing the web result opens your browser with what you typed.")
                          .font(Font::system(12))
                          .foregroundStyle(Style::secondary)
                          .lineLimit(std::nullopt)
                          .fixedSize(false, true),
                      HStack(Alignment::center, 8,
                             {
                                 Spacer(),
                                 // The bordered box stays light on dark surfaces: its title goes dark with it.
                                 Button("Not Now",
                                        [off] {
                                            if (off)
                                                off();
                                        })
                                     .colorScheme(ColorScheme::light)
                                     .keyboardShortcut({"escape", KeyModifier::none})
                                     .testId("search.webNote.notNow"),
                                 Button(
                                     "Turn On",
                                     [on] {
                                         if (on)
                                             on();
                                     },
                                     ButtonStyle::borderedProminent)
                                     .keyboardShortcut({"return", KeyModifier::none})
                                     .testId("search.webNote.turnOn"),
                             })
                          .font(Font::system(11)),
                  })
        .padding(14)
        .frameWidth(250)
        .testId("search.webNote");
}

// Builds one kind's row: drag handle, symbol, title and switch. setAskingWeb is used for the web
// row alone, so callers may pass an empty function for the other kinds.
View SearchWidgetOptions::kindRow(SearchKind kind, std::function<void(bool)> setAskingWeb) const {
    const SearchSettings& s = model.settings;
    bool on = false;
    // Points at the setting's own declaration, which outlives this call, so the switch's closure
    // can keep the pointer. Each case of the switch sets it, and the closure dereferences it
    // without a test.
    const Setting<bool>* key = nullptr;
    switch (kind) {
    case SearchKind::web:
        on = s.web;
        key = &WidgetSettings::searchWeb;
        break;
    case SearchKind::apps:
        on = s.apps;
        key = &WidgetSettings::searchApps;
        break;
    case SearchKind::folders:
        on = s.folders;
        key = &WidgetSettings::searchFolders;
        break;
    case SearchKind::files:
        on = s.files;
        key = &WidgetSettings::searchFiles;
        break;
    }
    const SearchOptionsActions a = actions;
    std::function<void(bool)> change = [a, key](bool value) { setFlag(a, *key, value); };
    if (kind == SearchKind::web)
        // Turning the web row on waits for the confirmation; turning it off does not.
        change = [a, on, setAskingWeb](bool value) {
            // Only the step from off to on is held back. The setting stays off and the note is
            // opened; its "Turn On" button does the writing. Any other change falls through and is
            // written at once.
            if (value && !on) {
                if (setAskingWeb)
                    setAskingWeb(true);
                return;
            }
            setFlag(a, WidgetSettings::searchWeb, value);
        };
    View handle = Symbol("list.bullet")
                      .font(Font::system(11, Weight::medium))
                      .foregroundStyle(Paint(Style::tertiary))
                      .frame(14, 14)
                      .cursor(Cursor::openHand)
                      .help("Drag to reorder")
                      .testId("options.search.handle." + SearchKinds::rawValue(kind))
                      .onDragGesture(
                          [a, kind](const DragGestureValue& drag) {
                              // Passes on how far the pointer has moved vertically since the drag
                              // began, not its position. The host adds the row's own place to it.
                              // The flag for the last event tells the host to drop the row.
                              if (a.drag)
                                  a.drag(kind, drag.translation().y, drag.phase == DragGestureValue::Phase::ended);
                          },
                          3);
    // The fixed height matters beyond looks: registerSearchWidget works out where rows lie from
    // rowHeight and rowSpacing, not by measuring them, so a different height here would put drags
    // on the wrong row.
    return HStack(Alignment::center, 8,
                  {
                      handle,
                      Symbol(SearchOptionRules::symbol(kind)).foregroundStyle(Style::secondary).frameWidth(18),
                      Text(SearchOptionRules::title(kind)),
                      Spacer(),
                      Toggle("", on, change).fixedSize().testId("options.search." + SearchKinds::rawValue(kind)),
                  })
        .frameHeight(rowHeight)
        .id(SearchKinds::rawValue(kind));
}

namespace {

// The confirmation under the web row: turning on writes the setting, either answer closes it.
View webNote(const SearchOptionsActions& a, const State<bool>& asking) {
    return SearchWebNote{[a, asking] {
                             // The setting is written before the note closes. "Not Now" only
                             // lowers the flag, so web search stays as it was.
                             setFlag(a, WidgetSettings::searchWeb, true);
                             asking.set(false);
                         },
                         [asking] { asking.set(false); }}
        .body()
        .background(RoundedRectangle(10, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.06)));
}

View engineRow(const SearchOptionsActions& a, const SearchSettings& settings) {
    std::vector<std::string> titles;
    // Titles are added in the order of allCases, so a menu index is also an index into that array,
    // in both directions. If the stored engine matches none, the first is shown as selected.
    int selected = 0;
    for (std::size_t i = 0; i < std::size(SearchEngines::allCases); ++i) {
        titles.push_back(SearchEngines::title(SearchEngines::allCases[i]));
        if (SearchEngines::allCases[i] == settings.engine)
            selected = int(i);
    }
    return formRow("Search Engine", menuChoice(titles, selected,
                                               [a](int index) {
                                                   if (a.setEngine)
                                                       a.setEngine(SearchEngines::allCases[std::size_t(index)]);
                                               })
                                        .frameWidth(160)
                                        .testId("options.search.engine"));
}

FormSection sizesSection(const SearchOptionsActions& a, const SearchSettings& settings) {
    FormSection sizes{"Show Sizes"};
    sizes.testId = "options.search.sizes";
    // Takes the address of the setting that the reference names, not of the parameter, so the
    // pointer stays good after this helper returns. These three switches are the ones
    // SearchPopup::showsSize consults.
    auto sizeToggle = [a](const char* title, const Setting<bool>& setting, bool on) {
        return Toggle(title, on, [a, declared = &setting](bool value) { setFlag(a, *declared, value); });
    };
    sizes.rows.push_back(sizeToggle("Files", WidgetSettings::searchFileSizes, settings.fileSizes));
    sizes.rows.push_back(sizeToggle("Folders", WidgetSettings::searchFolderSizes, settings.folderSizes));
    sizes.rows.push_back(sizeToggle("Applications", WidgetSettings::searchAppSizes, settings.appSizes));
    sizes.footer =
        "A folder's size counts everything inside it, subfolders too, worked out as it's shown; a very large one "
        "shows \u201c\u2265\u201d what was counted in a second.";
    return sizes;
}

// How many results show, and what the file index is doing.
FormSection resultsSection(const SearchOptionsActions& a, const SearchOptionsModel& model) {
    FormSection results{"Results & Index"};
    results.testId = "options.search.results";
    // Static, so the menu's closure can read the array after this function has returned, without
    // capturing it.
    static const int limits[] = {10, 20, 40};
    std::vector<std::string> limitTitles;
    // Stays at -1 when the stored limit is not one of those offered. A stored 25, for example, is
    // not passed off as one of the choices.
    int limitSelection = -1;
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        limitTitles.push_back("Up to " + std::to_string(limits[i]));
        if (limits[i] == model.settings.resultLimit)
            limitSelection = int(i);
    }
    results.rows.push_back(formRow("Results Shown", menuChoice(limitTitles, limitSelection,
                                                               [a](int index) {
                                                                   if (a.setLimit)
                                                                       a.setLimit(limits[std::size_t(index)]);
                                                               })
                                                        .frameWidth(120)
                                                        .testId("options.search.limit")));
    // The fallback for a phase that is neither crawling nor ready, which means no index is running
    // or built.
    std::string status = "Off";
    if (model.phase == FileIndex::Phase::crawling)
        status = "Indexing\u2026";
    else if (model.phase == FileIndex::Phase::ready)
        status = std::to_string(model.indexedCount) + " items";
    results.rows.push_back(
        formRow("File Index", Text(status).foregroundStyle(Style::secondary).testId("options.search.index")));
    return results;
}

} // namespace

// Assembles the three sections of the options. The kind rows follow the stored order, and the
// engine menu comes after all of them, wherever the web row stands, so it does not take a place in
// the order being dragged.
std::vector<FormSection> SearchWidgetOptions::body() const {
    const SearchOptionsActions a = actions;
    FormSection kinds{"Search For"};
    kinds.testId = "options.search.kinds";
    for (SearchKind kind : SearchSettings::order(model.settings.orderText)) {
        if (kind != SearchKind::web) {
            kinds.rows.push_back(kindRow(kind, {}));
            continue;
        }
        // The confirmation shows under the switch it answers, in place of a popover.
        const bool initiallyAsking = model.askingWeb;
        kinds.rows.push_back(Stateful("options.search.askingWeb", initiallyAsking, [this, a](State<bool> asking) {
            // The web switch raises the flag through this setter and the note lowers it, so the
            // question is kept apart from the stored setting and leaves no trace in it when
            // declined.
            std::vector<View> parts = {kindRow(SearchKind::web, asking.setter())};
            if (asking.value())
                parts.push_back(webNote(a, asking));
            return VStack(Alignment::leading, 6, std::move(parts));
        }));
    }
    // Depends on the stored setting, not on the question, so the engine menu does not appear while
    // the confirmation is still waiting for an answer.
    if (model.settings.web)
        kinds.rows.push_back(engineRow(a, model.settings));
    kinds.footer =
        "Results are listed in this order: drag a row to change it. The Web adds \u201cSearch the Web for\u2026\u201d, "
        "opening your search engine in your browser. Return opens the first match on this computer wherever the web "
        "is.";
    return {kinds, sizesSection(a, model.settings), resultsSection(a, model)};
}

namespace {

// Everything the popup remembers between builds. It is replaced as a whole: a handler copies the
// value, changes the copy and sets it back. moved records that a key moved the selection since the
// query last changed, and direction keeps the last step, whose sign picks the edge to scroll to.
struct PopupState {
    SearchQueryState query;
    bool focused = true;
    bool moved = false;
    int direction = 1;
};

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // getenv gives null for a missing variable, and a std::string must not be built from null, so
    // the folder is then empty.
    return home ? home : "";
}

// The one place where the listed results are made. Drawing, stepping, submitting and clicking all
// come through here, so that an index from one of them means the same row in another as long as
// query, settings and apps are unchanged.
std::vector<SearchResult> currentResults(const SearchQueryState& query, const SearchSettings& settings,
                                         const AppLibrary& library) {
    const auto apps = SearchResults::matchingApps(library.apps.get(), query.query(), settings.apps);
    return SearchResults::build(apps, query.files(), query.query(), settings, homeFolder());
}

// Opens a result or, when revealing, its folder, and then asks for the popup to close. A web
// result has no folder, so it opens its address even when revealing was asked for.
void openResult(const SearchResult& result, bool revealing) {
    if (revealing && result.kind != SearchResult::Kind::web) {
        // The simulated system has no file viewer to select in: show the folder that holds it.
        const auto slash = result.id.find_last_of('/');
        // Cuts the path before its last slash: "/home/notes.txt" opens "/home". For "/notes.txt"
        // the slash is at 0 and the cut would be empty, so the root is opened by name. A path
        // without a slash opens nothing.
        if (slash != std::string::npos)
            Workspace::shared().open(slash == 0 ? std::string("/") : result.id.substr(0, slash));
    } else {
        Workspace::shared().open(result.kind == SearchResult::Kind::web ? result.url : result.id);
    }
    NotificationCenter::shared().post(WidgetPopupController::closeRequest);
}

// The popup on screen, so that each showing of a widget popup can hand its field the keyboard again.
std::optional<State<PopupState>>& shownPopup() {
    // Empty until the popup is first built, which popupShown tests for. The state handle stays
    // here after the popup closes, ready for the next showing.
    static std::optional<State<PopupState>> popup;
    return popup;
}

void popupShown(const Notification& notification) {
    // Closing posts the same name without naming a widget: only a showing counts.
    if (notification.userInfo.empty() || !shownPopup())
        return;
    // Focus is taken away first and given back in a later main queue task. If it was already true,
    // setting true again would be no change, and the field would have nothing to react to.
    State<PopupState> state = *shownPopup();
    PopupState unfocused = state.value();
    unfocused.focused = false;
    state.set(unfocused);
    MainQueue::shared().post([state] {
        // The state is read again here, not captured as a value, so a query typed between the two
        // steps is not overwritten.
        PopupState focused = state.value();
        focused.focused = true;
        state.set(focused);
    });
}

// What the popup shows: the query's results and selection, the index's progress and the settings.
SearchPopupModel popupModel(const State<PopupState>& state, const SearchSettings& settings, SearchSources sources) {
    FileIndex& index = sources.index;
    SearchPopupModel model;
    model.query = state->query.query();
    model.results = currentResults(state->query, settings, sources.apps);
    // The stored selection is turned into an index for the results just built, since the list may
    // have changed under it. submit and click go through the same call.
    model.highlighted = SearchResults::current(state->query.selection, model.results);
    model.selectionMoved = state->moved;
    model.moveDirection = state->direction;
    model.phase = index.status().phase.get();
    model.indexedCount = index.status().count.get();
    model.settings = settings;
    model.focused = state->focused;
    // The size store is captured by reference, so it has to outlive the popup. The lookup only
    // reads; measuring is started through requestSize.
    model.sizeOf = [&sizes = sources.sizes](const std::string& path) { return sizes.size(path); };
    model.iconOf = [](const std::string& path) { return Workspace::shared().icon(path); };
    return model;
}

// A new query asks the index; its answer is kept only while it answers the query still typed.
std::function<void(const std::string&)> queryChanger(State<PopupState> state, const SearchSettings& settings,
                                                     FileIndex& index) {
    return [state, settings, &index](const std::string& text) {
        PopupState next = state.value();
        // change returns the text to search for, and that text later identifies the answer.
        // Clearing moved stops the list from scrolling to a highlight left over from the previous
        // query.
        const std::string searched = next.query.change(text);
        next.moved = false;
        // The new query is stored before the index is asked, so that even an answer delivered at
        // once finds the query it belongs to.
        state.set(next);
        index.search(searched, SearchSettings::indexLimit(settings.resultLimit),
                     [state, searched](std::vector<FileIndexHit> hits) {
                         // Takes the state as it is when the answer arrives, which may be several
                         // keystrokes later. If "re" is answered after "rep" was typed, answer
                         // refuses it, nothing is set, and the newer query and selection stay.
                         PopupState answered = state.value();
                         if (answered.query.answer(searched, std::move(hits)))
                             state.set(answered);
                     });
    };
}

// Builds the popup's callbacks. They hold a copy of the settings but a reference to the app
// library, so the settings are those of the build that made them while the apps are read afresh at
// each call.
SearchPopupActions popupActions(State<PopupState> state, const SearchSettings& settings, SearchSources sources) {
    AppLibrary& library = sources.apps;
    SearchPopupActions actions;
    actions.setQuery = queryChanger(state, settings, sources.index);
    actions.move = [state, settings, &library](int step) {
        PopupState next = state.value();
        const auto results = currentResults(next.query, settings, library);
        // With nothing listed there is no row to step to, so the selection, the direction and the
        // scroll flag stay as they were.
        if (!results.empty()) {
            next.query.selection = SearchResults::step(next.query.selection, step, results);
            next.moved = true;
            next.direction = step;
            state.set(next);
        }
        return true; // the key is used even with nothing listed
    };
    actions.submit = [state, settings, &library] {
        const auto results = currentResults(state->query, settings, library);
        // Guards the indexing below: an empty list has no current row to open.
        if (results.empty())
            return;
        // Control is the command key here (the Qt layer maps it so).
        const bool revealing = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
        openResult(results[std::size_t(SearchResults::current(state->query.selection, results))], revealing);
    };
    actions.click = [state, settings, &library](int row) {
        PopupState next = state.value();
        // The clicked row becomes the selection before it is opened, so the highlight agrees with
        // what was clicked. Unlike submit, a click does not look at the modifier keys and so does
        // not reveal.
        next.query.selection = row;
        state.set(next);
        const auto results = currentResults(next.query, settings, library);
        if (results.empty())
            return;
        openResult(results[std::size_t(SearchResults::current(row, results))], false);
    };
    actions.requestSize = [&sizes = sources.sizes](const std::string& path, bool isFolder) {
        sizes.request(path, isFolder);
    };
    // Records focus changes that start in the field, so the next model agrees with the keyboard
    // and does not push an old value back.
    actions.setFocused = [state](bool focused) {
        PopupState next = state.value();
        next.focused = focused;
        state.set(next);
    };
    return actions;
}

View searchPopup(SearchSources sources) {
    return Stateful("search.popup", PopupState{}, [sources](State<PopupState> state) {
        // Runs at each build, so popupShown works with the state of the popup that was built last.
        shownPopup() = state;
        // Settings are read at each build, so the model and the callbacks made here share the same
        // values.
        const SearchSettings settings = SearchSettings::read(*UserDefaults::standard());
        SearchPopupModel model = popupModel(state, settings, sources);
        SearchPopupActions actions = popupActions(state, settings, sources);
        return SearchPopup{model, actions}.body().onAppear([&index = sources.index] {
            // The index is started when the popup appears, and only from the off phase, so opening
            // the popup again during or after a crawl does not start another.
            if (index.status().phase.get() == FileIndex::Phase::off)
                index.start();
        });
    });
}

// The options' drag-to-reorder model; it outlives the rows that drive it.
SettingsReorder<SearchKind>& optionsReorder() {
    static SettingsReorder<SearchKind> reorder;
    return reorder;
}

} // namespace

void registerSearchWidget(SearchSources sources) {
    // The subscription is static so that it lasts after this function returns. Static
    // initialization runs once, so a second call would not add a second observer.
    static Subscription shownObserver =
        NotificationCenter::shared().observe(WidgetPopupController::widgetPopupShown, popupShown);
    WidgetRegistry::shared().registerCard(DockWidgetKind::search,
                                          [](const WidgetCardContext& card) { return SearchWidget{card.size}.body(); });
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::search,
                                                 [sources](const WidgetPopupContext&) { return searchPopup(sources); });
    KindOptions::shared().registerOptions(
        KindOptions::Choice::search, KindOptions::Part::specific,
        [&index = sources.index](const KindOptions::Context& context) {
            // Options can be shown for a given store; without one they use the standard store. The
            // callbacks below capture the same one, so they write where the values were read.
            auto defaults = context.defaults ? context.defaults : UserDefaults::standard();
            SearchOptionsModel model;
            model.settings = SearchSettings::read(*defaults);
            model.phase = index.status().phase.get();
            model.indexedCount = index.status().count.get();

            SettingsReorder<SearchKind>& reorder = optionsReorder();
            // The shared reorder model is reset from the stored order whenever the options are
            // built, so its rows match the ones being drawn.
            reorder.order = SearchSettings::order(model.settings.orderText);
            reorder.onMove = [defaults](const std::set<std::size_t>& offsets, std::size_t destination) {
                // The order is read from the store at the time of the move, not captured, so a
                // second move starts from the result of the first. A store with no order yet
                // starts from the default.
                const std::string text =
                    WidgetSettings::searchOrder.string(*defaults).value_or(SearchKinds::defaultOrder);
                WidgetSettings::searchOrder.set(*defaults, SearchOptionRules::moved(text, offsets, destination));
            };
            const double pitch = SearchWidgetOptions::rowHeight + SearchWidgetOptions::rowSpacing;
            // Tells the model where each row lies, one pitch apart from zero. If rows were 30 high
            // with 10 between, the pitch would be 40 and the third row would cover 80 to 110.
            for (std::size_t i = 0; i < reorder.order.size(); ++i)
                reorder.record(reorder.order[i], Rect(0, pitch * double(i), 1, SearchWidgetOptions::rowHeight));

            SearchOptionsActions actions;
            actions.setBool = [defaults](const char* key, bool on) { defaults->set(key, on); };
            actions.setEngine = [defaults](SearchEngine engine) {
                WidgetSettings::searchEngine.set(*defaults, SearchEngines::rawValue(engine));
            };
            actions.setLimit = [defaults](int limit) {
                WidgetSettings::searchResultLimit.set(*defaults, std::int64_t(limit));
            };
            actions.move = reorder.onMove;
            actions.drag = [pitch](SearchKind kind, double dy, bool ended) {
                SettingsReorder<SearchKind>& r = optionsReorder();
                // The end of the gesture only drops the row. Its last offset is not used, because
                // the moves before it have already placed the row.
                if (ended) {
                    r.drop();
                    return;
                }
                const auto at = std::find(r.order.begin(), r.order.end(), kind);
                const double top = pitch * double(at - r.order.begin());
                // Gives the position of the row's middle, moved by the drag. With rows 30 high and
                // a pitch of 40, the second row pulled down by 45 is at 40 + 15 + 45 = 100, which
                // lies inside the third row.
                r.drag(kind, top + SearchWidgetOptions::rowHeight / 2 + dy);
            };
            return SearchWidgetOptions{model, actions}.body();
        });
}

} // namespace harbex
