#include "Dock/Views/DockRootView.h"

#include "Dock/Launchpad/Views/LauncherIcon.h"
#include "Dock/Menus/Views/DockEventCatcherEvents.h"
#include "Dock/Views/DockTileImage.h"
#include "Dock/Views/ProfileBadge.h"
#include "Dock/Views/TrashGulp.h"
#include "Foundation/MainQueue.h"
#include "Look/DockGlassSurface.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/TextEngine.h"
#include "UI/State.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

double snapHalf(double value) {
    // std::round halves away from zero, which is the tie rule wanted here.
    return std::round(value * 2) / 2;
}

Color glassFill(const DockGlassStyle& style) {
    switch (DockGlassSurface::kind(style)) {
    case DockGlassSurface::Kind::solid: return style.color.value_or(Color(0.2, 0.2, 0.2)).opacity(style.opacity);
    case DockGlassSurface::Kind::frosted: return style.color.value_or(Color(1, 1, 1)).opacity(0.35 * style.opacity);
    case DockGlassSurface::Kind::liquid: break;
    }
    if (auto tint = DockGlassSurface::liquidTint(style))
        return *tint;
    return style.dark ? Color(0.1, 0.1, 0.12, 0.45) : Color(1, 1, 1, 0.45);
}

// The material over what the dock itself painted: the tint, a soft top sheen
// and, when asked for, the specular rim.
ui::View glassShape(const ui::View& shape, const ui::View& outline, const DockGlassStyle& style) {
    std::vector<ui::View> layers{
        shape.fill(glassFill(style)),
        shape.fill(
            ui::LinearGradient{{{Color::white.opacity(0.16), 0}, {Color::white.opacity(0), 0.6}}, {0.5, 0}, {0.5, 1}}),
    };
    if (style.specular > 0)
        layers.push_back(
            outline.strokeBorder(Color::white.opacity(DockGlassSurface::specularOpacity(style.specular)), 1));
    return ui::ZStack(std::move(layers));
}

DockGlassStyle chipStyle(const DockGlassStyle& g) {
    DockGlassStyle chip;
    if (g.solid && g.color) {
        chip.solid = true;
        chip.tint = g.tint;
        chip.color = g.color;
    } else if (g.frosted) {
        chip.frosted = true;
        chip.tint = g.tint;
        chip.color = g.color;
    } else {
        chip.tint = std::max(g.tint, 0.45);
    }
    chip.opacity = 1;
    chip.followsSystemTint = true;
    chip.specular = 0;
    chip.dark = g.dark;
    return chip;
}

ui::ColorScheme scheme(const DockGlassStyle& glass) {
    return glass.contentScheme() == DockColorScheme::dark ? ui::ColorScheme::dark : ui::ColorScheme::light;
}

ui::View chip(const ui::View& content, const DockGlassStyle& glass) {
    return content.background(glassShape(ui::Capsule(), ui::Capsule(), chipStyle(glass))).colorScheme(scheme(glass));
}

// The cross position of a small mark centred `distance` from the screen edge with extent `extent`.
Rect markRect(const DockGeometry& geo, double along, double length, double distance, double extent) {
    return dockSlotRect(geo, along - length / 2, length, extent, distance - extent / 2);
}

ui::Transition plainTransition(const DockGeometry& geo) {
    if (geo.size.width > 0 && geo.size.height > 0)
        return ui::Transition::scaled(0.3).combined(ui::Transition::fade());
    return ui::Transition::fade();
}

// A dock tile or card that can be dragged: while the layout is unlocked and the dock takes drags.
// A card without an icon is drawn into its ghost when its drag starts.
// `shownSize`, when given, is the size the view shows at when its drag starts (it grows and
// shrinks without being built again); `size` otherwise.
ui::View withDrags(const DockRootInputs& in, const ui::View& view, const std::string& id, const DockImageRef& ghost,
                   Size size, bool drawsGhost = false, std::function<Size()> shownSize = {},
                   std::optional<Size> laidOut = std::nullopt) {
    if (!in.drops || !in.drops->model || in.layoutLocked)
        return view;
    const DockDropEnvironment env = *in.drops;
    auto payload = [env, id, ghost, size, view, drawsGhost, shownSize, laidOut] {
        const Size shown = shownSize ? shownSize() : size;
        return beginDockDrag(env, id, ghost || !drawsGhost ? ghost : dockGhostImage(view, shown, laidOut), shown);
    };
    // The panel's ghost follows the pointer; without one the drag shows the tile itself.
    if (!env.beginGhost && ghost)
        return view.onDrag(payload, DockTileImage(*ghost, size.width).frame(size.width, size.height));
    return view.onDrag(payload);
}

// An item tile's own view at `base`, its length at rest: the icon, its badge and its launch
// motion, without the lift under the pointer.
ui::View tileFace(const DockRootInputs& in, const DockSlot& slot, const DizeDoem& item, const DockTileState& look,
                  double base) {
    const DockLengths d = DockLengths::of(in.metrics);
    DockTileInput tile;
    tile.icon = look.icon;
    tile.launch = look.launch;
    tile.nod = look.nod;
    tile.dimmed = look.dimmed;
    tile.highlighted = in.fileDropTargetID == item.id;
    if (in.openTileID == item.id)
        tile.openChevron = base;
    tile.bounceHeight = 0.28 * d.x;
    tile.geo = in.geo;
    tile.style = in.launchStyle;
    tile.testId = "tile:" + slot.id;
    tile.name = item.name;
    if (item.kind == DizeDoem::Kind::app) {
        tile.badge = look.badge;
        tile.progress = look.progress;
        tile.attention = look.attention;
    }
    tile.iconLength = base;
    auto open = in.open;
    tile.action = [open, item] {
        if (open)
            open(item);
    };
    return DockTileView(tile).frame(base, base);
}

