/*
 * Builds the rows, sections and fields that the settings pages are put together from. Most
 * functions just compose views from their arguments, but three parts lean on state kept elsewhere:
 * disclosure on the shared SettingsSections, anchor on the shared deep link, and numberField on a
 * draft held by a Stateful view. These read that state while the view is built and change it later
 * from callbacks, so the callbacks hold copies of what they need.
 */
#include "Settings/Window/Views/SettingsRows.h"

#include "Foundation/LenientNumber.h"
#include "Foundation/MainQueue.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsSections.h"
#include "UI/State.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace harbex::SettingsRows {

using namespace ui;

std::string drawable(std::string_view name) {
    // Symbol names on the left are drawn with the one on the right; a name not listed passes
    // through unchanged. The views point at string literals, so the static map can keep them.
    static const std::map<std::string_view, std::string_view> closest{{"person.crop.square", "person.crop.circle"},
                                                                      {"square.grid.3x3", "square.grid.3x3.fill"},
                                                                      {"chart.bar.xaxis", "chart.bar"},
                                                                      {"square.stack", "rectangle.grid.1x2"},
                                                                      {"menubar.rectangle", "rectangle.grid.1x2"},
                                                                      {"app", "app.badge"}};
    const auto found = closest.find(name);
    return std::string(found == closest.end() ? name : found->second);
}

View rowLabel(const Icon& icon, const std::string& title, const std::optional<std::string>& subtitle) {
    View slot = EmptyView();
    switch (icon.kind) {
    case Icon::Kind::symbol:
        slot = Symbol(drawable(icon.name)).symbolSize(15).foregroundStyle(Paint(Style::secondary));
        break;
    case Icon::Kind::image: slot = Image(icon.name).resizable().aspectRatio(1).frame(22, 22); break;
    // An icon of this kind must carry a view, since it is dereferenced unchecked.
    case Icon::Kind::view: slot = *icon.view; break;
    case Icon::Kind::separator: slot = Capsule().fill(Paint(Style::secondary).opacity(0.6)).frame(2, 16); break;
    }
    std::vector<View> texts{Text(title).font(Font::system(13)).lineLimit(1)};
    if (subtitle)
        texts.push_back(Text(*subtitle).font(Font::caption()).foregroundStyle(Paint(Style::secondary)).lineLimit(1));
    // Whatever its kind, the icon gets a slot of 22 by 22, so that a 2 point wide separator and a
    // full-size image leave the titles lined up.
    return HStack(Alignment::center, 10, {slot.frame(22, 22), VStack(Alignment::leading, 2, texts)});
}

View orderedRow(std::optional<View> handle, View label, View trailing) {
    std::vector<View> parts;
    if (handle)
        parts.push_back(*handle);
    // Without a handle nothing is put in its place, so the label moves to the row's leading edge.
    parts.push_back(label);
    parts.push_back(Spacer(8));
    parts.push_back(trailing.frame(Frame{.minWidth = 44, .alignment = Alignment::trailing}));
    return HStack(Alignment::center, 8, parts).frame(Frame{.minHeight = 33});
}

View sectionHeader(const std::string& title, View trailing) {
    return HStack(Alignment::center, 10, {Text(title).font(Font::system(13, Weight::semibold)), Spacer(8), trailing})
        .frameHeight(17);
}

View removeButton(const std::string& help, std::function<void()> action) {
    return Button(Symbol("xmark.circle.fill").foregroundStyle(Paint(Style::secondary)), std::move(action)).help(help);
}

// Only the look of a grip: image, cursor and tip. The dragging itself is not attached here.
View dragHandle() {
    return Symbol("list.bullet")
        .font(Font::system(11, Weight::medium))
        .foregroundStyle(Paint(Style::tertiary))
        .frame(14, 14)
        .cursor(Cursor::openHand)
        .help("Drag to reorder");
}

