/*
 * Draws the shelf in its three places, the dock card, the popup and the options section, and
 * connects them to a `ShelfStore`. The card and the popup are plain values built from the store's
 * current list and flag; they change nothing themselves. What the user does in the popup goes out
 * through `ShelfActions`, which `storeActions` binds to the store, the workspace and the
 * pasteboard, and a changed list comes back with the next build. `registerShelfWidget` hands the
 * builders to the registries, and they keep a reference to the store, so it must outlive them.
 */
#include "Widgets/Shelf/Views/ShelfViews.h"

#include "Foundation/UserDefaults.h"
#include "Platform/DesktopWords.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"
#include "UI/State.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Shelf/ShelfStore.h"
#include "Widgets/Thumbnails/FileThumbnails.h"
#include "Widgets/Thumbnails/Views/FileThumbnailMaker.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace harbex {

using namespace ui;

namespace {

const Paint dimmed = Paint(Style::primary).opacity(0.82);

// A path with no last component, such as "/", is shown whole rather than as an empty label.
std::string fileName(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

// The list's ends fade where there is more to scroll, as the other popups' lists do.
View withSoftEdges(const std::string& identity, View list) {
    // The fades live in state kept around the list: scrolling reports offset, visible height and
    // content height, and the value worked out from them decides which ends are softened.
    return Stateful(identity, SoftScrollOverflow{}, [list](State<SoftScrollOverflow> fades) {
        return softScrollEdges(list.onScrollGeometry([fades](const ScrollGeometry& geometry) {
            fades.set(
                SoftScrollOverflow::of(geometry.offset.y, geometry.containerSize.height, geometry.contentSize.height));
        }),
                               Axis::vertical, fades.value());
    });
}

View thumbnail(const std::string& path, double side) {
    return FileThumbnailView(FileThumbnails::shared().image(path, side), side);
}

// Longer side over shorter, whichever way the card lies: 156 × 52 and 52 × 156 both give 3. A
// shorter side of 1 or less returns the longer side instead, so a card not yet laid out causes no
// division by zero.
double ratioOf(Size size) {
    const double shorter = std::min(size.width, size.height), longer = std::max(size.width, size.height);
    return shorter <= 1 ? longer : longer / shorter;
}

} // namespace

// The same type that the popup's drop zone accepts, with the path as the only item. An entry
// dropped back there goes through `add`, which moves it to the front instead of listing it twice.
DragPayload shelfDragPayload(const std::string& path) { return DragPayload{"public.file-url", {path}}; }

// Cuts a rounded outline into separate dashes, returned as move and line elements in fractions of
// the size, so x and y run from 0 to 1. A size or dash of zero or less gives no elements.
std::vector<PathElement> dashedRoundedRectangle(Size size, double cornerRadius, double dash, double gap) {
    const double w = size.width, h = size.height;
    if (w <= 0 || h <= 0 || dash <= 0)
        return {};
    // A radius past half the shorter side would make opposite corners overlap: 20 on a 60 × 30 box
    // becomes 15.
    const double r = std::clamp(cornerRadius, 0.0, std::min(w, h) / 2);
    // The outline as a polyline (corners in small steps), walked clockwise from the top-left straight.
    std::vector<Point> outline;
    // Nine points per quarter circle, 11.25 degrees apart. Angles grow clockwise because y points
    // down, so -90 is the top of the circle.
    auto corner = [&](double cx, double cy, double fromDegrees) {
        for (int step = 0; step <= 8; ++step) {
            const double a = (fromDegrees + step * 90.0 / 8) * std::numbers::pi / 180;
            outline.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    };
    // The four corners alone are enough: the straight sides arise as the lines between the last
    // point of one and the first of the next. The walk begins at (w - r, 0).
    corner(w - r, r, -90);
    corner(w - r, h - r, 0);
    corner(r, h - r, 90);
    corner(r, r, 180);
    // Returning to the first point adds the top side, the one straight still open after the last
    // corner.
    outline.push_back(outline.front());
    std::vector<PathElement> elements;
    auto unit = [&](Point p) { return Point{p.x / w, p.y / h}; };
    bool drawing = true;
    // Carried from one segment to the next, so the pattern runs on around the corners instead of
    // starting anew at every point. With dash 3 and gap 2.5, a segment of 10 holds dash, gap, dash
    // and 1.5 of a gap, whose last 1 falls in the next segment.
    double left = dash; // of the current dash or gap
    for (std::size_t i = 1; i < outline.size(); ++i) {
        Point a = outline[i - 1];
        const Point b = outline[i];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        // A dash that runs over a point is picked up again from exactly there; the very first dash
        // gets its starting point here too.
        if (drawing)
            elements.push_back({PathElement::Op::move, {unit(a)}});
        while (length > 0) {
            const double take = std::min(left, length);
            const double t = take / length;
            const Point end{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            if (drawing)
                elements.push_back({PathElement::Op::line, {unit(end)}});
            a = end;
            length -= take;
            left -= take;
            // Repeated subtraction can leave a tiny remainder instead of zero; the tolerance ends
            // the dash there rather than drawing a sliver. A gap of zero also passes through here
            // and turns straight back to a dash.
            if (left <= 1e-9) {
                drawing = !drawing;
                left = drawing ? dash : gap;
                // A dash that begins inside a segment needs its own starting point, or its line
                // would be joined to the previous dash across the gap.
                if (drawing)
                    elements.push_back({PathElement::Op::move, {unit(a)}});
            }
        }
    }
    return elements;
}

// 156 × 52 is exactly 3 and counts as large. `empty` uses this to choose the longer hint.
bool ShelfWidget::isLarge(Size size) { return ratioOf(size) >= 3; }

// Nearly square cards are compact, and so are tall ones: 52 × 104 has ratio 2, but 52 × 1.5 = 78
// is less than 104. 104 × 52 passes both tests and becomes a strip, or the empty form when nothing
// is listed.
ShelfWidget::Form ShelfWidget::form(Size size, std::size_t count) {
    if (ratioOf(size) < 1.5 || size.width * 1.5 < size.height)
        return Form::compact;
    return count > 0 ? Form::strip : Form::empty;
}

View ShelfWidget::body() const {
    View content = EmptyView();
    switch (form(size, items.size())) {
    case Form::compact: content = compact(); break;
    case Form::strip: content = strip(); break;
    case Form::empty: content = empty(); break;
    }
    const double radius = 0.2 * std::min(size.width, size.height);
    // Lies over the content but lets clicks and drags through to it. Its corner is a fifth of the
    // shorter side, 10.4 on a card 52 high.
    View highlight =
        isTargeted ? RoundedRectangle(radius, CornerStyle::continuous)
                         .fill(Paint(Style::accent).opacity(0.12))
                         .overlay(RoundedRectangle(radius, CornerStyle::continuous).strokeBorder(Style::accent, 2))
                         .allowsHitTesting(false)
                         .testId("shelf.highlight")
                   : EmptyView();
    // The animation is tied to the text, so it runs when the highlight comes or goes and not when
    // the list changes.
    return ZStack({content.frame(size.width, size.height), highlight.frame(size.width, size.height)})
        .animation(Animation::easeOut(0.15), isTargeted ? "targeted" : "idle");
}

View ShelfWidget::compact() const {
    // All measures are multiples of `u`, which is 1 on a 52-point card and 2 on one of 104, so the
    // layout scales as a whole.
    const double u = std::min(size.width, size.height) / 52;
    View box = EmptyView();
    if (items.empty()) {
        box = Symbol("tray")
                  .font(Font::system(19 * u, Weight::medium))
                  .foregroundStyle(Color::cyan)
                  .frame(24 * u, 24 * u);
    } else {
        // Copied out of the list because the drag closure is called after this method has
        // returned. The list runs newest first, so the front entry is the latest addition.
        const std::string newest = items.front();
        box = thumbnail(newest, 24 * u).onDrag([newest] { return shelfDragPayload(newest); }).help(newest);
    }
    // A single entry needs no count, as its thumbnail already stands for it.
    if (items.size() >= 2) {
        View badge = Text(std::to_string(items.size()))
                         .font(Font::rounded(7.5 * u, Weight::bold).monospacedDigits())
                         .foregroundStyle(Color::white)
                         .lineLimit(1)
                         .fixedSize()
                         .paddingHorizontal(2.5 * u)
                         .frame(Frame{.minWidth = 11 * u, .minHeight = 11 * u})
                         .background(Capsule().fill(Color::cyan))
                         .offset(4 * u, -4 * u)
                         .testId("shelf.badge");
        box = ZStack(Alignment::topTrailing, {box, badge});
    }
    return VStack(Alignment::center, 3 * u,
                  {
                      box,
                      Text("Shelf").font(Font::system(8.5 * u, Weight::semibold)).foregroundStyle(dimmed).lineLimit(1),
                  })
        .padding(Edge::top, 2 * u);
}

View ShelfWidget::strip() const {
    const double u = size.height / 52;
    const std::size_t n = places(size);
    // Entries beyond the places are left out of the strip; being newest first, the list loses its
    // oldest ones here.
    const std::size_t shown = std::min(n, items.size());
    std::vector<View> cells;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string path = items[i];
        cells.push_back(VStack(Alignment::center, 2 * u,
                               {
                                   thumbnail(path, 28 * u),
                                   Text(fileName(path))
                                       .font(Font::system(7 * u, Weight::medium))
                                       .foregroundStyle(dimmed)
                                       .lineLimit(1)
                                       .truncationMode(Truncation::middle)
                                       .frame(Frame{.maxWidth = 34 * u}),
                               })
                            .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
                            .background(Rectangle().fill(Color::clear))
                            .onDrag([path] { return shelfDragPayload(path); })
                            .help(path)
                            .id(path)
                            .testId("shelf.cell." + fileName(path)));
    }
    // The remaining places become one invitation instead of several empty cells; a full strip has
    // none.
    if (shown < n) {
        const std::size_t free = n - shown;
        // The cells share the width equally; this one may not grow past 40u per free place.
        const double share = size.width / double(shown + 1);
        // The dashed path needs a real width, so the layout's outcome is worked out by hand, less
        // the 2u of padding on either side. On a 208 × 52 card with two entries and two free
        // places the share is 208 / 3 = 69.3, under the cap of 80, which leaves 65.3.
        const double width = std::max(0.0, std::min(share, free * 40 * u) - 4 * u);
        const double height = std::min(30 * u, size.height);
        std::vector<View> invite = {Symbol("plus").font(Font::system(9 * u, Weight::semibold))};
        // One free place is too narrow for the words, so the plus stands alone there.
        if (free >= 2)
            invite.push_back(
                Text("Drop more").font(Font::system(7 * u, Weight::medium)).lineLimit(1).minimumScaleFactor(0.7));
        // One point smaller each way, so the half of the 1-point stroke that falls outside the
        // path still lies within the cell.
        View border = Path(dashedRoundedRectangle({width - 1, height - 1}, 6 * u, 3 * u, 2.5 * u))
                          .stroke(Paint(Style::primary).opacity(0.2), 1)
                          .frame(width - 1, height - 1);
        cells.push_back(VStack(Alignment::center, 1.5 * u, std::move(invite))
                            .foregroundStyle(dimmed)
                            .frame(width, height)
                            .overlay(border)
                            .paddingHorizontal(2 * u)
                            .frame(Frame{.maxWidth = free * 40 * u})
                            .testId("shelf.dropMore"));
    }
    return HStack(Alignment::center, 0, std::move(cells)).frame(size.width, size.height);
}

// The height sets the scale, as in `strip`, so the text does not grow with a wider card. The hint
// may wrap to two lines and takes the height it needs.
View ShelfWidget::empty() const {
    const double u = size.height / 52;
    const bool large = isLarge(size);
    return VStack(Alignment::leading, 2 * u,
                  {
                      HStack(Alignment::center, 4 * u,
                             {
                                 Symbol("tray").font(Font::system(11 * u, Weight::medium)).foregroundStyle(Color::cyan),
                                 Text("Shelf").font(Font::system(10 * u, Weight::semibold)),
                             }),
                      Text(large ? "Drop files here to keep them at hand, then drag them into any app or folder."
                                 : "Drop files here, drag them out later.")
                          .font(Font::system(8.5 * u, Weight::medium))
                          .foregroundStyle(dimmed)
                          .lineLimit(2)
                          .fixedSize(false, true),
                  })
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

std::string ShelfPopup::title(std::size_t count) {
    if (count == 0)
        return "Nothing on the shelf";
    if (count == 1)
        return "1 file";
    return std::to_string(count) + " files";
}

View ShelfPopup::item(const std::string& path) const {
    // The closures get a copy of the actions, because the popup value is a temporary that is gone
    // once its body is built. Capturing `this` would leave them with a dangling pointer.
    const ShelfActions a = actions;
    return VStack(Alignment::center, 4,
                  {
                      thumbnail(path, 56),
                      Text(fileName(path))
                          .font(Font::system(11))
                          .lineLimit(2)
                          .truncationMode(Truncation::middle)
                          .multilineTextAlignment(TextAlignment::center)
                          .frameWidth(84),
                  })
        .background(Rectangle().fill(Color::clear))
        .onDrag([path] { return shelfDragPayload(path); })
        .onDoubleTap([a, path] {
            // Each action may be left unset, and calling an empty `std::function` throws, hence
            // the test before every call.
            if (a.open)
                a.open(path);
        })
        .help(path)
        .contextMenu([a, path] {
            return std::vector<MenuItem>{
                MenuItem{"Open",
                         [a, path] {
                             if (a.open)
                                 a.open(path);
                         }},
                MenuItem{"Show in " + DesktopWords::fileManager(),
                         [a, path] {
                             if (a.reveal)
                                 a.reveal(path);
                         }},
                MenuItem{"Copy",
                         [a, path] {
                             if (a.copy)
                                 a.copy(path);
                         }},
                MenuItem::separator(),
                MenuItem{"Remove from Shelf",
                         [a, path] {
                             if (a.remove)
                                 a.remove(path);
                         }},
            };
        })
        .id(path)
        .testId("shelf.item." + fileName(path));
}

View ShelfPopup::dropZone() const {
    const Paint ink = targeted ? Paint(Style::accent) : Paint(Style::secondary);
    const ShelfActions a = actions;
    DropTarget target;
    target.types = {"public.file-url"};
    target.targeted = [a](bool over) {
        if (a.setTargeted)
            a.setTargeted(over);
    };
    // The highlight is cleared here as well, so that it does not depend on a separate call when
    // the drag ends with a drop.
    target.perform = [a](const DropInfo& info) {
        if (a.setTargeted)
            a.setTargeted(false);
        if (a.add)
            a.add(info.payload.items);
        // The drop counts as taken whatever becomes of the paths; `ShelfStore::add` silently
        // passes over those that do not exist.
        return true;
    };
    // Fill and border each get a fresh shape from here, which keeps their corners the same.
    auto shape = [] { return RoundedRectangle(12, CornerStyle::continuous); };
    return HStack(Alignment::center, 6,
                  {
                      Symbol("tray.and.arrow.down"),
                      Text("Drop files here, or on the Shelf in the Dock"),
                  })
        .font(Font::callout())
        .foregroundStyle(ink)
        .paddingVertical(12)
        .frame(Frame{.maxWidth = infinity})
        .background(shape().fill(targeted ? Paint(Style::accent).opacity(0.12) : Paint(Style::primary).opacity(0.04)))
        .overlay(shape().strokeBorder(targeted ? Paint(Style::accent) : Paint(Style::primary).opacity(0.15), 1))
        .onDrop(target)
        .testId("shelf.dropZone");
}

View ShelfPopup::body() const {
    const ShelfActions a = actions;
    View header = HStack(
        Alignment::center, 8,
        {
            Text(title(items.size())).font(Font::caption()).foregroundStyle(Style::secondary).testId("shelf.title"),
            Spacer(),
            destructiveButton("Clear All",
                              [a] {
                                  if (a.clear)
                                      a.clear();
                              })
                .disabled(items.empty())
                .testId("shelf.clearAll"),
        });
    std::vector<View> cells;
    for (const auto& path : items)
        cells.push_back(item(path));
    // An empty shelf gives the list no height, so the header sits right above the drop zone.
    // Otherwise it has at least 110 points and may grow, scrolling beyond that.
    View grid = withSoftEdges("shelf.popup.fades",
                              ScrollView(Axis::vertical,
                                         Grid({GridColumn::adaptive(84, 96)}, 10, std::move(cells)).paddingVertical(2)))
                    .frame(Frame{.minHeight = items.empty() ? 0.0 : 110.0, .maxHeight = items.empty() ? 0.0 : infinity})
                    .testId("shelf.grid");
    return VStack(Alignment::leading, 10, {header, grid, dropZone()});
}

// `isEmpty` is fixed when the section is built, so the button's state is renewed only by building
// the section again.
FormSection shelfOptions(bool isEmpty, std::function<void()> clear) {
    FormSection section{"Shelf"};
    section.testId = "options.shelf";
    section.rows.push_back(
        HStack({Spacer(),
                destructiveButton("Clear Shelf", std::move(clear)).disabled(isEmpty).testId("options.shelf.clear")}));
    return section;
}

namespace {

// The store is captured by reference and must outlive the actions. `setTargeted` comes from the
// caller rather than the store: the popup passes its own flag, so a drag over its drop zone does
// not light up the card in the dock.
ShelfActions storeActions(ShelfStore& store, std::function<void(bool)> setTargeted) {
    ShelfActions actions;
    actions.open = [](const std::string& path) { Workspace::shared().open(path); };
    actions.reveal = [](const std::string& path) { Workspace::shared().reveal(path); };
    actions.copy = [](const std::string& path) {
        auto& board = Services::shared().pasteboard();
        // The old contents go first, so the pasteboard holds just the file's URL afterwards.
        board.clearContents();
        board.setFileUrls({path});
    };
    actions.remove = [&store](const std::string& path) { store.remove(path); };
    actions.clear = [&store] { store.clear(); };
    actions.add = [&store](const std::vector<std::string>& paths) { store.add(paths); };
    actions.setTargeted = std::move(setTargeted);
    return actions;
}

} // namespace

void registerShelfWidget(ShelfStore& store) {
    WidgetRegistry::shared().registerCard(DockWidgetKind::shelf, [&store](const WidgetCardContext& card) {
        View tile = ShelfWidget{card.size, store.items.get(), store.isTargeted.get()}.body();
        // Entries whose files have vanished are dropped whenever the card appears. `prune` writes
        // nothing when all of them still exist, so an appearance does not by itself set off
        // another redraw.
        return tile.onAppear([&store] { store.prune(); });
    });
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::shelf, [&store](const WidgetPopupContext&) {
        // The flag starts as false and belongs to the popup; its setter is handed to the drop zone
        // through the actions.
        return Stateful("shelf.popup.targeted", false, [&store](State<bool> targeted) {
            const ShelfActions actions = storeActions(store, targeted.setter());
            return ShelfPopup{store.items.get(), targeted.value(), actions}.body().onAppear(
                [&store] { store.prune(); });
        });
    });
    KindOptions::shared().registerOptions(
        KindOptions::Choice::shelf, KindOptions::Part::specific, [&store](const KindOptions::Context&) {
            // The list is read anew at each call, so the button matches the shelf as it stands
            // when the options are built.
            return std::vector<FormSection>{shelfOptions(store.items.get().empty(), [&store] { store.clear(); })};
        });
}

} // namespace harbex
