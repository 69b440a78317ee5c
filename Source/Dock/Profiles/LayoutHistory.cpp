/*
 * Turns changes of the dock's layout into labelled steps that can be undone and redone. Watchers
 * queue a check, and `record()` compares a fresh snapshot with `committed`, the last layout the
 * history knows, and pushes a step when they differ. Running gestures hold checks back, so a whole
 * drag becomes one step. Undo and redo move a step between the two lists and write back the parts
 * it touched, after which `committed` is read again so those writes are not taken for a new
 * change.
 */
#include "Dock/Profiles/LayoutHistory.h"

#include "Dock/Core/DockNotices.h"
#include "Foundation/MainQueue.h"

#include <algorithm>
#include <map>

namespace harbex {

LayoutHistory::LayoutHistory(LayoutStore store)
    : store(std::move(store)), self(std::make_shared<LayoutHistory*>(this)) {
    // The parameter has been moved from and hides the member, hence `this->store`. This first
    // snapshot is the baseline for the first check.
    committed = this->store.current();
}

// Queued checks and notice buttons hold weak references to this pointer. Clearing it also covers a
// callback that has already locked its reference.
LayoutHistory::~LayoutHistory() { *self = nullptr; }

void LayoutHistory::scheduleCheck() {
    if (checkScheduled)
        return;
    // A burst of store changes shares one queued check. The flag is cleared before `record()`
    // runs, so a change made during the check can queue another.
    checkScheduled = true;
    // A later turn: the stores have their new values by then.
    MainQueue::shared().post([weak = std::weak_ptr<LayoutHistory*>(self)] {
        auto alive = weak.lock();
        if (!alive || !*alive)
            return;
        (*alive)->checkScheduled = false;
        (*alive)->record();
    });
}

void LayoutHistory::draggingChanged(const std::optional<std::string>& id) {
    if (id == lastDragging)
        return;
    lastDragging = id;
    if (id && !id->empty()) {
        // Kept after the drag ends, because the check that names the step runs only later.
        dragged = id;
        gestures.insert("drag");
    } else {
        endGesture("drag");
    }
}

void LayoutHistory::beginGesture(const std::string& name) { gestures.insert(name); }

void LayoutHistory::endGesture(const std::string& name) {
    // Ending a gesture that never began, or ending it twice, neither restarts the naming window
    // nor queues a check.
    if (gestures.erase(name) == 0)
        return;
    gestureEnded = MainQueue::shared().now();
    scheduleCheck();
}

void LayoutHistory::record() {
    if (!gestures.empty())
        return; // the end of the gesture checks the whole change as one step
    DockLayoutState current = store.current();
    if (current.sameLayout(committed)) {
        // The newer snapshot is kept even when the layout counts as unchanged, so details the
        // comparison ignores are current in the next step's `before`.
        committed = std::move(current);
        return;
    }
    const Date now = MainQueue::shared().now();
    // With a window of 0.6 seconds, a gesture ended at 10.0 still lends its tile to a check at
    // 10.4, but not to one at 10.7.
    const bool afterGesture = gestureEnded && now.secondsSince(*gestureEnded) < gestureWindow;
    const std::string label =
        DockLayoutState::describe(committed, current, afterGesture ? dragged : std::optional<std::string>());
    if (label == "Move Dock" && !undoList.empty() && undoList.back().label == label &&
        now.secondsSince(undoList.back().at) < mergeInterval) {
        // Only `after` and the time move on, so one undo returns to where the first move began. As
        // the time is refreshed, moves at 0, 1 and 2 seconds all merge, though the last is more
        // than 1.5 seconds after the first.
        undoList.back().after = current;
        undoList.back().at = now;
    } else {
        undoList.push_back(Step{label, committed, current, now});
        // The oldest steps are at the front: a 51st step drops the first one.
        if (undoList.size() > maximumSteps)
            undoList.erase(undoList.begin(), undoList.end() - static_cast<std::ptrdiff_t>(maximumSteps));
    }
    // The redo steps described a future that this new change has replaced.
    redoList.clear();
    const bool applicationActive = store.isApplicationActive && store.isApplicationActive();
    // A missing `isApplicationActive` counts as not active, so the notice is posted.
    if (afterGesture || !applicationActive) {
        std::weak_ptr<LayoutHistory*> weak = self;
        DockNotices::post(DockNotice{UUID::random(), pastTense(label),
                                     DockNotice::Action{"Undo", [weak] {
                                                            if (auto alive = weak.lock(); alive && *alive)
                                                                (*alive)->undo();
                                                        }}});
    }
    committed = std::move(current);
}

void LayoutHistory::undo() {
    // A change still waiting for its check becomes a step first, and is then the one undone.
    record();
    if (undoList.empty())
        return;
    if (DockNotices::isLayoutLocked()) {
        DockNotices::lockedAttempt();
        return;
    }
    // Copied, since `pop_back()` would destroy the element a reference points to. The lock is
    // tested earlier, so a refused undo leaves both lists as they were.
    Step step = undoList.back();
    undoList.pop_back();
    apply(step.before, step);
    redoList.push_back(step);
    std::weak_ptr<LayoutHistory*> weak = self;
    announce("Undid \u201C" + step.label + "\u201D", step, "Redo", [weak] {
        if (auto alive = weak.lock(); alive && *alive)
            (*alive)->redo();
    });
}

void LayoutHistory::redo() {
    // A pending change recorded here clears `redoList`, and the redo then does nothing.
    record();
    if (redoList.empty())
        return;
    if (DockNotices::isLayoutLocked()) {
        DockNotices::lockedAttempt();
        return;
    }
    Step step = redoList.back();
    redoList.pop_back();
    apply(step.after, step);
    undoList.push_back(step);
    std::weak_ptr<LayoutHistory*> weak = self;
    announce("Redid \u201C" + step.label + "\u201D", step, "Undo", [weak] {
        if (auto alive = weak.lock(); alive && *alive)
            (*alive)->undo();
    });
}

namespace {

// The target's widgets; one still there keeps its current settings and style.
std::vector<WidgetConfiguration> restoredWidgets(const std::vector<WidgetConfiguration>& now,
                                                 const std::vector<WidgetConfiguration>& target) {
    std::vector<WidgetConfiguration> restored;
    for (const auto& wanted : target) {
        // Both id and kind must match; otherwise the widget comes back whole from the snapshot.
        // Current widgets that the target lacks are left out, which is how undoing an addition
        // removes it.
        auto found = std::find_if(now.begin(), now.end(), [&](const WidgetConfiguration& widget) {
            return widget.id == wanted.id && widget.kind == wanted.kind;
        });
        if (found == now.end()) {
            restored.push_back(wanted);
            continue;
        }
        WidgetConfiguration widget = *found; // keeps its current settings and style
        widget.size = wanted.size;
        widget.isEnabled = wanted.isEnabled;
        widget.sizedAt = wanted.sizedAt;
        restored.push_back(widget);
    }
    return restored;
}

// The folders the step added, removed or changed, as the target has them.
void restoreChangedFolders(std::map<UUID, DockFolder>& folders, const DockLayoutState& target,
                           const LayoutHistory::Step& step) {
    // The union of both sides is needed: an added folder is only in `after`, a removed one only in
    // `before`.
    std::set<UUID> ids;
    for (const auto& [id, folder] : step.before.folders)
        ids.insert(id);
    for (const auto& [id, folder] : step.after.folders)
        ids.insert(id);
    for (const auto& id : ids) {
        auto before = step.before.folders.find(id), after = step.after.folders.find(id);
        const bool beforeHas = before != step.before.folders.end(), afterHas = after != step.after.folders.end();
        if (beforeHas == afterHas && (!beforeHas || before->second == after->second))
            continue;
        if (auto wanted = target.folders.find(id); wanted != target.folders.end())
            folders[id] = wanted->second;
        else
            folders.erase(id);
    }
}

} // namespace

// `step` tells what changed and `target` gives the values to write, so the same code serves undo
// with `before` and redo with `after`.
void LayoutHistory::apply(const DockLayoutState& target, const Step& step) {
    // Only what the step changed is restored, so later unrelated changes survive.
    const auto existing = store.profileIDs();
    for (const auto& id : step.before.changedProfiles(step.after)) {
        auto list = target.pinned.find(id);
        // A profile deleted since the step was recorded is skipped rather than written to.
        if (list == target.pinned.end() || std::find(existing.begin(), existing.end(), id) == existing.end())
            continue;
        store.setPinnedPaths(list->second, id);
    }
    if (step.before.widgetShapes() != step.after.widgetShapes())
        store.setWidgets(restoredWidgets(store.widgets(), target.widgets));
    if (step.after.foldersDiffer(step.before)) {
        auto folders = store.folders();
        restoreChangedFolders(folders, target, step);
        store.replaceFolders(folders);
    }
    if (step.before.settings != step.after.settings) {
        for (const auto& key : DockLayoutState::settingsKeys()) {
            auto before = step.before.settings.find(key), after = step.after.settings.find(key);
            const bool beforeHas = before != step.before.settings.end(), afterHas = after != step.after.settings.end();
            if (beforeHas == afterHas && (!beforeHas || before->second == after->second))
                continue;
            auto wanted = target.settings.find(key);
            // A key the target lacks is removed, not written with a default. If a step first set a
            // key, undo removes it and redo writes it again.
            store.setSetting(key, wanted == target.settings.end() ? std::optional<PlistValue>()
                                                                  : std::optional<PlistValue>(wanted->second));
        }
    }
    // The checks that these writes queue find nothing new: undo records nothing.
    committed = store.current();
}

void LayoutHistory::announce(const std::string& text, const Step& step, const std::string& actionTitle,
                             std::function<void()> action) {
    std::string suffix;
    const UUID active = store.activeID();
    // Names the first changed profile that is not the active one, since its change may be out of
    // sight. With changes only in the active profile the text gets no suffix.
    for (const auto& id : step.before.changedProfiles(step.after)) {
        if (id == active)
            continue;
        if (auto name = store.profileName(id))
            suffix = " in " + *name;
        break;
    }
    DockNotices::post(DockNotice{UUID::random(), text + suffix, DockNotice::Action{actionTitle, std::move(action)}});
}

std::string LayoutHistory::undoTitle() const { return undoList.empty() ? "Undo" : "Undo " + undoList.back().label; }
std::string LayoutHistory::redoTitle() const { return redoList.empty() ? "Redo" : "Redo " + redoList.back().label; }

std::string LayoutHistory::pastTense(const std::string& label) {
    static const std::map<std::string, std::string> forms{
        {"Remove", "Removed"},       {"Move", "Moved"},       {"Keep", "Kept"},   {"Add", "Added"},
        {"Resize", "Resized"},       {"Replace", "Replaced"}, {"Show", "Showed"}, {"Hide", "Hid"},
        {"Rearrange", "Rearranged"}, {"Change", "Changed"}};
    const auto space = label.find(' ');
    if (space == std::string::npos)
        return label;
    auto found = forms.find(label.substr(0, space));
    // The rest of the label keeps its leading space: "Move Dock" splits into "Move" and " Dock"
    // and gives "Moved Dock".
    return found == forms.end() ? label : found->second + label.substr(space);
}

} // namespace harbex
