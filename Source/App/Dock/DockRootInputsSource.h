#pragma once

#include "Dock/Views/DockRootView.h"
#include "Dock/Views/Panel/DockPanelRoot.h"
#include "Dock/Views/WidgetTile.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/ObservationTracking.h"
#include "Widgets/Framework/WidgetCardLook.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace harbex {

// What the dock's root view is built from at each rebuild: the feed's layout
// and slots, the state, the tiles' looks, and what the tiles and cards reach
// (opening an item, the drops, the widget cards, their popups). It keeps what
// lasts from one rebuild to the next: each tile's view, the icons at their
// shown size and the cards' fades. Main thread only.
class DockRootInputsSource final : public DockPanelRoot {
public:
    explicit DockRootInputsSource(const Parts& dock);

    // The inputs of a rebuild (kept as the ones drawn).
    DockRootInputs inputs() override;
    // Calls `changed` whenever a value the root view draws from changes, for as
    // long as the subscriptions last; `moved` instead when the pointer or the
    // magnification only moves and scales what the view shows (its placers
    // follow at the next layout: `dockMovesOnlyPlaces`), and `relabeled` when
    // the hovered tile changes and only the hover label shows it (the label
    // for now: `label()`). Without them, those call `changed` too.
    [[nodiscard]] std::vector<Subscription> observeChanges(std::function<void()> changed,
                                                           std::function<void()> moved = {},
                                                           std::function<void()> relabeled = {}) override;
    // The hover label as the root view would build it now (`DockHoverLabelView`).
    ui::View label() override;
    // The widget cards' fades kept for the cards on the bar.
    const WidgetTileFades& tileFades() const override { return widgetFades; }
    // Whether what a card shows changed since the last look (the widget timer's
    // second); nothing changes while the dock has no cards or does not show.
    bool cardsChanged(bool dockShows) override;
    // Whether a card on the bar needs that look: one of a kind that announces
    // none of its changes.
    bool cardsNeedLooks() const override;
    // How often the tile settings were read, for tests.
    int tileSettingsReads() const { return tileSettingsReads_; }

private:
    DockRootInputs make();
    // What the hover label reads of them (`DockHoverLabelView`), without the slots.
    DockRootInputs labelInputs();
    bool onlyTheLabelShowsTheHover();
    DockImageRef shownIcon(const DockImageRef& icon, double side);
    ui::View widgetCard(const WidgetConfiguration& widget, Size size, std::optional<Size> layoutSize,
                        double contentOpacity, double cornerRadius);

    // The settings the tiles are drawn with: "dimHiddenApps", "showRunningDots", "separatorThickness".
    struct TileSettings {
        bool dimHiddenApps = false;
        bool showRunningDots = true;
        double separatorThickness = 1.5;
        static TileSettings read();
        bool operator==(const TileSettings&) const = default;
    };

    // The tile settings as last read: the Mac Dock's part of them is a file read
    // again at each look, too much for every frame of a sweep. Read anew after a
    // change of the settings.
    const TileSettings& tileSettings();

    DockModel& model;
    const DockInteractionState& state;
    DockBarFeed& feed;
    Workspace& workspace;
    DragGhost& ghost;
    Link& dock;
    TileSettings drawnTiles;
    std::optional<TileSettings> readTiles;
    Subscription readTilesKept;
    int tileSettingsReads_ = 0;
    // The bar's layout and slots the last inputs were made with.
    DockLayout builtLayout;
    std::vector<DockSlot> builtSlots;
    // The hovered tile the view shows (its label), as built or relabeled.
    std::optional<std::string> shownHover;
    Subscription widgetsKept;
    WidgetTileFades widgetFades;
    std::optional<std::map<UUID, std::uint64_t>> drawnCardLooks;
    // Each tile's view from the last rebuild: a frame of a magnifying sweep
    // builds only the tiles that changed size.
    DockTileViewCache tileViews;
    // The model's icons as the tiles show them (at the icon size), one object per
    // icon and size: the same icon stays the same picture from frame to frame.
    struct ShownIcon {
        std::weak_ptr<const DockImage> source;
        double side = 0;
        DockImageRef shown;
    };
    std::unordered_map<const DockImage*, ShownIcon> shownIcons;
    // Each card's view from the last rebuild, shown again while it would be built
    // the same: the same inputs, nothing it read changed, its timelines' next date
    // not reached. A magnifying sweep rebuilds the bar sixty times a second, and
    // the cards were a fifth of each rebuild. The second's look builds them anew.
    struct KeptCard {
        WidgetConfiguration widget;
        Size size;
        std::optional<Size> layoutSize;
        double contentOpacity = 1;
        double cornerRadius = 0;
        WidgetCardLookSettings look;
        ui::View view;
        std::optional<double> wake;
        std::shared_ptr<bool> stale;
        std::vector<Subscription> watching; // what it read: a change marks it stale and redraws
    };
    std::unordered_map<UUID, KeptCard> keptCards;
    bool buildsCardsAnew = false;
    // Redraws the dock (from `observeChanges`): a kept card's reads are not the rebuild's own.
    std::function<void()> cardChanged;
};

} // namespace harbex
