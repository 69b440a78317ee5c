#pragma once

#include "Dock/Profiles/DockLayoutState.h"
#include "Foundation/Date.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// How the history reads and writes the dock's layout. The live form goes
// through the profile store, the folder store and the settings.
struct LayoutStore {
    std::function<DockLayoutState()> current;
    std::function<std::vector<UUID>()> profileIDs;
    std::function<std::optional<std::string>(const UUID&)> profileName;
    std::function<UUID()> activeID;
    std::function<void(const std::vector<std::string>&, const UUID&)> setPinnedPaths;
    std::function<std::vector<WidgetConfiguration>()> widgets;
    std::function<void(const std::vector<WidgetConfiguration>&)> setWidgets;
    std::function<std::map<UUID, DockFolder>()> folders;
    std::function<void(const std::map<UUID, DockFolder>&)> replaceFolders;
    // Writes a layout setting, or removes it given nothing.
    std::function<void(const std::string&, const std::optional<PlistValue>&)> setSetting;
    // Whether this application is the frontmost one (its own settings window).
    std::function<bool()> isApplicationActive;
};

// The undo and redo history of the dock's layout. It does not hook into the
// commands that change the layout: whoever watches the stores calls
// scheduleCheck(), and the check compares a fresh snapshot with the last
// committed one. Main thread only.
class LayoutHistory {
public:
    struct Step {
        std::string label;
        DockLayoutState before;
        DockLayoutState after;
        Date at;
    };

    static constexpr std::size_t maximumSteps = 50;
    static constexpr double mergeInterval = 1.5; // seconds between "Move Dock" steps that become one
    static constexpr double gestureWindow = 0.6; // seconds after a gesture in which its tile names the step

    explicit LayoutHistory(LayoutStore store);
    LayoutHistory(const LayoutHistory&) = delete;
    LayoutHistory& operator=(const LayoutHistory&) = delete;
    ~LayoutHistory();

    // Queues one check on the main queue unless one is queued already.
    void scheduleCheck();
    // The dock model's dragged tile: an id while a drag runs, nothing when it ends.
    void draggingChanged(const std::optional<std::string>& id);
    // The dock bar's own drag ("move"), reported by the panel controller.
    void beginGesture(const std::string& name);
    void endGesture(const std::string& name);

    void undo();
    void redo();
    std::string undoTitle() const;
    std::string redoTitle() const;
    const std::vector<Step>& undoSteps() const { return undoList; }
    const std::vector<Step>& redoSteps() const { return redoList; }

    // "Move Dock" → "Moved Dock"; labels of other verbs stay as they are.
    static std::string pastTense(const std::string& label);

    // The check itself; undo and redo run it first.
    void record();

private:
    void apply(const DockLayoutState& target, const Step& step);
    void announce(const std::string& text, const Step& step, const std::string& actionTitle,
                  std::function<void()> action);

    LayoutStore store;
    std::vector<Step> undoList;
    std::vector<Step> redoList;
    DockLayoutState committed;
    std::set<std::string> gestures;
    bool checkScheduled = false;
    std::optional<Date> gestureEnded;
    std::optional<std::string> dragged;
    std::optional<std::string> lastDragging;
    std::shared_ptr<LayoutHistory*> self;
};

} // namespace harbex
