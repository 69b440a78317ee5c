/*
 * Draws the quick note as a dock tile and as an editing popup, and registers both with the widget
 * framework. The tile picks its layout from its proportions and scales fonts and gaps with its
 * width or height, so one set of numbers serves different sizes. Both views work on values read
 * from the settings when they are built. Typing in the popup goes out through a closure to the
 * settings, and the observed setting brings the new text back with the next build.
 */
#include "Widgets/Notes/Views/NotesViews.h"

#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Services.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/StoreObservation.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Notes/QuickNote.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

const Paint dimmed = Paint(Style::primary).opacity(0.82);
const std::string placeholderTitle = "Quick Note";

// Joins the half-open range with line feeds; an empty range gives an empty string. Callers that
// pass begin() + 1 must know that the list has a first line.
std::string joined(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last) {
    std::string text;
    for (auto line = first; line != last; ++line)
        text += (line == first ? "" : "\n") + *line;
    return text;
}

View noteSymbol(double points) { return Symbol("note.text").font(Font::system(points)).foregroundStyle(Color::yellow); }

// The editor without a box of its own: the popup draws the tinted backing.
View plainTextEditor(std::string text, std::function<void(const std::string&)> onChange) {
    // The border is a property deep inside the editor's node. Node and control properties are each
    // copied before the change, so whatever else shares the originals keeps its border.
    View editor = TextEditor(std::move(text), std::move(onChange));
    auto node = std::make_shared<Node>(editor.node());
    auto control = std::make_shared<ControlProps>(*node->control);
    control->bordered = false;
    node->control = std::move(control);
    return View(std::move(node));
}

} // namespace

// How elongated the tile is, whichever way it lies: 156 by 52 and 52 by 156 both give 3. A shorter
// side of 1 or less isn't divided by, which keeps a tile without height, as before its first
// layout, from dividing by zero.
double NotesWidget::ratio(Size size) {
    double shorter = std::min(size.width, size.height), longer = std::max(size.width, size.height);
    return shorter <= 1 ? longer : longer / shorter;
}

// Upright tiles have to be clearly upright to get the tall layout: 60 by 80 isn't above 90 and
// goes to wide(), where its ratio of 1.33 leaves just the symbol.
View NotesWidget::body() const { return size.height > 1.5 * size.width ? tall() : wide(); }

// Everything is a fraction of the width, the side that limits an upright tile. At a width of 50
// the text is 7.5 points and the symbol 17.
View NotesWidget::tall() const {
    const double w = size.width;
    const bool slender = ratio(size) >= 3;
    auto lines = QuickNote::tallLines(note);
    View text = EmptyView();
    if (lines.empty()) {
        text = Text(placeholderTitle).font(Font::system(0.15 * w, Weight::semibold)).foregroundStyle(Style::secondary);
    } else {
        // Five lines at 50 by 100, ratio 2, show the first three; at 50 by 150, ratio 3, all five
        // fit under the limit of eight. The min also keeps the end of the range inside the list.
        std::size_t shown = std::min(lines.size(), std::size_t(slender ? 8 : 3));
        text = Text(joined(lines.begin(), lines.begin() + long(shown)))
                   .font(Font::system(0.15 * w))
                   .foregroundStyle(Style::primary);
    }
    // These limits count displayed rows, not lines of the note, and exceed the numbers above:
    // eight lines may take ten rows and three may take four, which leaves room for a long line to
    // wrap.
    text = text.multilineTextAlignment(TextAlignment::center).lineLimit(slender ? 10 : 4).minimumScaleFactor(0.8);
    return VStack(Alignment::center, 0.08 * w, {noteSymbol(0.34 * w), text, Spacer(0)})
        .padding(EdgeInsets{0.14 * w, 0.08 * w, 0.14 * w, 0.08 * w});
}

View NotesWidget::wide() const {
    const double h = size.height;
    const double r = ratio(size);
    // Close to square there is no room for text beside the symbol, so the note isn't even split.
    if (r < 1.5)
        return noteSymbol(0.3 * h);
    // The layouts below are written for a height of 52, where `u` is 1 and the heading is 10
    // points; at 104 each measure doubles.
    const double u = h / 52;
    auto lines = QuickNote::wideLines(note);
    // At a height of 52, a width of 104 gives ratio 2 and the medium layout, and 156 gives 3 and
    // the large one.
    return r < 3 ? medium(lines, u) : large(lines, u);
}

View NotesWidget::medium(const std::vector<std::string>& lines, double u) const {
    // The first line serves as heading and the rest as body. Testing for an empty list first is
    // what makes front() and begin() + 1 valid; a note of one line gives an empty body, not the
    // hint.
    std::string heading = lines.empty() ? placeholderTitle : lines.front();
    std::string body =
        lines.empty() ? "Click to write. It's saved as you type." : joined(lines.begin() + 1, lines.end());
    return HStack(Alignment::top, 5 * u,
                  {
                      noteSymbol(13 * u).padding(Edge::top, u),
                      VStack(Alignment::leading, 1.5 * u,
                             {
                                 Text(heading)
                                     .font(Font::system(10 * u, Weight::semibold))
                                     .lineLimit(1)
                                     .truncationMode(Truncation::tail),
                                 Text(body)
                                     .font(Font::system(8.5 * u, Weight::medium))
                                     .foregroundStyle(dimmed)
                                     .lineLimit(2)
                                     .truncationMode(Truncation::tail)
                                     .minimumScaleFactor(1)
                                     .fixedSize(false, true),
                             })
                          .maxWidth(Alignment::leading),
                  })
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::center});
}

