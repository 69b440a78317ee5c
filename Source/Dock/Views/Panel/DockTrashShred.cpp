/*
 * Plays the shredding in a click-through panel laid over the Trash tile, then clears the model's
 * shredding flag and refreshes the Trash, at once if the dock cannot show it.
 */
#include "Dock/Views/Panel/DockTrashShred.h"

#include "Dock/Model/DockModel.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

namespace harbex {

DockTrashShred::DockTrashShred(DockModel& model, ui::Panel& panel, Link& dock)
    : model(model), panel(panel), dock(dock) {}

DockTrashShred::~DockTrashShred() = default;

void DockTrashShred::play(const TrashShred& shred) {
    DockModel* model = &this->model;
    // The flag guards against a second ending: whichever call comes first clears it and refreshes,
    // and a later one does nothing.
    auto finish = [model] {
        if (model->shredding.get()) {
            model->shredding = false;
            model->trash.refresh();
        }
    };
    const auto trash = dock.trashIconOnScreen();
    if (!trash || dock.isSuppressed() || !panel.isVisible()) {
        finish();
        return;
    }
    const Point drop = ui::Services::shared().pointer().location();
    if (!overlay) {
        overlay = std::make_unique<ui::Panel>([this] { return shredder_.view(); });
        overlay->setIgnoresMouseEvents(true);
    }
    overlay->setLevel(panel.level());
    ui::Panel* shown = overlay.get();
    shredder_.play(
        shred, *trash, drop, model->trash.icon(shred.wasFull), model->trash.icon(true), panel.scene().reducesMotion(),
        [] {},
        [shown, finish] {
            shown->hide();
            finish();
        });
    if (const auto& scene = shredder_.current()) {
        // The scene's positions count from its own frame's corner, so panel and content both take
        // exactly that frame.
        shown->setFrame(scene->frame);
        shown->scene().setSize(scene->frame.size);
        shown->show();
        shown->orderFront();
        shown->scene().invalidate();
    }
}

} // namespace harbex
