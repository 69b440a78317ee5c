#pragma once

#include "Foundation/Geometry.h"
#include "Settings/Dock/ProfileDraft.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <set>

namespace harbex {

class DockModel;

struct ProfileEditorActions {
    std::function<void()> cancel; // reverts what Apply wrote, then closes
    std::function<void()> close;  // closes without reverting, after a successful Save
    std::function<void(Size)> onSize;
    // The card's empty surface and its top edge move the panel: the pointer's
    // travel since the last report, in points.
    std::function<void(Point)> onWindowDrag;
    // "Add App": the app picker opens in its own popover under the button (or
    // closes when it is open), so that the card neither clips nor covers it.
    std::function<void()> showAppPicker;
};

// The card that creates or edits one profile through its draft: the header
// (badge, name, colours, symbols), the preview bar with its add row, and the
// footer with Cancel, Apply and Save. The card keeps the draft alive.
ui::View ProfileEditorView(const std::shared_ptr<ProfileDraft>& draft, DockModel& model,
                           const ProfileEditorActions& actions);

// The preview bar alone: the profile's dock in the dock's own glass.
ui::View ProfilePreviewBar(const std::shared_ptr<ProfileDraft>& draft, DockModel& model);

// The "Add App" popover's list.
ui::View AppPicker(const std::set<std::string>& exclude, std::function<void(const std::string&)> add);

inline constexpr double profileEditorMargin = 28; // points around the card, room for its shadow

} // namespace harbex
