#pragma once

#include "UI/Qt/Layout.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harbex::ui {

// Routes the keyboard through a scene: it keeps which node has the keyboard
// (the text field being edited, else the control pressed or tabbed to last),
// sends keys to a focused field's hooks, a menu pop-up, key handlers and
// shortcuts in turn, moves focus with Tab, follows the views' focus bindings,
// and passes text edits to their fields.
class FocusRouter {
public:
    // What the router needs of its scene.
    class SceneLink {
    public:
        virtual void update() = 0;
        virtual const LayoutNode& laidOut() const = 0; // the last layout, as it stands
        virtual std::vector<const LayoutNode*> hitPath(Point location) = 0;
        virtual void needsDisplay() = 0;
        virtual void showMenu(const std::vector<MenuItem>& items, Point location) = 0;

    protected:
        ~SceneLink() = default;
    };

    explicit FocusRouter(SceneLink& scene) : scene(scene) {}

    // Focused field hooks first, then key handlers (focused, then window-wide), then shortcuts.
    bool keyPressed(const KeyPress& press);
    // A press landed on `under`, which pressed `pressedKey`: it takes the keyboard.
    void pressed(const std::string& pressedKey, const LayoutNode& under);
    void fieldFocusChanged(const std::string& key, bool focused);
    void textChanged(const std::string& key, const std::string& text);
    void textSubmitted(const std::string& key);
    // After a new layout: a focus binding that turned true or false takes or lets go of the keyboard.
    void sync();

    const std::string& focusedField() const { return focusedField_; }
    const std::string& keyboardFocus() const { return focusedField_.empty() ? keyFocus : focusedField_; }
    // What the keyboard reached with Tab shows a ring until a press moves the focus.
    const std::string& ringKey() const {
        static const std::string none;
        return ringShown ? keyboardFocus() : none;
    }
    std::optional<std::pair<std::string, bool>> takeFocusRequest() { return std::exchange(focusRequest, std::nullopt); }
    bool isAllSelected(const std::string& key) const { return allSelected.count(key) > 0; }

private:
    bool fieldHooksTake(const KeyPress& press);
    bool menuPickerTakes(const KeyPress& press);
    bool keyHandlersTake(const KeyPress& press);
    bool spaceBarPressesControl(const KeyPress& press);
    bool moveKeyFocus(int step);
    void followFocusBinding(const std::string& handlerKey, const std::string& boundBefore);
    void followBinding();
    std::string boundControl(const std::string& viewKey);
    const LayoutNode* focusedMenuPicker();

    SceneLink& scene;
    std::string keyFocus; // the node pressed last: focused key handlers on its path see keys
    std::string focusedField_;
    bool ringShown = false;
    std::optional<std::string> following; // a view whose focus binding the keyboard follows
    std::string followedFrom;             // the control bound in it before the key that moved it
    std::optional<std::pair<std::string, bool>> focusRequest;
    std::set<std::string> allSelected;
};

} // namespace harbex::ui
