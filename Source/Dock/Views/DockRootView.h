#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Dock/Core/DockNotice.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Layout/DockLayout.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Views/DockDropDelegates.h"
#include "Dock/Views/DockTileView.h"
#include "Dock/Views/DockWidgetPager.h"
#include "Dock/Views/WidgetTile.h"
#include "Look/DockGlassStyle.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace harbex {

// The dock's recurring lengths for an icon size x.
struct DockLengths {
    double x = 0;
    double edgeGap = 0;    // J: screen edge to the bar's outer side
    double barPadding = 0; // K: bar's outer side to the tiles
    double inset = 0;      // g = J + K: screen edge to the tiles
    double thickness = 0;  // x + 2K: the bar across the dock
    double iconMargin = 0; // the transparent margin of a standard icon
    static DockLengths of(const DockMetrics& metrics);
};

// Every piece of the dock sits on the half-point grid: the rectangle's edges
// go to the nearest multiple of 0.5 (halfway away from zero) and a maximum
// below its minimum becomes the minimum.
Rect snappedToHalfPoints(Rect rect);

// Puts `view` into `rect` (dock view coordinates, snapped) with `alignment`;
// the result fills its container so that the rectangle lands where it says.
// `testId` names the framed view (the rectangle itself) for tests.
ui::View placed(const ui::View& view, Rect rect, ui::Alignment alignment = ui::Alignment::center,
                const std::string& testId = {});

// The bar's rectangle in the dock view.
Rect dockBarRect(const DockGeometry& geo, const DockLayout& layout, const DockMetrics& metrics);

// A slot's rectangle: `depth` across the dock, `inset` from the screen edge.
Rect dockSlotRect(const DockGeometry& geo, double start, double length, double depth, double inset);

// The appearance delay of slot `index` of `count` while a bulk change runs:
// the middle first, both ends 0.32 s later.
double dockStagger(std::size_t index, std::size_t count, bool bulkChange);

// What one item tile shows besides its slot, as the model says it.
struct DockTileState {
    DockImageRef icon;
    std::optional<LaunchPhase> launch;
    std::optional<Date> nod;
    bool dimmed = false;
    // Has a running app (or is a folder with one) and its indicator is wanted.
    bool showsDot = false;
    bool backgroundOnly = false;
    bool terminating = false;
    // The app's badge (app tiles only).
    std::optional<std::string> badge;
    // The progress the app shows (0…1), and whether it asks for attention (app tiles only).
    std::optional<double> progress;
    bool attention = false;
};

// Where the dock's view finds the bar's frames each time it is laid out: the live layout
// (the pointer's, as it moves) while it has the slots the view was built with, the layout it
// was built from otherwise. A sweep of the pointer moves and scales the view's cells without
// building them again.
struct DockPlaces {
    std::function<const DockLayout&()> live;
    DockLayout built;

    const DockLayout& layout() const;
    const DockSlotFrame& frame(std::size_t index) const { return layout().frames[index]; }
};

// Whether the bar going from `built` (what the view was built from) to `now` only moves and
// scales what the view shows: its cells follow at the next layout without a rebuild. A widget's
// card and a tile drawn at its own length are built for that length.
bool dockMovesOnlyPlaces(const std::vector<DockSlot>& slots, const DockLayout& built, const DockLayout& now);

