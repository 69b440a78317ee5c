/*
 * Builds the share preview as one view tree from the session's current state: picture, problem
 * text, grouped checkboxes and the row of buttons. Nothing here keeps state of its own; a click
 * goes to the model or the session, and the change shows once the owner builds the view again. The
 * closures hold the session and its model by reference, so both must outlive the view.
 */
#include "Widgets/Share/Views/SharePreviewView.h"

#include <algorithm>
#include <memory>

namespace harbex {

using namespace ui;

namespace {

// A small checkbox: a rounded square, filled and ticked while on, and its title.
View checkbox(const std::string& title, bool on, std::function<void(bool)> change) {
    View box = on ? RoundedRectangle(3.5, CornerStyle::continuous)
                        .fill(Color::rgb255(10, 122, 255))
                        .overlay(Symbol("checkmark").symbolSize(9, Weight::bold).foregroundStyle(Color::white))
                  : RoundedRectangle(3.5, CornerStyle::continuous)
                        .fill(Color::white)
                        .overlay(RoundedRectangle(3.5, CornerStyle::continuous)
                                     .strokeBorder(Paint(Style::primary).opacity(0.3), 1));
    // The closure keeps the state the box was drawn with and asks for its opposite. The box itself
    // never flips; it follows the value it is given at the next build.
    return Button(HStack(Alignment::center, 6, {box.frame(14, 14), Text(title).font(Font::system(11))}),
                  [change, on] { change(!on); });
}

// The picture's size fitted into 520 × 340, its proportions kept.
Size fitted(Size pixels) {
    // A side of zero would divide by zero below, so an unknown size takes the whole area.
    if (pixels.width <= 0 || pixels.height <= 0)
        return {520, 340};
    // The tighter side decides: 1800 × 600 gives min(0.289, 0.567), so about 520 × 173. The scale
    // is not held to 1, so a small picture is enlarged: 260 × 100 becomes 520 × 200.
    const double scale = std::min(520 / pixels.width, 340 / pixels.height);
    return {pixels.width * scale, pixels.height * scale};
}

} // namespace

View SharePreviewView(SharePreviewSession& session, std::function<void()> done) {
    SharePreviewModel& model = session.model();
    std::vector<View> parts;
    auto picture = std::make_shared<EncodedImage>();
    // The view gets its own copy of the bytes, so a redraw that replaces the model's image cannot
    // pull them away from a view still on screen.
    picture->bytes.assign(model.image->png.begin(), model.image->png.end());
    const Size shown = fitted(model.image->pixelSize);
    parts.push_back(Image(std::move(picture))
                        .resizable()
                        .frame(shown.width, shown.height)
                        .clipShape(RoundedRectangle(10, CornerStyle::continuous))
                        .shadow({Color::black.opacity(0.25), 10, 0, 4})
                        .testId("share.picture"));
    if (model.problem.get())
        parts.push_back(Text(*model.problem.get()).font(Font::caption()).foregroundStyle(Color::orange));

    std::vector<View> groups;
    for (const auto& [name, options] : model.groups()) {
        std::vector<View> group;
        if (!name.empty())
            group.push_back(
                Text(name).font(Font::caption().weighted(Weight::semibold)).foregroundStyle(Style::secondary));
        std::vector<View> boxes;
        for (const auto& option : options) {
            const bool on = model.enabled->count(option.id) != 0;
            // The id is captured by value because `option` is only a loop reference, while the
            // click comes long after the loop has ended.
            boxes.push_back(
                checkbox(option.title, on, [&model, id = option.id](bool value) { model.toggle(id, value); })
                    .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
                    .id(option.id));
        }
        group.push_back(Grid({GridColumn::adaptive(150)}, 4, boxes));
        groups.push_back(VStack(Alignment::leading, 4, group).id("group:" + name));
    }
    parts.push_back(VStack(Alignment::leading, 8, groups).maxWidth(Alignment::leading));

    // "Share…" opens the desktop's applications for a PNG, to hand the picture to one of
    // them; where the desktop has none, there is nothing to share with and no button.
    std::vector<MenuItem> targets;
    for (const auto& target : session.shareTargets())
        targets.push_back(MenuItem{target.title, [&session, target] { session.share(target); }});
    parts.push_back(
        HStack(Alignment::center, 10,
               {
                   Button("Save Image\u2026", [&session] { session.save(); }),
                   Button(session.copied.get() ? "Copied" : "Copy", [&session] { session.copy(); }),
                   targets.empty()
                       ? EmptyView()
                       : Button("Share\u2026", {}).contextMenu([targets] { return targets; }).testId("share.share"),
                   Spacer(),
                   Button("Done", done, ButtonStyle::borderedProminent).keyboardShortcut({"return", KeyModifier::none}),
               }));
    // Leaving by the exit command runs the same `done` as the button, so there is one way to
    // close.
    return VStack(Alignment::center, 14, parts).padding(20).frameWidth(600).onExitCommand(done);
}

} // namespace harbex
