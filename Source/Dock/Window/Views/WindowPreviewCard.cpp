/*
 * Builds the hover card's views from its model: a header above either a line saying that no window
 * is open or a row of pictures. While building the row, previewRow stores each shown item's frame
 * in the model, and the drag gesture hit-tests against those frames. During a drag the item fades
 * in its place and liftedPicture draws a copy at the pointer. The model is reordered as the drag
 * moves, and the order is committed when it ends.
 */
#include "Dock/Window/Views/WindowPreviewCard.h"

#include "UI/State.h"

#include <algorithm>

namespace harbex::WindowPreviewCard {

using namespace ui;

namespace {
// The inset pads each picture and the spacing separates the items. previewRow counts both into the
// frames it stores, so padding or gaps that bypass these constants would shift hit-testing away
// from what is drawn.
constexpr double itemInset = 6, itemSpacing = 4;

std::string countTextOf(std::size_t n) { return countText(n); }

// Draws both the items of the row and the lifted copy, so a dragged window looks the same in
// either place.
View previewPicture(const WindowPreview& preview, bool hovered, bool multiple) {
    const bool focused = preview.target.isFocused;
    const bool minimized = preview.target.isMinimized;
    const double w = pictureWidth(preview);
    // The picture fills its frame and is clipped, so a window too wide for the width limit loses
    // its sides instead of being squeezed. Without an encoded picture, a faint panel with a symbol
    // takes the same space.
    View area = preview.image && preview.image->encoded
                    ? Image(preview.image->encoded)
                          .resizable()
                          .aspectRatio(double(preview.image->pixelWidth) / std::max(1, preview.image->pixelHeight),
                                       ContentMode::fill)
                    : ZStack({Rectangle().fill(Paint(Style::primary).opacity(0.06)),
                              Symbol("macwindow").symbolSize(24).foregroundStyle(Style::secondary)});
    area = area.frame(w, pictureHeight)
               .clipShape(RoundedRectangle(7))
               .overlay(
                   RoundedRectangle(7).stroke(Paint(Style::primary).opacity(focused ? 0.3 : 0.14), focused ? 1 : 0.5));
    if (minimized)
        area = area.overlay(Alignment::topTrailing, Symbol("arrow.down.right.and.arrow.up.left")
                                                        .symbolSize(8, Weight::semibold)
                                                        .padding(3)
                                                        .background(Circle().fill(Color(1, 1, 1, 0.7)))
                                                        .padding(4));
    area = area.shadow({Color::black.opacity(focused ? 0.3 : 0.2), focused ? 5.0 : 3.0, 0, 1})
               .opacity(minimized && !hovered ? 0.85 : 1);
    // With a single window there is nothing to tell apart, so the dot and the heavier title are
    // left out.
    const bool marked = focused && multiple;
    View title = HStack(Alignment::center, 4,
                        {when(marked, [] { return Circle().fill(Style::accent).frame(4, 4); }),
                         Text(preview.target.title)
                             .font(Font::system(11, marked ? Weight::medium : Weight::regular))
                             .lineLimit(1)
                             .truncationMode(Truncation::middle)})
                     .foregroundStyle(focused || hovered ? Style::primary : Style::secondary)
                     .frameWidth(w);
    return VStack(Alignment::center, 5, {area, title})
        .padding(itemInset)
        .background(RoundedRectangle(10).fill(hovered ? Paint(Style::primary).opacity(0.1) : Paint(Color::clear)));
}
} // namespace

std::string countText(std::size_t n) {
    if (n < 2)
        return {};
    if (n <= WindowPreviewCardModel::shownLimit)
        return std::to_string(n) + " windows";
    // The same limit caps previewRow, so the first number matches the pictures on show: at a limit
    // of four, six windows read "4 of 6 windows".
    return std::to_string(WindowPreviewCardModel::shownLimit) + " of " + std::to_string(n) + " windows";
}

// The width follows the picture's aspect ratio at the fixed height, kept between 78 and 228.8, and
// is 156 without a picture. 1600 by 1000 pixels give 1.6 * 104 = 166.4, while 400 by 1000 would
// give 41.6 and is raised to 78.
double pictureWidth(const WindowPreview& preview) {
    double w = 156;
    if (preview.image) {
        const double height = preview.image->pixelHeight < 2 ? 1 : preview.image->pixelHeight;
        w = std::max(double(preview.image->pixelWidth) / height * pictureHeight, 78.0);
    }
    return std::min(w, 228.8);
}

namespace {

using Hovered = State<std::optional<std::uint32_t>>;

// The app's icon and name, and how many windows it has.
View header(WindowPreviewCardModel& model, std::size_t count) {
    std::vector<View> header;
    if (auto icon = model.appIcon.get())
        header.push_back(AppIcon(*icon).resizable().frame(16, 16));
    header.push_back(Text(model.appName.get()).font(Font::system(12, Weight::semibold)));
    header.push_back(Spacer(8));
    // The text is empty for no window or one, and the header then ends after the spacer.
    if (auto text = countTextOf(count); !text.empty())
        header.push_back(Text(text).font(Font::system(11)).foregroundStyle(Style::secondary));
    return HStack(Alignment::center, 6, std::move(header)).padding({2, 6, 0, 6});
}

// One window's picture, to hover, choose and drag along the row; `frame` is its place in the row.
View previewItem(WindowPreviewCardModel& model, const WindowPreview& preview, Rect frame, const Hovered& hovered,
                 bool multiple) {
    const auto id = preview.target.id;
    const bool isHovered = hovered.value() == id;
    const bool dragged = model.drag->id == id;
    return previewPicture(preview, isHovered, multiple)
        .opacity(dragged ? 0.3 : 1)
        .onHover([hovered, id](bool inside) {
            // Leaving clears the state only while it still names this window. If the neighbour's
            // enter arrives before this leave, the newer hover survives.
            if (inside)
                hovered.set(id);
            else if (hovered.value() == id)
                hovered.set(std::nullopt);
        })
        .onTap([&model, preview] { model.onSelect(preview); })
        .onDragGesture(
            [&model, id, frame](const DragGestureValue& value) {
                // The gesture's location is relative to the item, while the stored frames are in
                // the row's space. A pointer at 20 in an item that starts at 172 is at 192 in the
                // row.
                const Point location{frame.minX() + value.location.x, frame.minY() + value.location.y};
                // The order is committed before the drag is cleared; clearing it removes the
                // lifted copy and brings the item back to full opacity.
                if (value.phase == DragGestureValue::Phase::ended) {
                    model.commitOrder();
                    withAnimation(Animation::spring(0.22, 1), [&] { model.drag = WindowDrag{}; });
                    return;
                }
                // The drag is changed on a copy and written back on each report, even without a
                // hit, so that the lifted picture follows the pointer. Only the reordering is
                // animated, so the picture does not lag behind.
                WindowDrag drag = model.drag.get();
                auto hit = WindowReorder::changed(drag, id, location, model.frames);
                model.drag = drag;
                if (hit)
                    withAnimation(Animation::spring(0.22, 1), [&] { model.move(id, *hit); });
            },
            WindowReorder::minimumDistance)
        .help(preview.target.title)
        .transition(Transition::fade().combined(Transition::scaled(0.85)))
        .id("preview." + std::to_string(id))
        .testId("preview." + std::to_string(id));
}

// The lifted copy's overlay is there whether a drag runs or not: the row keeps
// its shape, so the dragged picture stays the node its gesture started on.
View liftedPicture(WindowPreviewCardModel& model, const std::vector<WindowPreview>& previews, bool multiple) {
    const auto drag = model.drag.get();
    auto dragged =
        std::find_if(previews.begin(), previews.end(), [&](const WindowPreview& p) { return drag.id == p.target.id; });
    View lifted = EmptyView();
    // Nothing is lifted when no drag runs or when the dragged window has left the list. The copy
    // ignores the pointer, which would otherwise meet it instead of the items beneath.
    if (drag.id && dragged != previews.end())
        lifted = previewPicture(*dragged, false, multiple)
                     .shadow({Color::black.opacity(0.3), 10, 0, 4})
                     .allowsHitTesting(false)
                     .testId("preview.lifted")
                     .position(drag.location.x, drag.location.y); // centred on the pointer
    return lifted;
}

View previewRow(WindowPreviewCardModel& model, const std::vector<WindowPreview>& previews, const Hovered& hovered,
                bool multiple) {
    // Thumbnail frames in the row's own space, for hit-testing a drag.
    const std::size_t shown = std::min(previews.size(), WindowPreviewCardModel::shownLimit);
    double x = 0;
    std::vector<View> items;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& preview = previews[i];
        // Without a picture an item is 156 + 2 * 6 = 168 wide, so the next one starts at 168 + 4 =
        // 172.
        const double width = pictureWidth(preview) + 2 * itemInset;
        // The extra 40 allows for the padding and the title line without measuring any text.
        const Rect frame(x, 0, width, pictureHeight + 40);
        // Written anew on each build, so after a reorder the next drag report is tested against
        // the new places.
        model.frames[preview.target.id] = frame;
        x += width + itemSpacing;
        items.push_back(previewItem(model, preview, frame, hovered, multiple));
    }
    View lifted = liftedPicture(model, previews, multiple);
    // The overlay starts at the row's top left corner, the origin that both the stored frames and
    // the drag's location use.
    View row = HStack(Alignment::top, itemSpacing, std::move(items)).overlay(Alignment::topLeading, lifted);
    // The spacers centre the row when the header is wider than the pictures.
    return HStack({Spacer(0), row, Spacer(0)});
}

} // namespace

View body(WindowPreviewCardModel& model) {
    const auto& previews = model.previews.get();
    auto hovered = Hovered::at("previewCard.hovered", std::nullopt);
    const bool multiple = previews.size() > 1;

    std::vector<View> rows{header(model, previews.size())};
    if (previews.empty())
        rows.push_back(Text("No open windows · running in the background")
                           .font(Font::system(11))
                           .foregroundStyle(Style::secondary)
                           .padding({0, 6, 2, 6}));
    else
        rows.push_back(previewRow(model, previews, hovered, multiple));
    // The clear margin is added last, outside the background. It leaves room for the shadow and is
    // part of the size the controller measures for its panel.
    return VStack(Alignment::leading, 8, std::move(rows))
        .padding(8)
        .fixedSize()
        .background(RoundedRectangle(16).fill(Color(0.96, 0.96, 0.97, 0.94)))
        .overlay(RoundedRectangle(16).stroke(Color(1, 1, 1, 0.6), 0.5))
        .shadow({Color::black.opacity(0.18), 7, 0, 0})
        .padding(margin);
}

} // namespace harbex::WindowPreviewCard
