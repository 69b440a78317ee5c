#pragma once

// The declarative view vocabulary. Feature code includes this header: it is
// free of Qt so that hundreds of view files compile quickly. The vocabulary
// lives in one header per family; a model that needs one family alone (an
// animation, an encoded image) may include that header instead.

#include "Foundation/Geometry.h"
#include "UI/Accessibility.h"
#include "UI/Alignment.h"
#include "UI/Animation.h"
#include "UI/Chart.h"
#include "UI/Controls.h"
#include "UI/Drawing.h"
#include "UI/Events.h"
#include "UI/Font.h"
#include "UI/Images.h"
#include "UI/Menu.h"
#include "UI/Node.h"
#include "UI/Paint.h"
#include "UI/Scrolling.h"
#include "UI/Shapes.h"
#include "UI/Text.h"
#include "UI/ViewHandle.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harbex::ui {

// What a view's own button style is given: the button's label, and whether the pointer
// holds the button down. The style returns the whole button (backing, padding, label).
struct ButtonStyleConfiguration {
    View label;
    bool isPressed = false;
};
using ButtonStyleBody = std::function<View(const ButtonStyleConfiguration&)>;

// ---- Building views ----------------------------------------------------------------

View EmptyView();
View VStack(std::vector<View> children);
View VStack(Alignment alignment, double spacing, std::vector<View> children);
View VStack(double spacing, std::vector<View> children);
View HStack(std::vector<View> children);
View HStack(Alignment alignment, double spacing, std::vector<View> children);
View HStack(double spacing, std::vector<View> children);
View ZStack(std::vector<View> children);
View ZStack(Alignment alignment, std::vector<View> children);
// The first of `alternatives` whose ideal width (neither compressed nor stretched) fits
// the width the layout offers; the last when none fits. Only the one chosen is laid out.
View FirstThatFits(std::vector<View> alternatives, Alignment alignment = Alignment::center);
View Spacer(double minLength = 8);
View Divider();

View Text(std::string string);
// One line showing the first of `candidates` (longest first) that fits the width the
// layout offers at full size; when none fits, the last, shrunk as far as its minimum
// scale factor allows. An empty list shows an empty text.
View FittingText(std::vector<std::string> candidates);

View Image(std::string path);
View Image(std::shared_ptr<const EncodedImage> data);
View AppIcon(std::string appPath);
View Symbol(std::string name);

View Rectangle();
View RoundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::circular);
View Capsule();
View Circle();
View Ellipse();
View Arc(double startDegrees, double endDegrees); // 0 is 12 o'clock, clockwise; a stroke draws it
View Path(std::vector<PathElement> elements);     // in unit coordinates of the frame

View ProgressView(std::optional<double> fraction, ProgressStyle style = ProgressStyle::bar);
View Button(View label, std::function<void()> action, ButtonStyle style = ButtonStyle::plain);
View Button(std::string title, std::function<void()> action, ButtonStyle style = ButtonStyle::bordered);
// A button drawn by the view's own style: `style` is asked for the look at rest and the look while
// pressed; the button takes the size of the look at rest, and a `.animation(…, pressed)` in the style
// animates between them.
View Button(View label, std::function<void()> action, const ButtonStyleBody& style);
View Button(std::string title, std::function<void()> action, const ButtonStyleBody& style);
View Toggle(std::string title, bool isOn, std::function<void(bool)> onChange);
View Slider(double value, double minimum, double maximum, std::function<void(double)> onChange, double step = 0);
View Picker(std::vector<std::string> options, int selection, std::function<void(int)> onSelect,
            PickerStyle style = PickerStyle::segmented);
View Stepper(std::string title, std::function<void()> onIncrement, std::function<void()> onDecrement);
View TextField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
               std::function<void()> onSubmit = {});
View SecureField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
                 std::function<void()> onSubmit = {});
View TextEditor(std::string text, std::function<void(const std::string&)> onChange);
// A single-line field without a box of its own: the view draws its backing.
View BorderlessTextField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
                         std::function<void()> onSubmit = {});

View ScrollView(Axis axis, View content);
View Grid(std::vector<GridColumn> columns, double spacing, std::vector<View> children);
View Chart(ChartSpec spec);
View Canvas(std::shared_ptr<const CanvasDrawer> drawer);

// A view of the time: `content` gets the frame clock's date (seconds since 1970)
// and is built again on every frame while `paused` is false. Paused, it is
// built with the date of the last rebuild and the scene asks for no frames.
View TimelineView(bool paused, const std::function<View(double now)>& content);

// One child per element, identified by its key, so that insertions and removals animate.
template <class Range, class Key, class Build>
std::vector<View> ForEach(const Range& items, Key key, Build build) {
    std::vector<View> views;
    for (const auto& item : items)
        views.push_back(build(item).id(std::string(key(item))));
    return views;
}

// Shorthand for conditional content.
inline View when(bool condition, const std::function<View()>& build) { return condition ? build() : EmptyView(); }

} // namespace harbex::ui
