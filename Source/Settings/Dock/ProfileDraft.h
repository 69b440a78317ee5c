#pragma once

#include "Dock/Core/DockProfile.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Date.h"
#include "Foundation/Published.h"
#include "Foundation/Signal.h"
#include "Foundation/UUID.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

class DockModel;

// The working copy of one profile edit, with its own undo history. Nothing
// reaches the profile store, the widget list or the active profile before
// `apply`; `revert` takes back everything the applies wrote. Main thread only.
class ProfileDraft {
public:
    struct State {
        std::string name;
        std::string symbol;
        ProfileColor color = ProfileColor::blue;
        std::vector<std::string> entries;
        std::vector<WidgetConfiguration> widgets;
        bool operator==(const State&) const = default;
    };
    using Mutation = std::function<void(State&)>;

    static constexpr double coalescingWindow = 1.5; // seconds between keyed edits that join one step

    // A draft of a stored profile.
    static std::shared_ptr<ProfileDraft> editing(const DockProfile& profile);
    // A draft of a profile to be made, blank or from a preset.
    static std::shared_ptr<ProfileDraft> makeNew(const std::optional<ProfilePreset>& preset = std::nullopt);

    ProfileDraft(const ProfileDraft&) = delete;
    ProfileDraft& operator=(const ProfileDraft&) = delete;

    Published<State> state;
    Published<bool> canUndo{false};
    Published<bool> canRedo{false};
    // Emitted after a successful apply, so views of `isDirty` and `isNew` redraw.
    Signal<> didApply;

    const std::optional<UUID>& profileID() const { return profileID_; }
    bool isDirty() const { return !applied || !(*applied == state.get()); }
    bool isNew() const { return !profileID_.has_value(); }
    bool hasApplied() const { return hasApplied_; }

    void change(const std::optional<std::string>& coalescingKey, const Mutation& mutation);
    void undo();
    void redo();
    // False, with the locked-layout notice, while the layout is locked.
    bool apply(DockModel& model);
    void revert(DockModel& model);

    ProfileDraft() = default; // use `editing` or `makeNew`

private:
    void setState(State next);
    void publishHistory();

    std::optional<UUID> profileID_;
    std::optional<State> applied;
    std::optional<DockProfile> originalProfile;
    std::vector<WidgetConfiguration> originalWidgets;
    UUID originalActive;
    bool hasApplied_ = false;
    // The profile an apply had to create because the edited one was gone; revert removes it.
    std::optional<UUID> createdByApply;
    std::vector<State> undoStack, redoStack;
    std::optional<std::pair<std::string, Date>> lastCoalesced;
};

} // namespace harbex