// An item tile's view at `base` without its place: its face (given, or built here), the lift
// under the pointer and drops.
ui::View tileCore(const DockRootInputs& in, const DockSlot& slot, const DizeDoem& item, const DockTileState& look,
                  double base, bool highlighted, bool dragged, std::optional<ui::View> face = std::nullopt) {
    ui::View view = face ? *face : tileFace(in, slot, item, look, base);
    view = view.scaleEffect(highlighted ? dockLiftScale(in.metrics) : 1)
               .brightness(highlighted ? 0.07 : 0)
               .animation(ui::Animation::easeOut(0.14), highlighted ? "lift" : "rest")
               .opacity(dragged ? 0 : 1);
    if (item.kind == DizeDoem::Kind::trash)
        view = TrashGulp::apply(view, in.trashDrops, in.geo.placement, {base, base});
    // A drop's place is in the target's own points, so the same target serves the tile drawn larger.
    if (in.drops && in.drops->model)
        view = view.frame(base, base)
                   .onDrop(dockTileDropTarget(*in.drops, item, base, isVertical(in.geo.placement)))
                   .testId("drop:" + slot.id);
    return view;
}

// The length a tile is built at. Under the magnifying pointer a tile is its resting
// view drawn larger: moving the pointer changes how large, and builds no tile again.
bool builtAtRest(const DockSlot& slot) { return slot.magnifies && slot.baseLength > 0; }
double coreLength(const DockSlot& slot, double L) { return builtAtRest(slot) ? slot.baseLength : L; }

// The rectangle a slot's placer gave last and the slot's start and length it was made for: the
// scene asks every placer at each placing, and a sweeping pointer moves only the few slots under it.
struct LastPlace {
    double start = 0;
    double length = -1; // none made yet
    Rect rect;
    bool holds(const DockSlotFrame& f) const { return f.start == start && f.length == length; }
};

// A slot's square on the bar as the layout has it now: its own length, centred on the slot's
// rectangle on the half-point grid (a tile at rest is drawn at its very size).
ui::View placedInSlot(const ui::View& view, const std::shared_ptr<const DockPlaces>& places, std::size_t index,
                      const DockGeometry& geo, double inset) {
    return view.placedBy([places, index, geo, inset, last = LastPlace{}]() mutable {
        const DockSlotFrame& f = places->frame(index);
        if (last.holds(f))
            return last.rect;
        const Rect r = snappedToHalfPoints(dockSlotRect(geo, f.start, f.length, f.length, inset));
        last = {f.start, f.length, {r.midX() - f.length / 2, r.midY() - f.length / 2, f.length, f.length}};
        return last.rect;
    });
}

// The tile drawn at the length its place gives it: its core scaled, starting drags at the size it
// shows. The core stays the very node it was, which the layout moves instead of laying it out again.
ui::View tileShown(const DockRootInputs& in, const DizeDoem& item, const DockTileState& look, const ui::View& core,
                   double base, const std::shared_ptr<const DockPlaces>& places, std::size_t index) {
    auto shownSize = [places, index] {
        const double L = places->frame(index).length;
        return Size{L, L};
    };
    return withDrags(in, core, item.id, look.icon, {base, base}, false, shownSize).scaledFrom({base, base});
}

// The tile's view from the last rebuild when nothing it is built from changed.
// A tile in motion (a launch, a nod) is drawn from the clock and always built.
// `kept` is the cache's entry that holds the returned view (none when no entry does).
ui::View cachedTileView(const DockRootInputs& in, const DockSlot& slot, std::size_t index, const DizeDoem& item,
                        const DockTileState& look, double L, bool highlighted, bool dragged,
                        const std::shared_ptr<const DockPlaces>& places, DockTileViewCache::Entry*& kept) {
    kept = nullptr;
    const Date now(ui::currentFrame().date);
    const double base = coreLength(slot, L);
    auto made = [&] {
        return tileShown(in, item, look, tileCore(in, slot, item, look, base, highlighted, dragged), base, places,
                         index);
    };
    if (!in.tileViews)
        return made();
    if (tileAnimates(look.launch, in.launchStyle, look.nod, now) ||
        (item.kind == DizeDoem::Kind::app && look.attention)) {
        ++in.tileViews->built;
        in.tileViews->entries.erase(slot.id);
        return made();
    }
    DockTileViewCache::Key key{look.icon,
                               look.nod,
                               look.dimmed,
                               item.kind == DizeDoem::Kind::app ? look.badge : std::nullopt,
                               base,
                               in.metrics.iconSize,
                               in.geo.placement,
                               in.launchStyle,
                               in.fileDropTargetID == item.id,
                               in.openTileID == item.id,
                               highlighted,
                               dragged,
                               highlighted ? dockLiftScale(in.metrics) : 1,
                               in.drops && in.drops->model,
                               in.layoutLocked,
                               item.kind == DizeDoem::Kind::trash ? in.trashDrops : 0};
    if (item.kind == DizeDoem::Kind::app)
        key.progress = look.progress;
    auto found = in.tileViews->entries.find(slot.id);
    if (found != in.tileViews->entries.end() && found->second.item == item && found->second.key == key) {
        DockTileViewCache::Entry& entry = found->second;
        entry.rebuild = in.tileViews->rebuilds;
        kept = &entry;
        return entry.view;
    }
    ++in.tileViews->built;
    // The pointer's highlight moving on lifts one tile and lowers another: their faces stay.
    const auto unlifted = [](DockTileViewCache::Key k) {
        k.highlighted = false, k.lift = 1, k.dragged = false;
        return k;
    };
    const bool sameFace = found != in.tileViews->entries.end() && found->second.item == item &&
                          unlifted(found->second.key) == unlifted(key);
    const ui::View face = sameFace ? found->second.face : tileFace(in, slot, item, look, base);
    const ui::View core = tileCore(in, slot, item, look, base, highlighted, dragged, face);
    const ui::View view = tileShown(in, item, look, core, base, places, index);
    DockTileViewCache::Entry entry{item, std::move(key), core, view, in.tileViews->rebuilds};
    entry.face = face;
    kept = &in.tileViews->entries.insert_or_assign(slot.id, std::move(entry)).first->second;
    return view;
}

