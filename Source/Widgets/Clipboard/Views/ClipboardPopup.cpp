/*
 * Builds the popup's column from the values and callbacks it is given: a count with the clear
 * button, a search field once the list is long, the rows or a hint, and a closing note. shown
 * filters the history by the query, and each clip that passes becomes a ClipRow whose actions wrap
 * the popup's callbacks. The query and the hovered clip belong to the caller: typing and pointer
 * moves go out through setQuery and setHovered, and come back as plain values the next time the
 * popup is built.
 */
#include "Widgets/Clipboard/Views/ClipboardPopup.h"

#include "Foundation/Calendar.h"
#include "UI/State.h"
#include "Widgets/Clipboard/Views/ClipboardWidget.h"
#include "Widgets/Framework/WidgetCardLook.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

std::string lowered(std::string text) {
    // ASCII folding is enough for the words people type here, and keeps byte offsets.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Only the space character splits, and runs of spaces yield no empty words: " Red  fox" gives
// "red" and "fox".
std::vector<std::string> words(const std::string& query) {
    std::vector<std::string> found;
    std::string current;
    for (char c : lowered(query)) {
        if (c == ' ') {
            if (!current.empty())
                found.push_back(std::move(current));
            // Needed after the move as well, which leaves the string in an unspecified state.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        found.push_back(std::move(current));
    return found;
}

// A text clip shows its own words; other kinds show their title.
std::string rowLine(const ClipboardStore::Clip& clip) {
    return clip.kind == ClipboardStore::Clip::Kind::text ? clip.text.value_or("") : clip.title();
}

// A search field with a thin rounded border that reads on light and dark popups alike.
View roundedBorderField(const std::string& prompt, const std::string& text,
                        std::function<void(const std::string&)> onChange) {
    auto shape = [] { return RoundedRectangle(6, CornerStyle::continuous); };
    return BorderlessTextField(prompt, text, std::move(onChange))
        .font(Font::body())
        .paddingHorizontal(4)
        .paddingVertical(4)
        .background(shape().fill(Paint(Style::primary).opacity(0.06)))
        .overlay(shape().strokeBorder(Paint(Style::primary).opacity(0.18), 1));
}

} // namespace

// The pointers refer to elements of `clips`, so they hold only while that vector stays alive and
// unchanged. A query without words lets each clip through.
std::vector<const ClipboardStore::Clip*> ClipboardPopup::shown(const std::vector<ClipboardStore::Clip>& clips,
                                                               const std::string& query) {
    auto wanted = words(query);
    std::vector<const ClipboardStore::Clip*> result;
    for (const auto& clip : clips) {
        if (!wanted.empty()) {
            // The spaces keep the fields apart: since no word holds a space, none can match across
            // a border. Text ending in "ab" before a title starting with "cd" does not answer to
            // "bc".
            auto haystack = lowered(clip.text.value_or("") + " " + clip.title() + " " + clip.source.value_or(""));
            // Words match as substrings in any order, each in whichever field holds it.
            bool all = std::all_of(wanted.begin(), wanted.end(),
                                   [&](const std::string& word) { return haystack.find(word) != std::string::npos; });
            if (!all)
                continue;
        }
        result.push_back(&clip);
    }
    return result;
}

std::string ClipboardPopup::countLabel(std::size_t count) {
    // No clips gives an empty label rather than a zero.
    if (count == 0)
        return {};
    return count == 1 ? "1 clip" : std::to_string(count) + " clips";
}

View ClipRow::body() const {
    std::vector<View> detail;
    if (clip.source)
        detail.push_back(Text(*clip.source));
    detail.push_back(Text(relativeAge(clip.date, now)));
    View trailing = EmptyView();
    // The check mark wins over the remove button, so a row just copied offers no removal until the
    // mark goes, even under the pointer.
    if (copied) {
        trailing = Symbol("checkmark").foregroundStyle(Color::green).help("Copied");
    } else if (hovering) {
        trailing = Button(Symbol("xmark.circle.fill").foregroundStyle(Style::secondary), remove)
                       .help("Remove from the list")
                       .testId("clipboard.remove." + clip.id.uuidString());
    }
    auto shape = [] { return RoundedRectangle(10, CornerStyle::continuous); };
    return HStack(Alignment::center, 10,
                  {
                      ClipThumbnail{clip, 34}.body(),
                      VStack(Alignment::leading, 2,
                             {
                                 Text(rowLine(clip))
                                     .font(Font::system(13))
                                     .lineLimit(2)
                                     .truncationMode(Truncation::tail)
                                     .fixedSize(false, true),
                                 HStack(Alignment::center, 4, std::move(detail))
                                     .font(Font::caption())
                                     .foregroundStyle(Style::secondary)
                                     .lineLimit(1),
                             })
                          .maxWidth(Alignment::leading),
                      trailing,
                  })
        .padding(8)
        .background(shape().fill(Paint(Style::primary).opacity(hovering ? 0.08 : 0.04)))
        .onTap(copy)
        .onHover(hover)
        .help("Copy again")
        .testId("clipboard.row." + clip.id.uuidString());
}

View ClipboardPopup::body() const {
    std::vector<View> column;
    column.push_back(HStack(Alignment::center, 8,
                            {
                                Text(countLabel(clips.size())).font(Font::caption()).foregroundStyle(Style::secondary),
                                Spacer(),
                                Button(Text("Clear All").foregroundStyle(Color::red), clearAll, ButtonStyle::borderless)
                                    .disabled(clips.empty())
                                    .testId("clipboard.clearAll"),
                            }));
    // Counts the whole history, not the matches, so the field stays while a query narrows the
    // list.
    if (clips.size() >= searchFieldThreshold)
        column.push_back(roundedBorderField("Search", query, setQuery).testId("clipboard.search"));
    // Tests the history too: a query without matches gives an empty list, not this hint.
    if (clips.empty()) {
        column.push_back(Text("Copy text, a link, an image or a file, and it appears here.")
                             .font(Font::callout())
                             .foregroundStyle(Style::secondary)
                             .maxWidth(Alignment::leading)
                             .paddingVertical(8));
    } else {
        std::vector<View> rows;
        for (const auto* clip : shown(clips, query)) {
            const auto& item = *clip;
            // The callbacks are copied for the row's closures, which are called after this
            // function has returned and so must not reach back through the popup struct.
            auto copyAction = copy;
            auto removeAction = remove;
            auto hoverAction = setHovered;
            UUID id = item.id;
            // justCopied and hovered are optional; an empty one equals no id. The closures hold
            // their own copy of the clip, so a later change to the history cannot leave them with
            // a dangling reference.
            rows.push_back(ClipRow{item, justCopied == item.id, hovered == item.id, now,
                                   [copyAction, item] {
                                       if (copyAction)
                                           copyAction(item);
                                   },
                                   [removeAction, item] {
                                       if (removeAction)
                                           removeAction(item);
                                   },
                                   [hoverAction, id](bool inside) {
                                       // Leaving the row clears the hovered clip.
                                       if (hoverAction)
                                           hoverAction(inside ? std::optional<UUID>(id) : std::nullopt);
                                   }}
                               .body()
                               .id(item.id.uuidString()));
        }
        View list = ScrollView(Axis::vertical, VStack(Alignment::center, 4, std::move(rows)));
        // The list reports its scroll geometry into this state, and the state's value in turn
        // decides the soft edges.
        column.push_back(
            Stateful("clipboard.popup.fades", SoftScrollOverflow{}, [list](State<SoftScrollOverflow> fades) {
                return softScrollEdges(list.onScrollGeometry([fades](const ScrollGeometry& geometry) {
                    fades.set(SoftScrollOverflow::of(geometry.offset.y, geometry.containerSize.height,
                                                     geometry.contentSize.height));
                }),
                                       Axis::vertical, fades.value());
            }).frame(Frame{.maxHeight = infinity}));
    }
    column.push_back(
        Text("Kept only while Harbex runs. Passwords and codes that password managers copy are never kept.")
            .font(Font::caption())
            .foregroundStyle(Style::secondary)
            .fixedSize(false, true));
    return VStack(Alignment::leading, 10, std::move(column));
}

} // namespace harbex
