#pragma once

// Controls: their styles and what a control node carries (values, choices,
// text and the closures that report changes).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

struct Node;

enum class ProgressStyle { bar, circular, spinner };
enum class PickerStyle { segmented, menu };
enum class ButtonStyle {
    plain,
    borderless,
    bordered,
    borderedProminent,
    custom
}; // custom: a view's own (ButtonStyleBody)

struct ControlProps {
    ProgressStyle progressStyle = ProgressStyle::bar;
    PickerStyle pickerStyle = PickerStyle::segmented;
    ButtonStyle buttonStyle = ButtonStyle::plain;
    std::optional<double> value; // progress 0…1 (none: indeterminate), slider value
    double minimum = 0, maximum = 1, step = 0;
    bool isOn = false;
    int selection = 0;
    std::vector<std::string> options;
    std::string text, placeholder;
    bool secure = false;
    std::function<void()> action;
    std::function<void(bool)> onToggle;
    std::function<void(double)> onValue;
    std::function<void(int)> onSelect;
    std::function<void(const std::string&)> onText;
    std::function<void()> onSubmit;
    std::function<void()> onIncrement, onDecrement;
    // Buttons with a view's own style: the style's look while pressed (the child is the look at rest).
    std::shared_ptr<const Node> pressedLook;
    // Text fields: false draws no box of its own, for fields on a backing of the view's own.
    bool bordered = true;
};

} // namespace harbex::ui