std::string nodeIdentity(const std::string& id);

// The cell's identity and test id, as every slot's cell has them.
ui::View cellOf(const ui::View& slotView, const DockSlot& slot) {
    return slotView.id(nodeIdentity(slot.id)).testId("cell:" + slot.id);
}

ui::View itemCell(const DockRootInputs& in, const DockSlot& slot, std::size_t index, const DockSlotFrame& frame,
                  double stagger, const std::shared_ptr<const DockPlaces>& places) {
    const DizeDoem& item = *slot.content.item();
    const DockLengths d = DockLengths::of(in.metrics);
    const DockTileState look = in.tileState ? in.tileState(item) : DockTileState{};
    const bool dragged = in.draggingID == item.id;
    const bool highlighted = dockSlotHighlighted(in, slot);
    DockTileViewCache::Entry* kept = nullptr;
    ui::View view = cachedTileView(in, slot, index, item, look, frame.length, highlighted, dragged, places, kept);

    auto emerging = dockEmergingFrame(in, slot);
    const bool showsDot = in.showRunningDots && look.showsDot && !dragged && !look.terminating;
    // A tile kept from the last rebuild is the same cell again: its placers follow its slot.
    if (emerging)
        kept = nullptr;
    const DockTileViewCache::CellKey cellKey{&view.node(),        index,  in.metrics.iconSize, in.geo, showsDot,
                                             look.backgroundOnly, stagger};
    if (kept && kept->cellKey == cellKey)
        return kept->cell;

    ui::Animation arrival =
        emerging ? ui::Animation::spring(0.5, 0.82) : ui::Animation::spring(0.45, 0.85).delayed(stagger);
    std::vector<ui::View> parts{placedInSlot(view.testId("slot:" + slot.id), places, index, in.geo, d.inset)};

    if (showsDot) {
        const double side = std::max(0.075 * d.x, 3.5);
        const double across = d.edgeGap + (d.iconMargin + d.barPadding) / 2;
        auto dotAt = [places, index, geo = in.geo, side, across, last = LastPlace{}]() mutable {
            const DockSlotFrame& f = places->frame(index);
            if (!last.holds(f))
                last = {f.start, f.length,
                        snappedToHalfPoints(markRect(geo, f.start + f.length / 2, side, across, side))};
            return last.rect;
        };
        parts.push_back(RunningDot(look.backgroundOnly)
                            .frame(side, side)
                            .testId("dot:" + slot.id)
                            .placedBy(dotAt)
                            .allowsHitTesting(false)
                            .transition(ui::Transition::fade()));
    }
    // The tile and its dot arrive together.
    const ui::View cell =
        cellOf(ui::ZStack(ui::Alignment::topLeading, std::move(parts))
                   .transition(emerging ? ui::Transition::scaled(0.55).combined(ui::Transition::fade())
                                        : plainTransition(in.geo))
                   .animation(arrival, slot.id),
               slot);
    if (kept) {
        kept->cellKey = cellKey;
        kept->cell = cell;
    }
    return cell;
}

ui::View launcherSlot(const DockRootInputs& in, const DockSlot& slot, std::size_t index, const DockSlotFrame& frame,
                      double stagger, const std::shared_ptr<const DockPlaces>& places) {
    const DockLengths d = DockLengths::of(in.metrics);
    // Built at its length at rest and drawn at the length its place gives it, as a tile is.
    const double L = coreLength(slot, frame.length);
    const bool highlighted = dockSlotHighlighted(in, slot);
    auto click = in.onLauncherClick;
    // While the launcher is up its tile keeps its place and shows the open
    // marker in place of the artwork.
    const bool open = in.openTileID == std::optional<std::string>("launcher");
    ui::View icon =
        LauncherIcon(L).shadow(ui::Shadow{Color::black.opacity(0.25), 3, 0, 1}).opacity(open ? 0 : 1).frame(L, L);
    if (open)
        icon = ui::ZStack(ui::Alignment::center,
                          {icon, OpenTileChevron(L, in.geo.placement).testId("tile:" + slot.id + ".chevron")});
    ui::View view = ui::Button(
                        icon.frame(L, L),
                        [click] {
                            if (click)
                                click();
                        },
                        ui::ButtonStyle::plain)
                        .accessibilityLabel("Tilegrove")
                        .testId("tile:" + slot.id);
    view = view.scaleEffect(highlighted ? dockLiftScale(in.metrics) : 1)
               .brightness(highlighted ? 0.07 : 0)
               .animation(ui::Animation::easeOut(0.14), highlighted ? "lift" : "rest");
    return placedInSlot(view.scaledFrom({L, L}).testId("slot:" + slot.id), places, index, in.geo, d.inset)
        .transition(plainTransition(in.geo))
        .animation(ui::Animation::spring(0.45, 0.85).delayed(stagger), slot.id);
}

ui::View separatorSlot(const DockRootInputs& in, const DockSlot& slot, std::size_t index, double stagger,
                       const std::shared_ptr<const DockPlaces>& places) {
    const DockLengths d = DockLengths::of(in.metrics);
    const double thickness = in.separatorThickness;
    const double from = d.edgeGap + 0.135 * d.thickness, to = d.edgeGap + 0.865 * d.thickness;
    auto at = [places, index, geo = in.geo, thickness, from, to] {
        const DockSlotFrame& f = places->frame(index);
        return snappedToHalfPoints(markRect(geo, f.start + f.length / 2, thickness, (from + to) / 2, to - from));
    };
    return ui::Capsule()
        .fill(Color::gray.opacity(0.38))
        .allowsHitTesting(false)
        .testId("slot:" + slot.id)
        .placedBy(at)
        .transition(ui::Transition::fade())
        .animation(ui::Animation::easeInOut(0.3).delayed(stagger), slot.id);
}