// The tile views of the last rebuild, kept by the panel that rebuilds the dock.
// While the pointer sweeps a magnifying dock every tile is the view it was in the
// last frame: the tiles near the pointer show it larger, and the others only move.
// Each is taken from here instead of being built again. An entry holds the actions
// of the rebuild that made it, so only an owner whose actions stay the same for its
// whole life keeps one.
struct DockTileViewCache {
    // What a tile's view is built from, besides its item, its place on the bar and the
    // length it is shown at.
    struct Key {
        DockImageRef icon;
        std::optional<Date> nod;
        bool dimmed = false;
        std::optional<std::string> badge;
        double length = 0; // built at: the tile's length at rest
        double iconSize = 0;
        DockPlacement placement = DockPlacement::bottom;
        LaunchAnimation style = LaunchAnimation::bounce;
        bool fileTarget = false, open = false, highlighted = false, dragged = false;
        double lift = 1;
        bool drops = false, locked = false;
        int trashDrops = 0; // the Trash gulps at each new count
        std::optional<double> progress;
        bool attention = false;
        bool operator==(const Key&) const = default;
    };
    // What the tile's whole cell adds to the tile: its slot's place and its running dot.
    struct CellKey {
        const ui::Node* tile = nullptr; // the tile's view, kept above
        std::size_t index = 0;          // the slot's, where its placers read its frame
        double iconSize = 0;
        DockGeometry geo;
        bool dot = false, backgroundOnly = false;
        double stagger = 0;
        bool operator==(const CellKey&) const = default;
    };
    struct Entry {
        DizeDoem item;
        Key key;
        ui::View core;             // the tile at its length at rest
        ui::View view;             // drawn at the length its place gives it
        std::uint64_t rebuild = 0; // the last rebuild that showed it
        // The cell last built around `view`: a frame of a magnifying sweep moves
        // only the cells near the pointer, and the rest are the same views again.
        std::optional<CellKey> cellKey;
        ui::View cell;
        ui::View face; // the tile under its lift, kept while only the lift changes
    };
    std::unordered_map<std::string, Entry> entries; // by slot id
    // A cell of the last rebuild that holds no item tile, with what it was built from.
    template <class Key>
    struct KeptCell {
        std::optional<Key> key;
        ui::View cell;
        std::uint64_t rebuild = 0; // the last rebuild that showed it
    };
    // What the launcher's cell and a separator's are built from, and the cells.
    struct PlainCellKey {
        std::size_t index = 0;
        double length = 0; // built at
        DockGeometry geo;
        DockMetrics metrics;
        double separatorThickness = 0, stagger = 0;
        bool highlighted = false, open = false;
        bool clicks = false; // the launcher's click is there (the panel sets it after its first rebuild)
        bool operator==(const PlainCellKey&) const = default;
    };
    std::unordered_map<std::string, KeptCell<PlainCellKey>> plainCells; // by slot id
    // What a widget's cell adds to the card the widget drew, and the cells.
    struct WidgetCellKey {
        const ui::Node* card = nullptr; // kept alive by the cell
        std::size_t index = 0;
        Size laidOut; // the slot's rectangle as the card was laid out for it
        DockGeometry geo;
        DockMetrics metrics;
        double stagger = 0;
        bool dragged = false, clicks = false;
        const void* catcher = nullptr; // what pages it, kept by the view's state
        bool drops = false, locked = false;
        bool operator==(const WidgetCellKey&) const = default;
    };
    std::unordered_map<std::string, KeptCell<WidgetCellKey>> widgetCells; // by slot id
    // The hover label's capsule, with what it shows.
    struct Label {
        std::optional<std::string> title;
        double width = 0;
        DockGlassStyle glass;
        ui::View capsule;
    };
    Label label;
    // What the kept cells' placers read: one for the cache's life, given each rebuild's layout.
    std::shared_ptr<DockPlaces> places = std::make_shared<DockPlaces>();
    std::uint64_t rebuilds = 0;
    // The tiles built in the last rebuild (the rest were taken from here).
    int built = 0;
};

// Everything one rebuild of the dock reads. The panel fills it from the dock
// model, the interaction state and the settings.
struct DockRootInputs {
    std::vector<DockSlot> slots;
    DockLayout layout;
    // The bar's layout as the pointer and the magnification have it at each layout of the
    // view (`DockPlaces`); none: `layout` throughout.
    std::function<const DockLayout&()> liveLayout;
    DockMetrics metrics;
    DockGeometry geo;
    DockGlassStyle glass;
    double topInset = 0;
    bool isRevealed = true;

    bool isHovering = false;
    std::optional<std::string> hoveredID;
    bool labelsAllowed = true;
    bool popupVisible = false;
    bool menuOpen = false;
    std::optional<std::string> draggingID;
    std::optional<std::string> previewedID;
    bool previewIsShowing = false;
    std::optional<std::string> openTileID;
    std::optional<std::string> fileDropTargetID;
    std::optional<DockProfile> profileToast;
    std::optional<DockNotice> notice;

    bool isBulkChange = false;
    std::optional<EmergingApps> emerging;

    bool showRunningDots = true;
    double separatorThickness = 1.5;
    LaunchAnimation launchStyle = LaunchAnimation::bounce;
    std::optional<std::string> launcherProfileName;

