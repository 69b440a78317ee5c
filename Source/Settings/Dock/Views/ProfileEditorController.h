#pragma once

#include "Foundation/Geometry.h"
#include "Settings/Dock/ProfileDraft.h"
#include "Widgets/Framework/PopupPresence.h"

#include <memory>

namespace harbex {

class DockModel;
namespace ui {
class Panel;
class Popover;
} // namespace ui

// The floating panel that shows the profile editor for one draft. Cancel and
// Escape revert what Apply wrote before closing; a close on its own keeps it.
class ProfileEditorController {
public:
    static constexpr double startScale = 0.94; // the panel grows in from 94 % of its size

    ProfileEditorController(std::shared_ptr<ProfileDraft> draft, DockModel& model);
    ~ProfileEditorController();
    ProfileEditorController(const ProfileEditorController&) = delete;
    ProfileEditorController& operator=(const ProfileEditorController&) = delete;

    // Centred on the primary screen's visible frame, made key.
    void show();
    // Animates the panel out, then orders it out.
    void close();
    void cancel();
    // Keeps the panel sized to the card, about its centre; changes under half a point are ignored.
    void fit(Size size);
    // Moves the panel by the pointer's travel (a drag on the card's empty surface).
    void moveBy(Point travel);
    // "Add App": the app picker in a popover hanging below the button; a
    // second press closes it. Picking an app keeps it open.
    void toggleAppPicker();
    // The picker's popover while it shows; none otherwise.
    ui::Popover* appPicker() const;

    bool isVisible() const;
    Rect frame() const;
    const std::shared_ptr<ProfileDraft>& draft() const { return draft_; }
    const PopupPresence& presence() const { return presence_; }

private:
    std::shared_ptr<ProfileDraft> draft_;
    DockModel& model;
    std::unique_ptr<ui::Panel> panel;
    std::unique_ptr<ui::Popover> picker;
    PopupPresence presence_;
    Size reportedSize;
    bool closing = false;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

// The entry points of the profile editor: one current editor at a time.
namespace ProfileEditor {

// The dock's model that applies write to; without it nothing is presented.
// Editors made with an earlier model are dropped with it.
void setModel(DockModel* model);
ProfileEditorController* controller();
// Closes a visible editor without reverting it, then shows one for `draft`.
void present(std::shared_ptr<ProfileDraft> draft);
// The editor for a stored profile; an unknown id does nothing.
void edit(const UUID& id);
// A new profile, blank or from a preset.
void create(const std::optional<ProfilePreset>& preset = std::nullopt);
void resetForTesting();
// An editor began to animate out / has been ordered out (its own calls).
void closing(ProfileEditorController* editor);
void closed(ProfileEditorController* editor);

} // namespace ProfileEditor

} // namespace harbex