// A widget's card as its slot draws it, and the card's size.
struct WidgetCard {
    ui::View view;
    Size size;
    Rect rect;    // the slot's rectangle in the dock view, at rest
    Size laidOut; // the slot's rectangle as the card lays it out: at the largest magnified size
    double margin = 0;
    const ui::Node* drawn = nullptr; // the card the widget drew (none: the plain title card)
};

// The card is laid out once, at the largest size the magnifier gives it, and drawn scaled
// down to the size its slot shows: magnifying never enlarges what was drawn, and a sweep of
// the pointer does not lay the card out again.
WidgetCard widgetCard(const DockRootInputs& in, const DockSlot& slot, const DockSlotFrame& frame, bool followsSize) {
    const DockLengths d = DockLengths::of(in.metrics);
    const double R = std::max(in.metrics.maxScale, 1.0);
    const double restLength = slot.baseLength > 0 ? slot.baseLength : frame.length;
    const Rect rect = snappedToHalfPoints(dockSlotRect(in.geo, frame.start, restLength, d.x, d.inset));
    const Size laidOut{rect.width() * R, rect.height() * R};
    const double m = d.iconMargin * R;
    const WidgetConfiguration& widget = *slot.content.widget();
    const std::string id = "widget:" + widget.id.uuidString();
    const Size size{std::max(laidOut.width - 2 * m, 0.0), std::max(laidOut.height - 2 * m, 0.0)};
    WidgetTileFade* fade = in.widgetFades ? &in.widgetFades->fade(widget.id) : nullptr;
    if (fade && followsSize)
        fade->follow(size);
    const double radius = d.x * R * 185 / 1024;
    if (!in.widgetCard)
        return {WidgetTileView(widget, slot.title().value_or(""), size, radius, fade, id), size, rect, laidOut, m};
    // A fade draws the card again each frame at that frame's opacity: the card's frame may be
    // gliding meanwhile, and only the content's opacity is the fade's to move.
    const double date = WidgetTileFade::frameDate();
    if (fade && fade->fadesAt(date))
        ui::BuildingFrame::timelineRuns();
    const ui::View drawn =
        in.widgetCard(widget, size, fade ? std::optional<Size>{fade->layoutSize(size)} : std::nullopt,
                      fade ? fade->drawnOpacity(date) : 1, radius);
    return {drawn.frame(size.width, size.height).testId(id), size, rect, laidOut, m, &drawn.node()};
}

// The card's event catcher in its paging mode: a burst of wheel notches or a
// swipe turns one page, and every usable scroll event notes the interaction.
// The catcher keeps its gathering between rebuilds for as long as the card is
// drawn. Menu clicks reach the catchers through the panel.
// Each rebuild claims the catcher, whether or not its card is built again.
std::shared_ptr<DockEventCatcher> keptCatcher(const std::string& id, const DockWidgetPager& pager) {
    const std::shared_ptr<DockEventCatcher> kept =
        ui::State<std::shared_ptr<DockEventCatcher>>::at("catcher:" + id, std::make_shared<DockEventCatcher>()).value();
    kept->horizontalOnly = true;
    kept->onScroll = pager.step;
    kept->onActivity = pager.noteInteraction;
    return kept;
}

ui::View pagedByScrolling(const ui::View& card, const std::shared_ptr<DockEventCatcher>& kept) {
    return card.onScrollEvent([kept](const ui::ScrollEvent& event) {
        const double now = MainQueue::shared().now().secondsSince1970;
        kept->scroll(catcherScroll(event, now), now);
    });
}

ui::View widgetSlot(const DockRootInputs& in, const DockSlot& slot, std::size_t index, const DockSlotFrame& frame,
                    double stagger, const std::shared_ptr<const DockPlaces>& places) {
    const WidgetConfiguration& widget = *slot.content.widget();
    const std::string id = "widget:" + widget.id.uuidString();
    const WidgetCard made = widgetCard(in, slot, frame, true);
    const Rect rect = made.rect;
    const double m = made.margin;
    const auto pager = in.widgetPager ? in.widgetPager(widget.kind, widget.id.uuidString()) : std::nullopt;
    const std::shared_ptr<DockEventCatcher> catcher = pager ? keptCatcher(id, *pager) : nullptr;
    // The cell of the last rebuild while the card drew the same and stayed in place.
    DockTileViewCache::KeptCell<DockTileViewCache::WidgetCellKey>* kept = nullptr;
    std::optional<DockTileViewCache::WidgetCellKey> key;
    if (in.tileViews && made.drawn) {
        key = DockTileViewCache::WidgetCellKey{made.drawn,          index,
                                               made.laidOut,        in.geo,
                                               in.metrics,          stagger,
                                               in.draggingID == id, bool(in.onWidgetClick),
                                               catcher.get(),       in.drops && in.drops->model,
                                               in.layoutLocked};
        kept = &in.tileViews->widgetCells[slot.id];
        kept->rebuild = in.tileViews->rebuilds;
        if (kept->key == key)
            return kept->cell;
    }
    ui::View card = made.view;
    if (in.onWidgetClick) {
        auto click = in.onWidgetClick;
        card = card.onTap([click, widget] { click(widget); });
    }
    if (catcher)
        card = pagedByScrolling(card, catcher);
    card = card.padding(m);
    // Dragged at its size at rest: the ghost is the card drawn at that size.
    card = withDrags(in, card, id, nullptr, {rect.width(), rect.height()}, true, {}, made.laidOut);
    if (in.drops && in.drops->model)
        card = card.onDrop(dockWidgetDropTarget(*in.drops, widget)).testId("drop:" + slot.id);
    // Its place and size follow the slot's as the layout moves and magnifies it.
    const DockLengths d = DockLengths::of(in.metrics);
    auto at = [places, index, geo = in.geo, d] {
        const DockSlotFrame& f = places->frame(index);
        return snappedToHalfPoints(dockSlotRect(geo, f.start, f.length, d.x * f.scale, d.inset));
    };
    const ui::View cell = cellOf(card.opacity(in.draggingID == id ? 0 : 1)
                                     .scaledFrom(made.laidOut)
                                     .testId("slot:" + slot.id)
                                     .placedBy(at)
                                     .transition(plainTransition(in.geo))
                                     .animation(ui::Animation::spring(0.45, 0.85).delayed(stagger), slot.id),
                                 slot);
    if (kept) {
        kept->key = key;
        kept->cell = cell;
    }
    return cell;
}