View section(const std::string& header, std::vector<View> rows, const std::string& footer) {
    std::vector<View> withDividers;
    // Dividers go between rows, not around them: three rows give five views. With no rows the
    // rounded box is still drawn, and an empty header or footer adds no text.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            withDividers.push_back(Divider());
        withDividers.push_back(rows[i].paddingVertical(6));
    }
    std::vector<View> parts;
    if (!header.empty())
        parts.push_back(Text(header).font(Font::system(13, Weight::semibold)).padding(Edge::leading, 4));
    parts.push_back(
        VStack(Alignment::leading, 0, withDividers)
            .paddingHorizontal(12)
            .paddingVertical(4)
            .maxWidth(Alignment::leading)
            .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04))));
    if (!footer.empty())
        parts.push_back(
            Text(footer).font(Font::callout()).foregroundStyle(Paint(Style::secondary)).padding(Edge::leading, 4));
    return VStack(Alignment::leading, 6, parts);
}

View labelledRow(const std::string& label, View content) {
    return HStack(Alignment::center, 8, {Text(label).font(Font::system(13)), Spacer(8), content});
}

namespace {

// With reduced motion the change is shorter, 0.15 instead of 0.32 seconds.
Animation openCloseAnimation(bool reducesMotion) {
    return reducesMotion ? Animation::easeOut(0.15) : Animation::easeInOut(0.32);
}

} // namespace

// A header that opens and closes its content, with the open state kept under the key in
// SettingsSections. Content joins the tree at its first opening and then stays, closed to no
// height. The key also names the view ids, so two disclosures on a page must not share one.
View disclosure(const std::string& key, View label, View content, std::optional<View> accessory, double spacing) {
    auto& sections = SettingsSections::shared();
    const bool open = sections.isOpen(key);
    // A section that starts open never goes through the first-opening path, so it is marked here;
    // otherwise closing it would drop the content at once instead of shrinking it. The built flag
    // is read after this for the same reason.
    if (open)
        sections.markBuilt(key);
    const bool built = sections.isBuilt(key);
    const Animation animation = openCloseAnimation(currentFrame().reduceMotion);
    const auto toggle = [key, animation] {
        // The state is read again at the click, since the section may have changed after this view
        // was built.
        auto& all = SettingsSections::shared();
        if (all.isOpen(key) || all.isBuilt(key)) {
            withAnimation(animation, [&] { all.toggle(key); });
            return;
        }
        // The first opening places the content closed, lets it measure itself,
        // and grows it from nothing one turn later.
        all.markBuilt(key);
        all.set(key, false);
        // Setting closed and open in the same turn would leave no closed layout to animate from.
        // The task captures copies because it runs after this callback has returned.
        MainQueue::shared().post(
            [key, animation] { withAnimation(animation, [&] { SettingsSections::shared().set(key, true); }); });
    };
    View chevron = Symbol("chevron.right")
                       .font(Font::system(11, Weight::semibold))
                       .foregroundStyle(Paint(Style::secondary))
                       .rotationEffect(open ? 90 : 0)
                       .frameWidth(14);
    // Label and chevron are two buttons with the same action, and the accessory sits between them,
    // so that a click on the accessory doesn't toggle the section.
    std::vector<View> header{Button(label.maxWidth(Alignment::leading), toggle)};
    if (accessory)
        header.push_back(*accessory);
    header.push_back(Button(chevron, toggle));
    std::vector<View> parts{HStack(Alignment::center, 8, header)};
    if (built) {
        // Closed, the content keeps its place in the tree at no height: clipped,
        // see-through and deaf to clicks. The height moves between the two.
        View revealed =
            content.padding(Edge::top, spacing)
                .fixedSize(false, true)
                .frame(Frame{.height = open ? std::nullopt : std::optional<double>(0), .alignment = Alignment::top})
                .clipped()
                .opacity(open ? 1 : 0)
                .allowsHitTesting(open)
                .id("reveal." + key)
                .testId("reveal." + key);
        parts.push_back(revealed);
    }
    return VStack(Alignment::leading, 0, parts).id("disclosure." + key);
}

