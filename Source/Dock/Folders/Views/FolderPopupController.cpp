/*
 * Opens and closes the single folder popup. Toggles and close requests go to the toggle rules,
 * which call back through hooks: present builds the view for the folder's kind, places the panel
 * and starts the grow-in, while dismiss starts the fade and clears the panel later. The host draws
 * through card, which reads the current view, shown and aim, so these must stay valid until the
 * content closure is replaced.
 */
#include "Dock/Folders/Views/FolderPopupController.h"

#include "Dock/Folders/Views/AppFolderView.h"
#include "Dock/Folders/Views/FinderFolderView.h"
#include "Dock/Folders/Views/FolderCard.h"
#include "Dock/Folders/Views/QuickLookPresenter.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockTrace.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

// The placement rules are written for screens whose y grows upwards; mirroring
// y turns our screens into that and back.
Rect mirrored(const Rect& r) { return Rect(r.minX(), -r.maxY(), r.size.width, r.size.height); }

} // namespace

// services is declared before rules, so it is already filled when the interval is read from it.
// The hooks look up their targets when called, which lets onVisibilityChange be set after
// construction.
FolderPopupController::FolderPopupController(Services s)
    : services(std::move(s)), rules(FolderPopupToggle::Hooks{
                                        .resolves =
                                            [this](const std::string& t) {
                                                return services.model && services.model->folders.folder(t).has_value();
                                            },
                                        .present = [this](const std::string& t, Rect tile) { present(t, tile); },
                                        .dismiss = [this] { dismiss(); },
                                        .trace =
                                            [this](const std::string& line) {
                                                // Without a trace of its own the popup writes the dock's.
                                                if (services.trace)
                                                    services.trace(line);
                                                else
                                                    DockTrace::note([&] { return line; });
                                            },
                                        .onVisibilityChange =
                                            [this](bool visible) {
                                                if (onVisibilityChange)
                                                    onVisibilityChange(visible);
                                            },
                                    },
                                    services.doubleClickInterval) {
    services.host->onCancel = [this] { close(); };
    services.host->onMouseDown = [this](const FolderPopupMouseDown& event) { mouseDown(event); };
}

FolderPopupController::~FolderPopupController() {
    pendingOrderOut.cancel();
    // The callbacks and the content closure capture this, so they are detached from the host
    // before the members go.
    services.host->onCancel = nullptr;
    services.host->onMouseDown = nullptr;
    services.host->setContent([] { return EmptyView(); });
}

// Mirroring turns a tile from y 900 to 960 into -960 to -900. If the rules then answer with an
// origin of -850 for a panel 500 high, its top edge is -350, which turns back into y 350, and the
// panel ends at 850, above the tile.
Rect FolderPopupController::panelFrame(const Rect& tile, Size panel, DockPlacement placement,
                                       const Rect& visibleFrame) {
    const Point up = folderPopupOrigin(mirrored(tile), panel, placement, mirrored(visibleFrame));
    return Rect(up.x, -(up.y + panel.height), panel.width, panel.height);
}

bool FolderPopupController::toggle(const std::string& token, const Rect& tile, DockPlacement where,
                                   const Rect& visible) {
    // Stored before the rules run, because present and card take the placement and the limits from
    // these members.
    placement = where;
    visibleFrame = visible;
    return rules.toggle(token, tile, MainQueue::shared().now());
}

void FolderPopupController::close() {
    if (!services.host->isVisible())
        return;
    rules.close(MainQueue::shared().now());
}

View FolderPopupController::card() {
    const Size limit = folderCardLimit(visibleFrame);
    View content = EmptyView();
    // The browser takes the smaller value on each axis: a limit of 700 by 600 gives 700 by 520.
    // The app view received the limit at construction and gets no frame here.
    if (finderView_)
        content = finderView_->body(MainQueue::shared().now())
                      .frame(std::min(limit.width, FinderFolderView::width),
                             std::min(limit.height, FinderFolderView::height));
    else if (appView_)
        content = appView_->body();
    return FolderCard::body(content, shown.get(), aim);
}

void FolderPopupController::present(const std::string& token, const Rect& tile) {
    // A task left from an earlier close must not take down the new card or cut its leaving short.
    pendingOrderOut.cancel();
    appView_.reset();
    finderView_.reset();
    // Set without animation, so the new card starts small and transparent and the animated change
    // at the end has something to grow from.
    shown = false;

    const auto folder = services.model->folders.folder(token);
    // The view holds on to the closure below, so it checks a token that expires with the
    // controller before it touches this.
    std::weak_ptr<int> alive = lifetime;
    auto closeCard = [this, alive] {
        if (!alive.expired())
            close();
    };
    const Size limit = folderCardLimit(visibleFrame);
    if (folder && folder->finder()) {
        finderView_ =
            std::make_unique<FinderFolderView>(token, *services.model, closeCard, services.popup, services.home);
        finderView_->locate();
    } else {
        // A token whose record is gone also lands here, since folder is empty then.
        appView_ = std::make_unique<AppFolderView>(token, *services.model, limit, closeCard, services.popup);
    }

    // The content comes first because fittingSize measures it; frame and aim follow before the
    // panel is shown.
    services.host->setContent([this] { return card(); });
    const Size size = services.host->fittingSize();
    const Rect frame = panelFrame(tile, size, placement, visibleFrame);
    services.host->setFrame(frame);
    // The card grows out of its tile, which lies just outside it: a unit point of the
    // card within its margin, kept within a fifth of the card beyond its edges.
    const Rect card = frame.insetBy(FolderCard::margin, FolderCard::margin);
    // For a card 300 high starting at y 100, a tile centred at 430 gives 1.1, and one at 500 gives
    // 1.33, held at 1.2. A card without area keeps the previous aim, which avoids dividing by
    // zero.
    if (card.width() > 0 && card.height() > 0)
        aim = {std::clamp((tile.midX() - card.minX()) / card.width(), -0.2, 1.2),
               std::clamp((tile.midY() - card.minY()) / card.height(), -0.2, 1.2)};
    services.host->orderFront();
    withAnimation(Animation::spring(0.3, 0.86), [this] { shown = true; });
}

void FolderPopupController::dismiss() {
    QuickLookPresenter::shared().closeIfVisible();
    withAnimation(Animation::easeIn(dismissDuration), [this] { shown = false; });
    std::weak_ptr<int> alive = lifetime;
    // The panel and its views stay for the 0.22 seconds of the fade, because card still draws
    // them. If a card is open again by then, nothing is torn down.
    pendingOrderOut = MainQueue::shared().postAfter(dismissDuration, [this, alive] {
        if (alive.expired() || isOpen())
            return;
        services.host->orderOut();
        // The closure that draws the views is replaced before they are destroyed.
        services.host->setContent([] { return EmptyView(); });
        appView_.reset();
        finderView_.reset();
    });
}

void FolderPopupController::mouseDown(const FolderPopupMouseDown& event) {
    if (!isOpen())
        return;
    using Where = FolderPopupMouseDown::Where;
    switch (event.where) {
    case Where::previewWindow:
    case Where::keepsPopupsOpen: return;
    case Where::dockPanel:
        // The pointer decides here, unlike for other windows, because a press in the dock can
        // belong to a click that reaches toggle.
        if (rules.closesOnDockMouseDown(event.pointer))
            close();
        return;
    case Where::otherApplication:
    case Where::otherWindow: close(); return;
    }
}

} // namespace harbex