// Slot ids are paths; the scene keys a node by its identity after a slash, so
// a slash inside an identity would cut the node off from its parent and its
// insertion would not animate. Encode them.
std::string nodeIdentity(const std::string& id) {
    std::string out;
    for (char c : id) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out += c;
    }
    return out;
}

// The launcher's or a separator's cell from the last rebuild when nothing it is built
// from changed: the pointer's sweep moves only the few near it.
ui::View plainCell(const DockRootInputs& in, const DockSlot& slot, std::size_t index, const DockSlotFrame& frame,
                   double stagger, const std::shared_ptr<const DockPlaces>& places) {
    const bool launcher = slot.content.kind() == DockSlotContent::Kind::launcher;
    auto build = [&] {
        return cellOf(launcher ? launcherSlot(in, slot, index, frame, stagger, places)
                               : separatorSlot(in, slot, index, stagger, places),
                      slot);
    };
    if (!in.tileViews)
        return build();
    const bool highlighted = launcher && dockSlotHighlighted(in, slot);
    DockTileViewCache::PlainCellKey key{index,
                                        launcher ? coreLength(slot, frame.length) : 0,
                                        in.geo,
                                        in.metrics,
                                        in.separatorThickness,
                                        stagger,
                                        highlighted,
                                        launcher && in.openTileID == std::optional<std::string>("launcher"),
                                        launcher && bool(in.onLauncherClick)};
    DockTileViewCache::KeptCell<DockTileViewCache::PlainCellKey>& kept = in.tileViews->plainCells[slot.id];
    kept.rebuild = in.tileViews->rebuilds;
    if (!kept.key || *kept.key != key) {
        kept.key = key;
        kept.cell = build();
    }
    return kept.cell;
}

ui::View cellView(const DockRootInputs& in, const DockSlot& slot, std::size_t index, const DockSlotFrame& frame,
                  double stagger, const std::shared_ptr<const DockPlaces>& places) {
    switch (slot.content.kind()) {
    case DockSlotContent::Kind::app:
    case DockSlotContent::Kind::trash: return itemCell(in, slot, index, frame, stagger, places);
    case DockSlotContent::Kind::launcher:
    case DockSlotContent::Kind::separator: return plainCell(in, slot, index, frame, stagger, places);
    case DockSlotContent::Kind::widget: return widgetSlot(in, slot, index, frame, stagger, places);
    }
    return cellOf(ui::EmptyView(), slot);
}

ui::View hoverLabelView(const DockRootInputs& in, std::span<const DockSlot> slots,
                        const std::shared_ptr<const DockPlaces>& places) {
    const auto label = dockHoverLabel(in, slots);
    if (!label)
        return ui::EmptyView();
    const double textWidth = label->width - 24;
    auto build = [&] {
        const ui::View text = ui::Text(label->title)
                                  .font(ui::Font::system(13))
                                  .lineLimit(1)
                                  .truncationMode(ui::Truncation::tail)
                                  .frameWidth(textWidth)
                                  .testId("dock.label.text");
        // It follows its tile at every step of a magnifying sweep: copied, not drawn again.
        return chip(text.paddingHorizontal(12).paddingVertical(5), in.glass).keptAsPicture().testId("dock.label");
    };
    // The label follows its tile while the pointer magnifies the bar: the same capsule, placed anew.
    ui::View capsule;
    if (in.tileViews) {
        DockTileViewCache::Label& kept = in.tileViews->label;
        if (!kept.title || *kept.title != label->title || kept.width != textWidth || kept.glass != in.glass) {
            kept = {label->title, textWidth, in.glass, build()};
        }
        capsule = kept.capsule;
    } else {
        capsule = build();
    }
    // It follows its tile as the layout moves the tile: the same size, placed anew on whole
    // points, where it keeps the same fraction of a pixel and one picture of it serves all the way.
    const Rect built = snappedToHalfPoints(label->rect);
    auto at = [places, index = label->slotIndex, geo = in.geo, metrics = in.metrics, lifted = label->lifted,
               width = label->width, size = built.size] {
        const Rect r = dockHoverLabelRect(geo, metrics, places->frame(index), lifted, width);
        return Rect{std::round(r.minX()), std::round(r.minY()), size.width, size.height};
    };
    return capsule.frame(built.width(), built.height(), label->alignment).placedBy(at).allowsHitTesting(false);
}

double toastDistanceBase(const DockRootInputs& in) {
    const DockLengths d = DockLengths::of(in.metrics);
    return d.edgeGap + (in.isHovering ? d.x * in.metrics.maxScale : d.x + d.barPadding) + d.barPadding + 12;
}

Rect toastBox(const DockGeometry& geo, double centre, double distance, double along, double across) {
    const double W = geo.size.width, H = geo.size.height;
    switch (geo.placement) {
    case DockPlacement::bottom: return {centre - along / 2, H - distance - across, along, across};
    case DockPlacement::top: return {centre - along / 2, distance, along, across};
    case DockPlacement::left: return {distance, centre - across / 2, along, across};
    case DockPlacement::right: return {W - distance - along, centre - across / 2, along, across};
    }
    return {};
}

