/*
 * Shows a profile draft in a floating panel and manages that panel from opening to release.
 * ProfileEditor owns the controllers: present creates the current one, and show sizes, centres and
 * animates it in. Closing goes in stages: the controller moves from current to the leaving list,
 * animates out, hides its panel and is destroyed in a later main-queue task. Callbacks that can
 * outlive a controller check its weak lifetime token before touching it.
 */
#include "Settings/Dock/Views/ProfileEditorController.h"

#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Foundation/MainQueue.h"
#include "Settings/Dock/ProfileEditing.h"
#include "Settings/Dock/Views/ProfileEditorView.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace harbex {

ProfileEditorController::ProfileEditorController(std::shared_ptr<ProfileDraft> draft, DockModel& model)
    : draft_(std::move(draft)), model(model) {
    // Expires when the controller is destroyed. Each callback below tests it before using the
    // captured this, which is sound only while callbacks and destruction share a thread.
    std::weak_ptr<int> alive = lifetime;
    ProfileEditorActions actions;
    actions.cancel = [this, alive] {
        if (!alive.expired())
            cancel();
    };
    actions.close = [this, alive] {
        if (!alive.expired())
            close();
    };
    actions.onSize = [this, alive](Size size) {
        if (!alive.expired())
            fit(size);
    };
    actions.onWindowDrag = [this, alive](Point travel) {
        if (!alive.expired())
            moveBy(travel);
    };
    actions.showAppPicker = [this, alive] {
        if (!alive.expired())
            toggleAppPicker();
    };
    presence_.startScale = startScale;
    presence_.origin = {0.5, 0.5};
    auto shown = draft_;
    panel = std::make_unique<ui::Panel>([this, shown, &model, actions, alive] {
        ui::View card = ProfileEditorView(shown, model, actions);
        // Every change of the card's size reaches fit, after the build.
        const Size size = ui::sizeThatFits(card, ui::Proposal{});
        // Remembering the last size keeps an unchanged rebuild from queuing another resize. The
        // posted call goes through onSize and its lifetime check, since the editor may be gone by
        // the time it runs.
        if (size != reportedSize) {
            reportedSize = size;
            MainQueue::shared().post([onSize = actions.onSize, size] { onSize(size); });
        }
        // Applied after measuring, so the scale of the entrance and exit never reaches fit as a
        // change of size.
        return presence_.apply(card);
    });
    panel->setCanBecomeKey(true);
    panel->onCancel = actions.cancel;
}

// Defined here because the header only forward-declares Panel and Popover, and unique_ptr needs
// the complete types to delete them.
ProfileEditorController::~ProfileEditorController() = default;

void ProfileEditorController::toggleAppPicker() {
    if (picker && picker->isVisible()) {
        picker->hide();
        return;
    }
    // The button's frame as laid out, in the panel's points.
    std::optional<Rect> button;
    // The first node with the button's identity wins; once it is found, later nodes are skipped.
    ui::visit(panel->scene().layout(), [&](const ui::LayoutNode& node) {
        if (button)
            return false;
        if (node.node && node.node->testIdentity == "profileEditor.addApp")
            button = node.frame;
        return !button;
    });
    if (!button)
        return;
    // Built on first use and then reused. The content closure reads the draft's entries on each
    // build, so it needs no update from here.
    if (!picker) {
        // The list leaves out what the draft already holds, as it changes.
        auto shown = draft_;
        picker = std::make_unique<ui::Popover>([shown] {
            const auto& entries = shown->state.get().entries;
            return AppPicker(std::set<std::string>(entries.begin(), entries.end()),
                             [shown](const std::string& path) { ProfileEditing::addApp(*shown, path); });
        });
        picker->setBackground(ui::PopoverBackground::opaque);
        picker->setOwner(panel.get()); // over the editor, whatever raises the editor
    }
    // The button's frame is relative to the panel while the popover is placed on the screen: a
    // panel at (400, 300) and a button at (20, 250) give (420, 550).
    const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
    picker->show(Rect(origin.x() + button->minX(), origin.y() + button->minY(), button->width(), button->height()),
                 ui::Edge::bottom);
    picker->orderFront();
}

ui::Popover* ProfileEditorController::appPicker() const {
    return picker && picker->isVisible() ? picker.get() : nullptr;
}

void ProfileEditorController::show() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !panel)
        return;
    const QRect visible = screen->availableGeometry();
    // This card exists only to be measured, so it gets no actions. On a 1440-point-wide area
    // starting at 0, a 400-point card lands at x = 520.
    const Size size = ui::sizeThatFits(ProfileEditorView(draft_, model, {}), ui::Proposal{});
    const double x = std::round(visible.x() + (visible.width() - size.width) / 2);
    const double y = std::round(visible.y() + (visible.height() - size.height) / 2);
    // Cleared before the panel appears, with present called last, so the entrance starts from the
    // hidden state.
    presence_.shown = false;
    // A sheet of the settings window: kept over it when the window manager raises it.
    panel->setOwner(SettingsWindowController::window());
    panel->setFrame(Rect(x, y, size.width, size.height));
    panel->show();
    panel->orderFront();
    panel->activateWindow();
    presence_.present();
}

