/*
 * Holds a profile edit as whole-state snapshots, so undo and redo just swap complete states
 * between two stacks. Edits come in through change, and setState is the common path by which
 * edits, undo and redo publish a new state and then refresh the history flags. Both factories
 * record the widgets and active profile found at the start, which revert later writes back.
 * Applying can be repeated; the first successful one arms revert, and a revert disarms it until
 * the next.
 */
#include "Settings/Dock/ProfileDraft.h"

#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/View.h"

#include <algorithm>

namespace harbex {

namespace {

// Edits of a draft move the preview's tiles with the dock's own spring.
ui::Animation draftSpring() { return ui::Animation::spring(0.5, 0.85); }

std::vector<WidgetConfiguration> storedWidgets() {
    return WidgetConfiguration::list(WidgetSettings::dockWidgets.data(*UserDefaults::standard()));
}

std::vector<UUID> idsOf(const std::vector<WidgetConfiguration>& widgets) {
    std::vector<UUID> ids;
    for (const auto& widget : widgets)
        ids.push_back(widget.id);
    return ids;
}

bool colorUsed(const std::vector<DockProfile>& profiles, ProfileColor color) {
    return std::any_of(profiles.begin(), profiles.end(), [&](const DockProfile& p) { return p.color == color; });
}

std::optional<DockProfile> storedProfile(const UUID& id) {
    for (const auto& profile : DockProfileStore::shared().profiles.get()) {
        if (profile.id == id)
            return profile;
    }
    return std::nullopt;
}

// An empty text counts as blank too, since all_of holds for an empty range.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

std::shared_ptr<ProfileDraft> ProfileDraft::editing(const DockProfile& profile) {
    auto draft = std::make_shared<ProfileDraft>();
    draft->originalWidgets = storedWidgets();
    draft->originalActive = DockProfileStore::shared().activeID.get();
    draft->originalProfile = profile;
    draft->profileID_ = profile.id;
    State start{profile.name, profile.symbol, profile.color,
                DockOrder::full(profile.pinnedPaths, idsOf(draft->originalWidgets)), draft->originalWidgets};
    // Recording the starting state as applied makes the draft begin clean. A new draft leaves this
    // unset and is therefore dirty from the start.
    draft->applied = start;
    draft->state.set(std::move(start));
    return draft;
}

std::shared_ptr<ProfileDraft> ProfileDraft::makeNew(const std::optional<ProfilePreset>& preset) {
    auto draft = std::make_shared<ProfileDraft>();
    draft->originalWidgets = storedWidgets();
    draft->originalActive = DockProfileStore::shared().activeID.get();
    const auto& profiles = DockProfileStore::shared().profiles.get();
    ProfileColor color = preset ? preset->color : ProfileColor::graphite;
    // A color already in use gives way to the first contrasting one no profile has. When all of
    // those are taken, the first choice stays.
    if (colorUsed(profiles, color)) {
        for (ProfileColor candidate : ProfileColors::contrasting) {
            if (!colorUsed(profiles, candidate)) {
                color = candidate;
                break;
            }
        }
    }
    // The store's rule for an empty list is the Finder alone.
    const std::vector<std::string> finderOnly{DockProfile::finderPath()};
    draft->state.set(State{preset ? preset->name : "New Profile", preset ? preset->symbol : "star.fill", color,
                           DockOrder::full(finderOnly, idsOf(draft->originalWidgets)), draft->originalWidgets});
    return draft;
}

// Runs the mutation on a copy and compares, so an edit that changes nothing adds no undo step and
// leaves the redo stack alone.
void ProfileDraft::change(const std::optional<std::string>& coalescingKey, const Mutation& mutation) {
    State next = state.get();
    mutation(next);
    if (next == state.get())
        return;
    const Date now = MainQueue::shared().now();
    // Edits join when they carry the same key and the previous one was less than 1.5 seconds ago.
    // The time moves on with each edit: the same key at 0, 1 and 2 seconds makes one step,
    // although the last is 2 seconds after the first.
    const bool joins = coalescingKey && lastCoalesced && lastCoalesced->first == *coalescingKey &&
                       now.secondsSince1970 - lastCoalesced->second.secondsSince1970 < coalescingWindow;
    // A joining edit pushes nothing, so the top of the stack remains the state before the first
    // edit of the run.
    if (!joins)
        undoStack.push_back(state.get());
    if (coalescingKey)
        lastCoalesced = std::make_pair(*coalescingKey, now);
    else
        lastCoalesced.reset();
    redoStack.clear();
    setState(std::move(next));
}

void ProfileDraft::undo() {
    if (undoStack.empty())
        return;
    State previous = std::move(undoStack.back());
    undoStack.pop_back();
    redoStack.push_back(state.get());
    // Ends the current run, so the next keyed edit gets its own step even within the window.
    lastCoalesced.reset();
    setState(std::move(previous));
}

void ProfileDraft::redo() {
    if (redoStack.empty())
        return;
    State next = std::move(redoStack.back());
    redoStack.pop_back();
    undoStack.push_back(state.get());
    lastCoalesced.reset();
    setState(std::move(next));
}

void ProfileDraft::setState(State next) {
    ui::withAnimation(draftSpring(), [&] { state.set(std::move(next)); });
    publishHistory();
}

void ProfileDraft::publishHistory() {
    canUndo.set(!undoStack.empty());
    canRedo.set(!redoStack.empty());
}

bool ProfileDraft::apply(DockModel& model) {
    if (DockNotices::isLayoutLocked()) {
        DockNotices::lockedAttempt();
        return false;
    }
    auto& store = DockProfileStore::shared();
    const State& current = state.get();
    // The substitute name goes only to the store. The draft keeps its blank text, so it still
    // equals what is recorded as applied below.
    const std::string name = isBlank(current.name) ? "Untitled" : current.name;
    if (profileID_ && storedProfile(*profileID_)) {
        store.update(DockProfile{*profileID_, name, current.symbol, current.color, current.entries});
    } else {
        const DockProfile created = store.add(name, current.symbol, current.color, current.entries);
        profileID_ = created.id;
        // Only an edited profile that has vanished from the store is noted here. For a new draft,
        // profileID_ alone tells revert what to remove.
        if (originalProfile)
            createdByApply = created.id;
    }
    if (storedWidgets() != current.widgets) {
        if (DockNotices::isLayoutLocked())
            DockNotices::lockedAttempt();
        else
            model.saveWidgets(current.widgets);
    }
    // Both branches above leave profileID_ set, so it can be dereferenced here.
    model.switchProfile(*profileID_, true);
    applied = current;
    hasApplied_ = true;
    // Emitted last, so that listeners asking isDirty or isNew already see the applied state.
    didApply.emit();
    return true;
}

void ProfileDraft::revert(DockModel& model) {
    if (!hasApplied_)
        return;
    auto& store = DockProfileStore::shared();
    if (!originalProfile) {
        if (profileID_)
            store.remove(*profileID_);
        // Clearing the id makes the draft new again, so a later apply adds a profile instead of
        // updating the removed one.
        profileID_.reset();
    } else if (createdByApply) {
        // The edited profile was deleted while the editor was open and the apply
        // made a new one: put the original back and take the stand-in away.
        if (!storedProfile(originalProfile->id)) {
            auto list = store.profiles.get();
            list.push_back(*originalProfile);
            store.replaceAll(list, store.activeID.get());
        }
        store.remove(*createdByApply);
        createdByApply.reset();
        // Points the draft back at the restored original, which a later apply then updates.
        profileID_ = originalProfile->id;
    } else {
        store.update(*originalProfile);
    }
    if (storedWidgets() != originalWidgets) {
        if (DockNotices::isLayoutLocked())
            DockNotices::lockedAttempt();
        else
            model.saveWidgets(originalWidgets);
    }
    model.switchProfile(originalActive, true);
    hasApplied_ = false;
}

} // namespace harbex