ui::Alignment toastAlignment(DockPlacement placement) {
    switch (placement) {
    case DockPlacement::bottom: return ui::Alignment::bottom;
    case DockPlacement::top: return ui::Alignment::top;
    case DockPlacement::left: return ui::Alignment::leading;
    case DockPlacement::right: return ui::Alignment::trailing;
    }
    return ui::Alignment::center;
}

double textWidth(const std::string& text, const ui::Font& font) {
    // The hover label is placed at every rebuild, each pointer move over the bar, and
    // shaping its title costs more than the rest of the placing: the widths of the
    // few titles shown are kept, by font and text. The font's own fields are the
    // key: building its Qt font to ask for that font's key cost as much as the
    // lookup saved.
    static std::unordered_map<std::string, double> widths;
    std::string key;
    key.reserve(sizeof(double) * 2 + 3 + text.size());
    key.append(reinterpret_cast<const char*>(&font.size), sizeof font.size)
        .append(reinterpret_cast<const char*>(&font.trackingPoints), sizeof font.trackingPoints)
        .append(1, char(font.weight))
        .append(1, char(font.design))
        .append(1, char(font.monospacedDigitsOn))
        .append(text);
    if (const auto found = widths.find(key); found != widths.end())
        return found->second;
    const double width = QFontMetricsF(ui::qtFont(font)).horizontalAdvance(QString::fromStdString(text));
    if (widths.size() >= 256)
        widths.clear();
    widths.emplace(std::move(key), width);
    return width;
}

ui::View profileToastView(const DockRootInputs& in) {
    if (!in.profileToast || in.notice)
        return ui::EmptyView();
    const DockProfile& profile = *in.profileToast;
    const double A = in.geo.axisLength();
    const bool vertical = isVertical(in.geo.placement);
    const double half =
        vertical ? 17 : (std::ceil(textWidth(profile.name, ui::Font::system(14, ui::Weight::semibold))) + 36 + 14) / 2;
    const double middle = (in.layout.barStart + in.layout.barEnd) / 2;
    const double centre = half + 12 <= A - 12 - half ? std::clamp(middle, half + 12, A - 12 - half) : A / 2;
    const ui::View content = ui::HStack(ui::Alignment::center, 8,
                                        {ProfileBadge(profile, 22, true),
                                         ui::Text(profile.name).font(ui::Font::system(14, ui::Weight::semibold))})
                                 .padding(EdgeInsets{6, 6, 6, 14});
    const Rect box = toastBox(in.geo, centre, toastDistanceBase(in), vertical ? 260 : 500, 44);
    return placed(chip(content, in.glass).fixedSize().testId("dock.profileToast"), box,
                  toastAlignment(in.geo.placement))
        .allowsHitTesting(false)
        .transition(ui::Transition::fade().combined(ui::Transition::scaled(0.85)))
        .id(profile.id.uuidString());
}

ui::View noticeToastView(const DockRootInputs& in) {
    if (!in.notice)
        return ui::EmptyView();
    const DockNotice& notice = *in.notice;
    const DockLengths d = DockLengths::of(in.metrics);
    const double A = in.geo.axisLength();
    const double middle = (in.layout.barStart + in.layout.barEnd) / 2;
    const double centre = A - 192 >= 192 ? std::clamp(middle, 192.0, A - 192) : A / 2;
    const double distance = d.inset + d.x * std::max(in.metrics.maxScale, in.metrics.highlightScale) + 14;
    std::vector<ui::View> row{ui::Text(notice.text).font(ui::Font::system(13, ui::Weight::medium)).lineLimit(1)};
    if (notice.action)
        row.push_back(ui::Button(ui::Text(notice.action->title)
                                     .font(ui::Font::system(13, ui::Weight::semibold))
                                     .foregroundStyle(ui::Style::accent),
                                 notice.action->run, ui::ButtonStyle::borderless));
    const ui::View content =
        ui::HStack(ui::Alignment::center, 10, std::move(row)).paddingHorizontal(14).paddingVertical(7);
    const Rect box = toastBox(in.geo, centre, distance, isVertical(in.geo.placement) ? 400 : 500, 44);
    return placed(chip(content, in.glass).fixedSize().testId("dock.noticeToast"), box, toastAlignment(in.geo.placement))
        .transition(ui::Transition::fade().combined(ui::Transition::scaled(0.85)))
        .id(notice.id.uuidString());
}

} // namespace

DockLengths DockLengths::of(const DockMetrics& metrics) {
    DockLengths d;
    d.x = metrics.iconSize;
    d.edgeGap = std::max(0.07 * d.x, 3.0);
    d.barPadding = std::max(0.16 * d.x, 6.0);
    d.inset = d.edgeGap + d.barPadding;
    d.thickness = d.x + 2 * d.barPadding;
    d.iconMargin = (d.x - d.x * 824 / 1024) / 2;
    return d;
}

Rect snappedToHalfPoints(Rect rect) {
    const double minX = snapHalf(rect.minX()), minY = snapHalf(rect.minY());
    const double maxX = std::max(snapHalf(rect.maxX()), minX), maxY = std::max(snapHalf(rect.maxY()), minY);
    return {minX, minY, maxX - minX, maxY - minY};
}

ui::View placed(const ui::View& view, Rect rect, ui::Alignment alignment, const std::string& testId) {
    const Rect r = snappedToHalfPoints(rect);
    ui::View framed = view.frame(r.size.width, r.size.height, alignment);
    if (!testId.empty())
        framed = framed.testId(testId);
    return framed.position(r.midX(), r.midY());
}

Rect dockBarRect(const DockGeometry& geo, const DockLayout& layout, const DockMetrics& metrics) {
    const DockLengths d = DockLengths::of(metrics);
    const double t = layout.barStart, b = layout.barEnd, T = d.thickness, J = d.edgeGap;
    const double W = geo.size.width, H = geo.size.height;
    switch (geo.placement) {
    case DockPlacement::left: return {J, t, T, b - t};
    case DockPlacement::bottom: return {t, H - J - T, b - t, T};
    case DockPlacement::right: return {W - J - T, t, T, b - t};
    case DockPlacement::top: return {t, J, b - t, T};
    }
    return {};
}

