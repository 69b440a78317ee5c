/*
 * Draws the overview from its model: body pairs windows with frames, then stacks the backdrop, the
 * header, a column for each pair and, during a drag, a second picture of the dragged window. Input
 * goes back through the model: a tap calls onSelect or onDismiss, and a drag moves a window in the
 * list, from which the next build takes new frames. The hovered window's id is the one piece of
 * state kept here, shared by the columns. Later layers lie above earlier ones, so their order
 * decides what is seen and what is clicked.
 */
#include "Dock/Window/Views/WindowOverviewView.h"

#include "Dock/Window/OverviewLayout.h"
#include "UI/State.h"

#include <map>

namespace harbex::WindowOverviewView {

using namespace ui;

namespace {

// Builds the picture from the inside out: content, then size and rounded clip, then border and
// badge, then shadow and scale. The clip has to come before the shadow, which would otherwise be
// cut off with the corners. A window without an encoded image gets a plain tile with a symbol, at
// the same size.
View picture(const WindowOverviewModel::Window& window, Size size, bool hovered) {
    const bool focused = window.target.isFocused;
    const bool minimized = window.target.isMinimized;
    View area = window.image && window.image->encoded
                    ? Image(window.image->encoded).resizable().aspectRatio(window.aspect, ContentMode::fill)
                    : ZStack({Rectangle().fill(Paint(Style::primary).opacity(0.08)),
                              Symbol("macwindow").symbolSize(36).foregroundStyle(Style::secondary)});
    area = area.frame(size.width, size.height)
               .clipShape(RoundedRectangle(10))
               .overlay(RoundedRectangle(10).stroke(Color(1, 1, 1, focused ? 0.42 : 0.16), focused ? 1.5 : 1));
    if (minimized)
        area = area.overlay(Alignment::topTrailing, Symbol("arrow.down.right.and.arrow.up.left")
                                                        .symbolSize(10, Weight::semibold)
                                                        .padding(5)
                                                        .background(Circle().fill(Color(1, 1, 1, 0.7)))
                                                        .help("Minimized")
                                                        .padding(8));
    return area.shadow({Color::black.opacity(focused ? 0.4 : 0.26), focused ? 16.0 : 10.0, 0, 4})
        .opacity(minimized && !hovered ? 0.82 : 1)
        .scaleEffect(hovered ? 1.025 : 1);
}

// An untitled window shows the app's name. The row is at least 80 points wide, so under a picture
// 60 wide it reaches 10 points past each side and leaves the title room.
View titleRow(const WindowOverviewModel::Window& window, const std::string& appName, double width, bool hovered) {
    const bool focused = window.target.isFocused;
    const std::string title = window.target.title.empty() ? appName : window.target.title;
    return HStack(Alignment::center, 5,
                  {when(focused, [] { return Circle().fill(Style::accent).frame(5, 5); }),
                   Text(title)
                       .font(Font::system(12, focused ? Weight::semibold : Weight::regular))
                       .lineLimit(1)
                       .truncationMode(Truncation::middle)})
        .foregroundStyle(focused || hovered ? Style::primary : Style::secondary)
        .frame(std::max(width, 80.0), 16);
}

using Hovered = State<std::optional<std::uint32_t>>;

// The app's icon and name, how many windows it has, and how to close.
View header(WindowOverviewModel& model, std::size_t windowCount, Size size) {
    std::vector<View> header;
    if (auto icon = model.appIcon.get())
        header.push_back(AppIcon(*icon).resizable().frame(28, 28));
    header.push_back(Text(model.appName.get()).font(Font::system(17, Weight::semibold)).foregroundStyle(Color::white));
    // The count appears from two windows on, which also spares the text a singular form.
    if (windowCount >= 2)
        header.push_back(
            Text(std::to_string(windowCount) + " windows").font(Font::system(13)).foregroundStyle(Color(1, 1, 1, 0.6)));
    header.push_back(Spacer());
    header.push_back(Text("Esc to close").font(Font::system(12)).foregroundStyle(Color(1, 1, 1, 0.4)));
    // The position is the row's centre: half of the header's 56 points puts it at y 28, with its
    // top at the panel's edge.
    return HStack(Alignment::center, 10, std::move(header))
        .paddingHorizontal(28)
        .frame(size.width, OverviewLayout::headerHeight)
        .position(size.width / 2, OverviewLayout::headerHeight / 2);
}

// A window's picture and title, to hover, choose and drag to another place.
View windowColumn(WindowOverviewModel& model, const WindowOverviewModel::Window& window, Rect frame,
                  const Hovered& hovered, const std::map<std::uint32_t, Rect>& byID) {
    const auto id = window.target.id;
    const bool isHovered = hovered.value() == id;
    const bool dragged = model.drag->id == id;
    View column = VStack(Alignment::center, 8,
                         {picture(window, frame.size, isHovered),
                          titleRow(window, model.appName.get(), frame.width(), isHovered)})
                      .opacity(dragged ? 0.3 : 1)
                      .onHover([hovered, id](bool inside) {
                          // The pointer may enter the next column before this one hears that it
                          // left. Clearing only its own id keeps a late leave from window 7 from
                          // undoing the hover of window 9.
                          if (inside)
                              hovered.set(id);
                          else if (hovered.value() == id)
                              hovered.set(std::nullopt);
                      })
                      .onTap([&model, target = window.target] { model.onSelect(target); })
                      .onDragGesture(
                          [&model, id, byID](const DragGestureValue& value) {
                              // The order is committed before the drag is cleared. While the
                              // drag's id is set, the controller publishes no refresh, so the list
                              // cannot be replaced before the commit.
                              if (value.phase == DragGestureValue::Phase::ended) {
                                  model.commitOrder();
                                  withAnimation(Animation::spring(0.22, 1), [&] { model.drag = WindowDrag{}; });
                                  return;
                              }
                              // The drag is copied out, updated and stored back on each movement,
                              // whether or not a window was hit. Only a hit changes the list, and
                              // only that change is animated; the lifted picture follows the
                              // pointer directly. The gesture keeps its own copy of the frames,
                              // because the map in body is gone by the time it runs.
                              WindowDrag drag = model.drag.get();
                              auto hit = WindowReorder::changed(drag, id, value.sceneLocation, byID);
                              model.drag = drag;
                              if (hit)
                                  withAnimation(Animation::spring(0.22, 1), [&] { model.move(id, *hit); });
                          },
                          WindowReorder::minimumDistance)
                      .testId("overview." + std::to_string(id));
    // The identity goes on the placed column: a column keeps its node (and a
    // drag its gesture) wherever a reorder moves it in the list.
    return column.position(frame.midX(), frame.midY() + 12)
        .transition(Transition::fade().combined(Transition::scaled(0.9)))
        .id("overview." + std::to_string(id));
}

// The picture of the window being dragged, under the pointer.
void addLiftedPicture(std::vector<View>& layers, const WindowOverviewModel& model,
                      const std::vector<WindowOverviewModel::Window>& windows, std::map<std::uint32_t, Rect>& byID) {
    const auto drag = model.drag.get();
    // The dragged window may have left the grid. This check also means the lookup below finds an
    // entry and adds none.
    if (!drag.id || !byID.contains(*drag.id))
        return;
    for (const auto& window : windows) {
        // The copy takes no hits, so it does not come between the pointer and the columns beneath
        // it.
        if (window.target.id == *drag.id)
            layers.push_back(picture(window, byID[*drag.id].size, false)
                                 .opacity(0.3)
                                 .allowsHitTesting(false)
                                 .testId("overview.lifted")
                                 .position(drag.location.x, drag.location.y));
    }
}

} // namespace

View body(WindowOverviewModel& model) {
    const Size size = model.size.get();
    const auto& windows = model.windows.get();
    const auto frames = model.frames();
    auto hovered = Hovered::at("overview.hovered", std::nullopt);
    std::map<std::uint32_t, Rect> byID;
    // Both loops stop at the shorter list, so a window without a frame is not drawn and cannot be
    // a drop target.
    for (std::size_t i = 0; i < windows.size() && i < frames.size(); ++i)
        byID[windows[i].target.id] = frames[i];

    std::vector<View> layers;
    // The backdrop goes in first, beneath the rest, so that its tap dismisses the overview only
    // where no window column takes the click.
    layers.push_back(Rectangle()
                         .fill(Color(0.16, 0.17, 0.2, 0.82))
                         .onTap([&model] { model.onDismiss(); })
                         .testId("overview.background"));
    layers.push_back(header(model, windows.size(), size));
    if (windows.empty())
        layers.push_back(Text("No open windows")
                             .font(Font::system(15))
                             .foregroundStyle(Color(1, 1, 1, 0.6))
                             .position(size.width / 2, size.height / 2));
    for (std::size_t i = 0; i < windows.size() && i < frames.size(); ++i)
        layers.push_back(windowColumn(model, windows[i], frames[i], hovered, byID));
    addLiftedPicture(layers, model, windows, byID);

    // The controller flips this inside an animation, so the whole stack fades in while growing
    // from 96 percent to full size.
    const bool appeared = model.appeared.get();
    return ZStack(Alignment::topLeading, std::move(layers))
        .frame(size.width, size.height, Alignment::topLeading)
        .opacity(appeared ? 1 : 0)
        .scaleEffect(appeared ? 1 : 0.96)
        .colorScheme(ColorScheme::dark) // light text on the dimmed backdrop
        .onExitCommand([&model] { model.onDismiss(); });
}

} // namespace harbex::WindowOverviewView