    std::function<DockTileState(const DizeDoem&)> tileState;
    std::function<void(const DizeDoem&)> open;
    std::function<void()> onLauncherClick;

    // Drags and drops: without an environment (or its model) the dock takes
    // none and starts none. A locked layout starts no drags.
    std::optional<DockDropEnvironment> drops;
    bool layoutLocked = false;
    // The Trash gulps each time this changes (the model's count of arrivals).
    int trashDrops = 0;
    // The widget cards' layout switches; without them a card follows its size at once.
    WidgetTileFades* widgetFades = nullptr;
    // Draws a widget's card (the widget frame's registry) at `size`, laid out
    // for `layoutSize`, its content at `contentOpacity`; without it a card
    // shows its title.
    std::function<ui::View(const WidgetConfiguration&, Size size, std::optional<Size> layoutSize, double contentOpacity,
                           double cornerRadius)>
        widgetCard;
    // A click on a widget's card (its popup opens beside the tile).
    std::function<void(const WidgetConfiguration&)> onWidgetClick;
    // What scrolling over a widget's card pages, by kind; none: the card's own
    // content takes the scrolling.
    std::function<std::optional<DockWidgetPager>(DockWidgetKind, const std::string&)> widgetPager =
        DockWidgetPager::pager;
    // Tile views kept from the last rebuild; none builds every tile anew.
    DockTileViewCache* tileViews = nullptr;
};

// The width of a hover label for `title`: its text, 2 points of slack and 12 of padding each side.
double dockLabelWidth(const std::string& title);

// Where the hover label goes, or none when no label shows.
struct DockHoverLabel {
    std::string title;
    Rect rect;
    double maxWidth = 0;
    ui::Alignment alignment = ui::Alignment::center;
    // What `dockHoverLabelRect` places it by as the slot moves.
    std::size_t slotIndex = 0;
    bool lifted = false;
    double width = 0;
};
std::optional<DockHoverLabel> dockHoverLabel(const DockRootInputs& inputs);
// The same among `slots`, which stand for `inputs.slots` (left empty by whoever builds the label alone).
std::optional<DockHoverLabel> dockHoverLabel(const DockRootInputs& inputs, std::span<const DockSlot> slots);
// The label's rectangle over a slot at `frame`, the label `width` wide (`dockLabelWidth`);
// `lifted`: the slot is highlighted (it rises rather than grows).
Rect dockHoverLabelRect(const DockGeometry& geo, const DockMetrics& metrics, const DockSlotFrame& frame, bool lifted,
                        double width);

bool dockSlotHighlighted(const DockRootInputs& inputs, const DockSlot& slot);
// Whether the slot lifts when hovered: it does not magnify, or the bar does not.
bool dockSlotLiftsWhenHovered(const DockMetrics& metrics, const DockSlot& slot);
double dockLiftScale(const DockMetrics& metrics);

// The emerging app's folder frame, when the slot is coming out of a folder on the bar.
std::optional<DockSlotFrame> dockEmergingFrame(const DockRootInputs& inputs, const DockSlot& slot);

// What each widget card on the bar draws at the main queue's time, one number
// per card (the UI layer's drawn look), by widget: while they stay the same, a
// new second changes nothing on the bar and the dock need not draw again.
// `looked` picks the cards to build (all when empty).
std::map<UUID, std::uint64_t> dockWidgetCardLooks(const DockRootInputs& inputs,
                                                  const std::function<bool(const WidgetConfiguration&)>& looked = {});

// The whole dock: bar, tiles, hover label and toasts. Test ids: "dock.bar",
// "dock.slots" (the sliding stack), "slot:<id>", "tile:<id>" (the tile button),
// "dot:<id>", "dock.label", "dock.profileToast", "dock.noticeToast", "tile:<id>.badge",
// "widget:<uuid>" (a card) and "drop:<id>" (a slot's drop target).
// The hover label's place in the dock's view, and the label as `DockRootView` builds it:
// the panel puts a new one there when only the hovered tile changed.
inline constexpr const char* dockHoverLabelIdentity = "dock.hoverLabel";
ui::View DockHoverLabelView(const DockRootInputs& inputs);
ui::View DockHoverLabelView(const DockRootInputs& inputs, std::span<const DockSlot> slots);

ui::View DockRootView(const DockRootInputs& inputs);

} // namespace harbex