Rect dockSlotRect(const DockGeometry& geo, double start, double length, double depth, double inset) {
    const double W = geo.size.width, H = geo.size.height;
    switch (geo.placement) {
    case DockPlacement::left: return {inset, start, depth, length};
    case DockPlacement::bottom: return {start, H - inset - depth, length, depth};
    case DockPlacement::right: return {W - inset - depth, start, depth, length};
    case DockPlacement::top: return {start, inset, length, depth};
    }
    return {};
}

double dockStagger(std::size_t index, std::size_t count, bool bulkChange) {
    if (!bulkChange || count < 2)
        return 0;
    const double c = (static_cast<double>(count) - 1) / 2;
    return std::abs(static_cast<double>(index) - c) / c * 0.32;
}

double dockLabelWidth(const std::string& title) { return std::ceil(textWidth(title, ui::Font::system(13))) + 2 + 24; }

bool dockSlotHighlighted(const DockRootInputs& inputs, const DockSlot& slot) {
    return inputs.isHovering && inputs.hoveredID == slot.id && dockSlotLiftsWhenHovered(inputs.metrics, slot);
}

bool dockSlotLiftsWhenHovered(const DockMetrics& metrics, const DockSlot& slot) {
    return metrics.maxScale <= 1 || !slot.magnifies;
}

double dockLiftScale(const DockMetrics& metrics) { return metrics.maxScale > 1 ? 1.04 : metrics.highlightScale; }

std::optional<DockSlotFrame> dockEmergingFrame(const DockRootInputs& inputs, const DockSlot& slot) {
    if (!inputs.emerging || !inputs.emerging->apps.contains(slot.id))
        return std::nullopt;
    for (std::size_t i = 0; i < inputs.slots.size() && i < inputs.layout.frames.size(); ++i)
        if (inputs.slots[i].id == inputs.emerging->anchor)
            return inputs.layout.frames[i];
    return std::nullopt;
}

std::optional<DockHoverLabel> dockHoverLabel(const DockRootInputs& in) { return dockHoverLabel(in, in.slots); }

std::optional<DockHoverLabel> dockHoverLabel(const DockRootInputs& in, std::span<const DockSlot> slots) {
    // A notice stands where the label would; the pointer is often still on the tile after the menu action
    // that brought the notice.
    if (!in.isHovering || !in.labelsAllowed || in.popupVisible || in.menuOpen || in.draggingID || !in.hoveredID ||
        in.notice)
        return std::nullopt;
    if (in.previewedID == in.hoveredID && in.previewIsShowing)
        return std::nullopt;
    std::size_t index = 0;
    while (index < slots.size() && slots[index].id != *in.hoveredID)
        ++index;
    if (index == slots.size() || index >= in.layout.frames.size())
        return std::nullopt;
    const DockSlot& slot = slots[index];
    auto title =
        slot.title(in.launcherProfileName ? std::optional<std::string_view>(*in.launcherProfileName) : std::nullopt);
    if (!title)
        return std::nullopt;

    const bool lifted = dockSlotHighlighted(in, slot) && slot.content.kind() != DockSlotContent::Kind::widget;
    DockHoverLabel label;
    label.title = *title;
    const bool vertical = isVertical(in.geo.placement);
    label.maxWidth = vertical ? 260 : in.geo.axisLength() - 24;
    label.slotIndex = index;
    label.lifted = lifted;
    label.width = std::min(label.maxWidth, dockLabelWidth(*title));
    label.rect = dockHoverLabelRect(in.geo, in.metrics, in.layout.frames[index], lifted, label.width);
    switch (in.geo.placement) {
    case DockPlacement::bottom: label.alignment = ui::Alignment::bottom; break;
    case DockPlacement::top: label.alignment = ui::Alignment::top; break;
    case DockPlacement::left: label.alignment = ui::Alignment::leading; break;
    case DockPlacement::right: label.alignment = ui::Alignment::trailing; break;
    }
    return label;
}

Rect dockHoverLabelRect(const DockGeometry& geo, const DockMetrics& metrics, const DockSlotFrame& frame, bool lifted,
                        double width) {
    const DockLengths d = DockLengths::of(metrics);
    const double s = lifted ? dockLiftScale(metrics) : frame.scale;
    const double t = s == frame.scale ? d.inset + d.x * s : d.inset + d.x / 2 + d.x * s / 2;
    const double Q = std::max(t, d.edgeGap + 2 * d.barPadding + d.x) + 10;
    const double A = geo.axisLength(), W = geo.size.width, H = geo.size.height;
    const double centre = frame.start + frame.length / 2;
    switch (geo.placement) {
    case DockPlacement::bottom:
    case DockPlacement::top: {
        const double half = width / 2;
        const double along = half + 12 <= A - 12 - half ? std::clamp(centre, half + 12, A - 12 - half) : A / 2;
        return {along - half, geo.placement == DockPlacement::bottom ? H - Q - 40 : Q, 2 * half, 40};
    }
    case DockPlacement::left:
    case DockPlacement::right: {
        const double along = A - 25 >= 25 ? std::clamp(centre, 25.0, A - 25) : A / 2;
        return {geo.placement == DockPlacement::left ? Q : W - Q - 260, along - 20, 260, 40};
    }
    }
    return {};
}

const DockLayout& DockPlaces::layout() const {
    if (live) {
        const DockLayout& now = live();
        if (now.frames.size() == built.frames.size())
            return now;
    }
    return built;
}