void ProfileEditorController::moveBy(Point travel) {
    if (!isVisible() || (travel.x == 0 && travel.y == 0))
        return;
    const Rect old = panel->frame();
    panel->setFrame(Rect(std::round(old.origin.x + travel.x), std::round(old.origin.y + travel.y), old.size.width,
                         old.size.height));
}

bool ProfileEditorController::isVisible() const { return panel && panel->isVisible(); }

Rect ProfileEditorController::frame() const { return panel ? panel->frame() : Rect(); }

void ProfileEditorController::fit(Size size) {
    // A size reported before the panel is visible can be dropped, because show measures the card
    // itself.
    if (!isVisible() || size.width <= 0 || size.height <= 0)
        return;
    const Rect old = panel->frame();
    if (std::abs(old.size.width - size.width) <= 0.5 && std::abs(old.size.height - size.height) <= 0.5)
        return;
    // Growing about the centre: a 400 by 300 panel at (100, 100) has its centre at (300, 250), so
    // a height of 360 moves its top to 70.
    const double cx = old.origin.x + old.size.width / 2;
    const double cy = old.origin.y + old.size.height / 2;
    panel->setFrame(Rect(std::round(cx - size.width / 2), std::round(cy - size.height / 2), size.width, size.height));
}

void ProfileEditorController::cancel() {
    draft_->revert(model);
    close();
}

void ProfileEditorController::close() {
    // The panel stays visible while it animates out, so the flag is what stops a second close from
    // starting another dismissal.
    if (!isVisible() || closing)
        return;
    closing = true;
    if (picker)
        picker->hide();
    // Must come before the dismissal: it moves this editor to the leaving list, where closed looks
    // for it, and frees the current slot so a new editor does not destroy this one mid-animation.
    ProfileEditor::closing(this);
    std::weak_ptr<int> alive = lifetime;
    presence_.dismiss([this, alive] {
        // A change of model can destroy the editor while it is still animating.
        if (alive.expired())
            return;
        panel->hide();
        closing = false;
        ProfileEditor::closed(this);
    });
}

namespace {

// An editor is owned by current or by leaving, not both. The model is not owned and has to outlive
// the editors that refer to it.
struct Editors {
    DockModel* model = nullptr;
    std::unique_ptr<ProfileEditorController> current;
    // Editors animating out, kept until their panel is ordered out.
    std::vector<std::unique_ptr<ProfileEditorController>> leaving;
};

Editors& editors() {
    static Editors e;
    // The static initializer registers the cleanup once, on first use, so remaining editors are
    // dropped at quit rather than during static destruction.
    static const bool released = (ui::releaseAtQuit([] {
                                      e.current.reset();
                                      e.leaving.clear();
                                  }),
                                  true);
    (void)released;
    return e;
}

} // namespace

void ProfileEditor::setModel(DockModel* model) {
    auto& e = editors();
    // Open editors apply to the model they were made with: they go with it.
    if (e.model != model) {
        e.current.reset();
        e.leaving.clear();
    }
    e.model = model;
}

void ProfileEditor::closing(ProfileEditorController* editor) {
    auto& e = editors();
    if (e.current.get() == editor)
        e.leaving.push_back(std::move(e.current));
}

void ProfileEditor::closed(ProfileEditorController* editor) {
    auto& e = editors();
    const auto it =
        std::find_if(e.leaving.begin(), e.leaving.end(), [editor](const auto& c) { return c.get() == editor; });
    // An editor that was not handed over by closing is not in the list and stays with its owner.
    if (it == e.leaving.end())
        return;
    // Released after the current call returns: the presence that called is the editor's own.
    auto released = std::make_shared<std::unique_ptr<ProfileEditorController>>(std::move(*it));
    e.leaving.erase(it);
    // The shared_ptr keeps this lambda copyable, which a captured unique_ptr would not.
    MainQueue::shared().post([released] { released->reset(); });
}

ProfileEditorController* ProfileEditor::controller() { return editors().current.get(); }

void ProfileEditor::present(std::shared_ptr<ProfileDraft> draft) {
    auto& e = editors();
    if (!e.model)
        return;
    // A visible editor moves to the leaving list here and finishes its animation; one that is not
    // visible is destroyed by the assignment below.
    if (e.current && e.current->isVisible())
        e.current->close();
    e.current = std::make_unique<ProfileEditorController>(std::move(draft), *e.model);
    e.current->show();
}

void ProfileEditor::edit(const UUID& id) {
    for (const auto& profile : DockProfileStore::shared().profiles.get()) {
        if (profile.id == id) {
            present(ProfileDraft::editing(profile));
            return;
        }
    }
}

void ProfileEditor::create(const std::optional<ProfilePreset>& preset) { present(ProfileDraft::makeNew(preset)); }

// Destroys the editors at once, without animation, and clears the model, so present does nothing
// until setModel is called again.
void ProfileEditor::resetForTesting() { editors() = Editors{}; }

} // namespace harbex