View NotesWidget::large(const std::vector<std::string>& lines, double u) const {
    std::vector<std::string> bullets;
    for (std::size_t i = 1; i < lines.size() && bullets.size() < 4; ++i)
        bullets.push_back(lines[i]);
    // Takes up to two bullets starting at `from`. With three bullets column(0) holds two and
    // column(2) one. With one bullet the end for column(2) is min(4, 1) = 1, so its loop doesn't
    // run and the column has no rows, yet it still asks for its share of the width.
    auto column = [&](std::size_t from) {
        std::vector<View> rows;
        for (std::size_t i = from; i < std::min(from + 2, bullets.size()); ++i) {
            rows.push_back(
                HStack(Alignment::firstTextBaseline, 2.5 * u,
                       {
                           Circle().fill(Paint(Color::yellow).opacity(0.8)).frame(2.5 * u, 2.5 * u),
                           Text(bullets[i]).lineLimit(1).truncationMode(Truncation::tail).minimumScaleFactor(1),
                       }));
        }
        return VStack(Alignment::leading, 1.5 * u, std::move(rows))
            .font(Font::system(8.5 * u, Weight::medium))
            .frame(Frame{.maxWidth = infinity, .alignment = Alignment::topLeading});
    };
    // The whole list goes in, not just the bullets, so a note of ten lines says "10 lines"
    // although five are on the tile.
    std::vector<std::string> detail = {details(lines)};
    // The heading has the higher layout priority, so when the row gets narrow it is given its
    // width ahead of the details.
    View header = HStack(Alignment::center, 4 * u,
                         {
                             noteSymbol(11 * u),
                             Text(lines.empty() ? placeholderTitle : lines.front())
                                 .font(Font::system(10 * u, Weight::semibold))
                                 .lineLimit(1)
                                 .truncationMode(Truncation::tail)
                                 .layoutPriority(1),
                             Spacer(4 * u),
                             AIFittingText{detail, Font::system(8 * u, Weight::medium)}.body().foregroundStyle(dimmed),
                         });
    // The hint depends on the trimmed lines, so a note of nothing but blanks shows it too. A note
    // of one line gets two columns without rows instead.
    View below = lines.empty() ? Text("Click to write. It's saved as you type, and its first lines show here.")
                                     .font(Font::system(8.5 * u, Weight::medium))
                                     .foregroundStyle(dimmed)
                                     .lineLimit(2)
                                     .minimumScaleFactor(1)
                                     .fixedSize(false, true)
                               : HStack(Alignment::top, 8 * u, {column(0), column(2)});
    return VStack(Alignment::leading, 3 * u, {header, below})
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

// Both times are fixed when the widget is built, so the age shown is that of the build and doesn't
// advance until the next one.
std::string NotesWidget::details(const std::vector<std::string>& lines) const {
    return QuickNote::details(lines, edited, now);
}

View NotesPopup::body() const {
    // Tests the raw text, not its lines: a note of blanks can be copied, though the wide tile
    // treats it as empty.
    const bool empty = note.empty();
    auto shape = [] { return RoundedRectangle(12, CornerStyle::continuous); };
    return VStack(
        Alignment::leading, 10,
        {
            HStack({
                Spacer(),
                Text(QuickNote::characterCountText(note)).font(Font::caption()).foregroundStyle(Style::secondary),
                Button(Symbol("doc.on.doc"), copy, StillIconButtonStyle())
                    .help("Copy")
                    .disabled(empty)
                    .testId("notes.copy"),
            }),
            plainTextEditor(note, edit)
                .font(Font::system(14))
                .testId("notes.editor")
                .padding(8)
                .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
                .background(shape().fill(Paint(Color::yellow).opacity(0.08))),
            Text("Saved automatically. The first lines show in the dock.")
                .font(Font::caption())
                .foregroundStyle(Style::secondary),
        });
}

// Has to run before the dock or the popup asks for the notes content. The closures capture nothing
// and fetch the settings whenever they are called, so no note text is held between builds.
void registerQuickNoteWidget() {
    WidgetRegistry::shared().registerCard(DockWidgetKind::notes, [](const WidgetCardContext& card) {
        auto defaults = UserDefaults::standard();
        // The current time comes from the main queue's clock, the same one that stamps an edit
        // below. Both ends of the age must use one clock for the difference to mean anything.
        return NotesWidget{card.size, QuickNote::note(*defaults), QuickNote::edited(*defaults),
                           MainQueue::shared().now()}
            .body();
    });
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::notes, [](const WidgetPopupContext&) {
        auto defaults = UserDefaults::standard();
        // Each keystroke stores the note; the count and the copy button follow it.
        observeSetting(defaults, WidgetSettings::quickNote);
        std::string note = QuickNote::note(*defaults);
        // The popup gets a copy of the text for its count and its copy button. It can't change
        // that copy: typed text reaches the settings through the first closure.
        return NotesPopup{note,
                          [](const std::string& text) {
                              QuickNote::edit(*UserDefaults::standard(), text, MainQueue::shared().now());
                          },
                          [] {
                              // Read again: the editor may have changed the note since this was built.
                              auto& board = Services::shared().pasteboard();
                              // Clearing comes first so that nothing from an earlier copy stays on
                              // the pasteboard beside the note.
                              board.clearContents();
                              board.setText(QuickNote::note(*UserDefaults::standard()));
                          }}
            .body();
    });
}

} // namespace harbex