bool dockMovesOnlyPlaces(const std::vector<DockSlot>& slots, const DockLayout& built, const DockLayout& now) {
    if (built.frames.size() != slots.size() || now.frames.size() != slots.size())
        return false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const DockSlot& slot = slots[i];
        const DockSlotFrame &was = built.frames[i], &is = now.frames[i];
        switch (slot.content.kind()) {
        case DockSlotContent::Kind::widget: // laid out at the largest magnified size, whatever it shows at
        case DockSlotContent::Kind::separator: break;
        case DockSlotContent::Kind::app:
        case DockSlotContent::Kind::trash:
        case DockSlotContent::Kind::launcher:
            // A tile that does not magnify is built at its length.
            if (!builtAtRest(slot) && was.length != is.length)
                return false;
            break;
        }
    }
    return true;
}

std::map<UUID, std::uint64_t> dockWidgetCardLooks(const DockRootInputs& in,
                                                  const std::function<bool(const WidgetConfiguration&)>& looked) {
    // Built as a rebuild of the dock would build them: at the main queue's time.
    ui::BuildingFrame building({MainQueue::shared().now().secondsSince1970, false});
    std::map<UUID, std::uint64_t> looks;
    for (std::size_t i = 0; i < in.slots.size() && i < in.layout.frames.size(); ++i) {
        if (in.slots[i].content.kind() != DockSlotContent::Kind::widget)
            continue;
        if (looked && !looked(*in.slots[i].content.widget()))
            continue;
        const WidgetCard card = widgetCard(in, in.slots[i], in.layout.frames[i], false);
        const ui::View shown = card.view.colorScheme(scheme(in.glass));
        looks[in.slots[i].content.widget()->id] = ui::drawnLook(ui::layout(shown, card.size));
    }
    return looks;
}

ui::View DockHoverLabelView(const DockRootInputs& in) { return DockHoverLabelView(in, in.slots); }

ui::View DockHoverLabelView(const DockRootInputs& in, std::span<const DockSlot> slots) {
    // The places the view was built with; without kept tiles, those of these inputs.
    std::shared_ptr<DockPlaces> places = in.tileViews ? in.tileViews->places : nullptr;
    if (!places) {
        places = std::make_shared<DockPlaces>();
        places->live = in.liveLayout;
        places->built = in.layout;
    }
    return hoverLabelView(in, slots, places).id(dockHoverLabelIdentity);
}

namespace {

// The widgets' sizes as one text, the same whatever order the table keeps them in.
std::string widgetSizesKey(const DockMetrics& metrics) {
    std::vector<std::string> sizes;
    sizes.reserve(metrics.widgetSizes.size());
    for (const auto& [id, size] : metrics.widgetSizes)
        sizes.push_back(id.uuidString() + "=" + std::string(rawValue(size)));
    std::sort(sizes.begin(), sizes.end());
    std::string key;
    for (const std::string& size : sizes)
        key += size + ";";
    return key;
}

} // namespace

ui::View DockRootView(const DockRootInputs& in) {
    const DockLengths d = DockLengths::of(in.metrics);
    ui::View glass = glassShape(ui::RoundedRectangle(0.34 * d.thickness, ui::CornerStyle::continuous),
                                ui::RoundedRectangle(0.34 * d.thickness, ui::CornerStyle::continuous), in.glass)
                         .testId("dock.bar");
    if (in.drops && in.drops->model)
        glass = glass.onDrop(dockBarDropTarget(*in.drops));
    // Cells kept from earlier rebuilds read the same places, given this rebuild's layout.
    const std::shared_ptr<DockPlaces> places = in.tileViews ? in.tileViews->places : std::make_shared<DockPlaces>();
    places->live = in.liveLayout;
    places->built = in.layout;
    const ui::View bar = glass.placedBy([places, geo = in.geo, metrics = in.metrics] {
        return snappedToHalfPoints(dockBarRect(geo, places->layout(), metrics));
    });

    std::vector<ui::View> inner{bar};
    if (in.tileViews) {
        in.tileViews->built = 0;
        ++in.tileViews->rebuilds;
    }
    for (std::size_t i = 0; i < in.slots.size() && i < in.layout.frames.size(); ++i)
        inner.push_back(cellView(in, in.slots[i], i, in.layout.frames[i],
                                 dockStagger(i, in.slots.size(), in.isBulkChange), places));
    // Tiles that left the bar take their views with them.
    if (in.tileViews) {
        const auto gone = [&](const auto& entry) { return entry.second.rebuild != in.tileViews->rebuilds; };
        std::erase_if(in.tileViews->entries, gone);
        std::erase_if(in.tileViews->plainCells, gone);
        std::erase_if(in.tileViews->widgetCells, gone);
    }
    inner.push_back(hoverLabelView(in, in.slots, places).id(dockHoverLabelIdentity));

    double dx = 0, dy = 0;
    if (!in.isRevealed) {
        const double e = d.edgeGap + d.thickness + 12;
        switch (in.geo.placement) {
        case DockPlacement::left: dx = -e; break;
        case DockPlacement::bottom: dy = e; break;
        case DockPlacement::right: dx = e; break;
        case DockPlacement::top: dy = -e; break;
        }
    }
    const ui::View sliding = ui::ZStack(ui::Alignment::topLeading, std::move(inner))
                                 .frame(in.geo.size.width, in.geo.size.height, ui::Alignment::topLeading)
                                 .offset(dx, dy)
                                 // Hiding and showing slide the bar out and in rather than cutting.
                                 .animation(ui::Animation::spring(0.3, 1), in.isRevealed ? "revealed" : "hidden")
                                 .testId("dock.slots");
    return ui::ZStack(ui::Alignment::topLeading, {sliding, profileToastView(in), noticeToastView(in)})
        .frame(in.geo.size.width, in.geo.size.height)
        .padding(ui::Edge::top, in.topInset)
        .colorScheme(scheme(in.glass))
        .animation(ui::Animation::easeInOut(0.3), in.glass.dark ? "dark" : "light")
        // A widget made larger or smaller moves the frames and the glass to their new places
        // rather than jumping there.
        .animation(ui::Animation::easeInOut(0.45), widgetSizesKey(in.metrics));
}

} // namespace harbex