View sliderReveal(const std::string& title, const std::string& value, const std::string& key, bool isDefault,
                  std::function<void()> reset, View slider) {
    std::optional<View> accessory;
    // The reset button needs both a value away from its default and a callback. As the accessory
    // it stays in the header, within reach while the slider is closed.
    if (!isDefault && reset)
        accessory =
            Button(Symbol("arrow.counterclockwise").symbolSize(11).foregroundStyle(Paint(Style::secondary)), reset)
                .help("Reset to default");
    View label =
        HStack(Alignment::center, 8,
               {Text(title).font(Font::system(13)), Spacer(8),
                Text(value).font(Font::system(13).monospacedDigits()).foregroundStyle(Paint(Style::secondary))});
    // Screen readers find the slider and its field under the row's title.
    return disclosure("slider." + key, label,
                      slider.accessibilityRole(AccessibilityRole::group).accessibilityLabel(title), accessory, 8);
}

// The same divider pattern as section, with tighter padding and no header or footer, for a form
// set inside other content.
View inlineForm(std::vector<View> rows) {
    std::vector<View> withDividers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            withDividers.push_back(Divider());
        withDividers.push_back(rows[i].paddingVertical(5));
    }
    return VStack(Alignment::leading, 0, withDividers)
        .paddingHorizontal(10)
        .background(RoundedRectangle(7, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.035)));
}

View anchor(const std::string& id, View content) {
    auto& link = SettingsDeepLink::shared();
    View row = content;
    // Highlight and arrival marker are tested apart, since a row can have either one, both or
    // neither.
    if (link.highlighted.get() == std::optional<std::string>(id))
        row = row.background(RoundedRectangle(6, CornerStyle::continuous).fill(Paint(Style::accent).opacity(0.18)))
                  .transition(Transition::fade());
    // A marker that comes with each deep link heading here: it appears anew
    // whether the row is new on the page or was already in view.
    if (link.target.get() == std::optional<std::string>(id))
        row = row.background(Rectangle()
                                 .fill(Paint(Color::clear))
                                 .allowsHitTesting(false)
                                 .onAppear([id] { SettingsDeepLink::shared().arrived(id); })
                                 .id("deepLink.arrival"));
    // The row's id goes on last, outside the backgrounds, so it covers the row together with its
    // highlight and marker.
    return row.id(id);
}

// A text field that keeps what was typed while the number behind it is stored at each keystroke.
// store must return the value it really stored, because comparing that with the next stored value
// decides whether the typed text stays.
View numberField(const std::string& identity, const std::string& placeholder, double stored, const std::string& shown,
                 std::function<double(double typed)> store) {
    using Draft = std::optional<std::pair<std::string, double>>; // the typed text, and the value it left stored
    return Stateful(identity + ".draft", Draft{}, [=](State<Draft> draft) {
        // If 500 is typed and store limits it to 100, the draft holds "500" and 100, and the text
        // stays while the stored value is 100. Once something else sets 50, the two differ and the
        // field goes back to shown.
        const bool typing = draft.value() && draft.value()->second == stored;
        return TextField(
            placeholder, typing ? draft.value()->first : shown, [draft, stored, store](const std::string& typed) {
                std::string text = typed;
                // A decimal comma is read as a point: "2,5" is parsed as 2.5 while the draft keeps
                // the comma the user typed.
                std::replace(text.begin(), text.end(), ',', '.');
                // "2." is on its way to a number: the stored value stays as it is meanwhile.
                if (!text.empty() && text.back() == '.')
                    text.pop_back();
                const auto value = LenientNumber::real(text, {.spaces = LenientNumber::Spaces::surrounding});
                if (!value || !std::isfinite(*value) || !store) {
                    // Text that is no finite number stores nothing. Paired with the unchanged
                    // value, it stays in the field so that typing can go on.
                    draft.set(Draft{{typed, stored}});
                    return;
                }
                draft.set(Draft{{typed, store(*value)}});
            });
    });
}

} // namespace harbex::SettingsRows
