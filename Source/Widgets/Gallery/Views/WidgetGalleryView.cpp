/*
 * Draws the gallery card: a searchable sidebar of widget kinds beside a pane with the selected
 * kind's previews and a footer. WidgetGalleryView assembles these from one WidgetGalleryInputs.
 * Clicks and typing go to the gallery state through select(), setQuery() and add(), and the views
 * read the selection, query and added key back from it. Hover and keyboard focus are the
 * exception, held locally by the tile and the search field. Button actions keep a reference to the
 * state, so it must outlive the drawn view.
 */
#include "Widgets/Gallery/Views/WidgetGalleryView.h"

#include "UI/State.h"
#include "Widgets/Gallery/GalleryRules.h"

namespace harbex {

using namespace ui;

namespace {

const Color accent = Color::rgb255(10, 122, 255);

// Runs from top to bottom, from the accent lightened with 18 percent white to the plain accent.
Paint accentGradient() {
    return LinearGradient{{{accent.opacity(1).mixed(Color::white, 0.18), 0}, {accent, 1}}, {0.5, 0}, {0.5, 1}};
}

// Added is tested before disabled, because a tile can be both once its widget is in the Dock, and
// the check must still show then. A tile that is disabled but not just added gets no badge. The
// white disc is smaller than the symbol, 16 against 20 points, so it backs the mark without
// showing around the rim.
View badge(bool isAdded, bool isDisabled, bool hovering) {
    if (isAdded)
        return ZStack({Circle().fill(Color::white).frame(16, 16),
                       Symbol("checkmark.circle.fill").symbolSize(20).foregroundStyle(Color::green)})
            .transition(Transition::scaled(0.00001).combined(Transition::fade()));
    if (isDisabled)
        return EmptyView();
    return ZStack({Circle().fill(Color::white).frame(16, 16),
                   Symbol("plus.circle.fill")
                       .symbolSize(20)
                       .foregroundStyle(hovering ? Paint(Color::green) : Paint(Color::gray.opacity(0.85)))})
        .shadow({Color::black.opacity(0.25), 2, 0, 1});
}

// A selected row has the accent as its background, so the symbol, title and check switch to white
// to stay readable on it.
View sidebarRow(DockWidgetKind kind, bool selected, bool present, WidgetGalleryState& state) {
    std::vector<View> parts{
        Symbol(std::string(symbol(kind)))
            .font(Font::system(13, Weight::medium))
            .foregroundStyle(selected ? Paint(Color::white) : Paint(accent))
            .frameWidth(22),
        Text(std::string(title(kind))).font(Font::system(13)).lineLimit(1),
        Spacer(4),
    };
    if (present)
        parts.push_back(Symbol("checkmark")
                            .font(Font::system(10, Weight::bold))
                            .foregroundStyle(selected ? Paint(Color::white.opacity(0.8)) : Paint(Style::secondary))
                            .help("In the Dock"));
    // The background is always present, filled with clear when unselected, so the row has the same
    // structure and size in both states.
    View label =
        HStack(Alignment::center, 10, parts)
            .paddingHorizontal(8)
            .frameHeight(30)
            .foregroundStyle(selected ? Paint(Color::white) : Paint(Style::primary))
            .background(
                RoundedRectangle(7, CornerStyle::continuous).fill(selected ? Paint(accent) : Paint(Color::clear)));
    return Button(label, [&state, kind] { state.select(kind); }).id(std::string(rawValue(kind)));
}

// The kinds are passed in already filtered by the query, while presence is worked out from the
// widget list at each drawing.
View sidebar(const WidgetGalleryInputs& in, const std::vector<DockWidgetKind>& kinds) {
    WidgetGalleryState& state = *in.state;
    std::vector<View> rows;
    for (auto kind : kinds)
        rows.push_back(sidebarRow(kind, state.selected.get() == kind, GalleryRules::isPresent(kind, in.widgets), state)
                           .maxWidth(Alignment::leading));
    // An empty result gets a line quoting the query as typed, so the list never goes blank without
    // a reason.
    if (kinds.empty())
        rows.push_back(Text("No widget matches \u201C" + state.query.get() + "\u201D.")
                           .font(Font::callout())
                           .foregroundStyle(Style::secondary)
                           .paddingHorizontal(8)
                           .padding(Edge::top, 4));
    return VStack(
               Alignment::leading, 14,
               {
                   Text("Widgets")
                       .font(Font::system(20, Weight::bold))
                       .paddingHorizontal(6)
                       .maxWidth(Alignment::leading),
                   GallerySearchField(state.query.get(), [&state](const std::string& text) { state.setQuery(text); }),
                   ScrollView(Axis::vertical, VStack(Alignment::leading, 2, rows)),
               })
        .padding(EdgeInsets{22, 14, 12, 14})
        .frame(Frame{.width = 250, .maxHeight = infinity, .alignment = Alignment::top})
        .background(Paint(Style::primary).opacity(0.035));
}

// One tile with its size name beneath. The preview key serves twice: it is matched against the
// state's added value to show the check, and with "tile:" in front it identifies the tile's hover
// state, so tiles of different styles or sizes do not share one.
View preview(const WidgetGalleryInputs& in, DockWidgetKind kind, std::optional<WidgetStyle> style, WidgetSize size,
             bool disabled) {
    WidgetGalleryState& state = *in.state;
    const std::string key = GalleryRules::previewKey(kind, style, size);
    // This configuration exists for drawing the card. Clicking passes kind, style and size to the
    // state instead, so nothing set here reaches the Dock.
    WidgetConfiguration configuration;
    configuration.kind = kind;
    configuration.size = size;
    configuration.style = style;
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    const Size cardSize = GalleryRules::previewCardSize(size);
    // Without a card provider a grey rounded rectangle stands in, at the same size.
    View card =
        in.card ? in.card(configuration, cardSize) : RoundedRectangle(GalleryRules::previewRadius).fill(Color::gray);
    // The card is a picture here: with hit testing off, a click on a control inside it goes to the
    // tile's button.
    card = card.frame(cardSize.width, cardSize.height)
               .clipShape(RoundedRectangle(GalleryRules::previewRadius, CornerStyle::continuous))
               .allowsHitTesting(false);
    return VStack(Alignment::center, 6,
                  {
                      GalleryTile(
                          disabled, state.added.get() == key, GalleryRules::helpText(kind, style, size), card,
                          [&state, kind, style, size] { state.add(kind, style, size); }, "tile:" + key),
                      Text(GalleryRules::capitalised(size)).font(Font::caption()).foregroundStyle(Style::secondary),
                  })
        .id(std::string(rawValue(size)));
}

// Builds a heading and then one section per style, each with a row of the sizes offered. It
// follows the state's selection and not the sidebar's list, so a search that hides the selected
// kind does not empty the pane.
View detailPane(const WidgetGalleryInputs& in) {
    const DockWidgetKind kind = in.state->selected.get();
    const bool present = GalleryRules::isPresent(kind, in.widgets);
    // Held as optionals so that a kind without styles still gets one pass through the loop below,
    // with no style, and therefore its previews.
    std::vector<std::optional<WidgetStyle>> styleList;
    for (auto style : styles(kind))
        styleList.push_back(style);
    if (styleList.empty())
        styleList.push_back(std::nullopt);

    std::vector<View> parts;
    std::string blurb(GalleryRules::galleryBlurb(kind));
    if (present)
        blurb += " It's in the Dock already.";
    parts.push_back(HStack(
        Alignment::center, 14,
        {
            Symbol(std::string(symbol(kind)))
                .font(Font::system(22, Weight::medium))
                .foregroundStyle(Color::white)
                .frame(46, 46)
                .background(RoundedRectangle(11, CornerStyle::continuous).fill(accentGradient())),
            VStack(Alignment::leading, 3,
                   {
                       Text(std::string(title(kind))).font(Font::system(22, Weight::semibold)),
                       Text(blurb).font(Font::system(13)).foregroundStyle(Style::secondary).fixedSize(false, true),
                   }),
        }));
    for (const auto& style : styleList) {
        std::vector<View> section;
        // A single style needs no heading, as there is nothing to tell it apart from.
        if (style && styles(kind).size() >= 2)
            section.push_back(Text(std::string(title(*style)))
                                  .font(Font::system(13, Weight::semibold))
                                  .foregroundStyle(Style::secondary));
        std::vector<View> previews;
        // The whole pane is disabled together: either the kind is in the Dock already or the
        // layout is locked.
        for (auto size : GalleryRules::previewSizes(kind))
            previews.push_back(preview(in, kind, style, size, present || in.locked));
        section.push_back(HStack(Alignment::bottom, 26, previews));
        // The id comes from the style, with "none" for the section that has no style.
        parts.push_back(VStack(Alignment::leading, 14, section).id(style ? std::string(rawValue(*style)) : "none"));
    }
    return VStack(Alignment::leading, 30, parts).padding(EdgeInsets{30, 34, 30, 34}).maxWidth(Alignment::leading);
}

// The note explains why tiles do not react while the layout is locked. Return triggers Done, and
// with no close callback the button does nothing.
View footer(const WidgetGalleryInputs& in) {
    View note = in.locked ? HStack(Alignment::center, 5,
                                   {Symbol("lock"), Text("The layout is locked: unlock it to add widgets.")})
                          : Text("Click a widget to add it to the Dock.");
    return HStack(Alignment::center, 12,
                  {
                      note.font(Font::callout()).foregroundStyle(Style::secondary),
                      Spacer(),
                      Button(
                          "Done", in.close ? in.close : [] {}, ButtonStyle::borderedProminent)
                          .keyboardShortcut({"return", KeyModifier::none}),
                  })
        .padding(EdgeInsets{14, 22, 14, 22});
}

} // namespace

// The text belongs to the caller: typing is reported through onChange, and the field shows
// whatever text it is given at the next drawing. Focus alone is kept here, shared between the text
// field, the ring and the tap handler.
View GallerySearchField(const std::string& text, std::function<void(const std::string&)> onChange) {
    return Stateful<bool>("gallerySearch", false, [&](State<bool> focused) {
        std::vector<View> parts{
            Symbol("magnifyingglass").font(Font::system(13)).foregroundStyle(Style::secondary).frame(16, 16),
            BorderlessTextField("Search", text, onChange, [] {})
                .font(Font::system(13))
                .focused(focused)
                .frameHeight(16)
                .maxWidth(Alignment::leading),
        };
        // The clear button appears once there is text, and goes through the same onChange as
        // typing, so the caller sees an ordinary change to an empty query.
        if (!text.empty())
            parts.push_back(
                Button(
                    Symbol("xmark.circle.fill").font(Font::system(13)).foregroundStyle(Style::secondary).frame(16, 16),
                    [onChange] { onChange(""); })
                    .help("Clear the search"));
        // The second overlay is the focus ring. It sits 2.5 points outside the field, which is why
        // its radius is 7 + 2.5 = 9.5. It stays in place at zero opacity when unfocused so that it
        // can fade in and out. The tap handler covers the whole box, so clicking the icon or the
        // padding also starts typing.
        return HStack(Alignment::center, 6, parts)
            .paddingHorizontal(8)
            .frameHeight(28)
            .background(RoundedRectangle(7, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.09)))
            .overlay(
                RoundedRectangle(7, CornerStyle::continuous).strokeBorder(Paint(Style::primary).opacity(0.08), 0.5))
            .overlay(RoundedRectangle(9.5, CornerStyle::continuous)
                         .strokeBorder(Paint(accent).opacity(0.55), 3)
                         .padding(-2.5)
                         .opacity(focused.value() ? 1 : 0)
                         .animation(Animation::easeOut(0.15), focused.value() ? "1" : "0"))
            .onTap([focused] { focused.set(true); });
    });
}

// The identity keys the hover state, so two tiles shown together need different ones.
View GalleryTile(bool isDisabled, bool isAdded, const std::string& help, View content, std::function<void()> add,
                 const std::string& identity) {
    return Stateful<bool>(identity, false, [&](State<bool> hovering) {
        // A disabled tile still tracks the pointer but does not lift.
        const bool lifted = hovering.value() && !isDisabled;
        // Dimming skips a tile that has just been added: it may be disabled by its own addition,
        // and should show its check at full strength. The animation is tied to the lift, so it
        // runs when that value flips.
        View label = content.scaleEffect(lifted ? 1.03 : 1)
                         .overlay(badge(isAdded, isDisabled, hovering.value()).offset(-7, -7), Alignment::topLeading)
                         .opacity(isDisabled && !isAdded ? 0.55 : 1)
                         .animation(Animation::easeOut(0.15), lifted ? "1" : "0");
        // A disabled tile gets an empty action as well as the disabled flag, and loses its help
        // text, which would offer an addition that cannot happen.
        return Button(label, isDisabled ? std::function<void()>([] {}) : add)
            .disabled(isDisabled)
            .onHover(hovering.setter())
            .help(isDisabled ? std::string() : help);
    });
}

// The sidebar takes its fixed 250 points and the pane beside it fills the rest of the card. Just
// the detail scrolls on the right; the footer stays put beneath it.
View WidgetGalleryView(const WidgetGalleryInputs& in) {
    const auto kinds = in.state->kinds();
    View card =
        HStack(Alignment::center, 0,
               {
                   sidebar(in, kinds),
                   Divider().opacity(0.6),
                   VStack(Alignment::center, 0,
                          {
                              // Each kind shown is a new pane, from its top: its scroll position is not kept.
                              ScrollView(Axis::vertical, detailPane(in))
                                  .id("detail:" + std::string(rawValue(in.state->selected.get())) + ":" +
                                      std::to_string(in.state->detailGeneration()))
                                  .testId("gallery.detail")
                                  .frame(Frame{
                                      .maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading}),
                              Divider().opacity(0.6),
                              footer(in),
                          }),
               })
            .frame(GalleryRules::cardWidth, GalleryRules::cardHeight)
            .clipShape(RoundedRectangle(26, CornerStyle::continuous));
    // The backing uses the same 26-point corners as the card's clip, so the two edges coincide. A
    // surface provider receives the shape and decides how to fill it; otherwise it is a near-white
    // fill.
    View shape = RoundedRectangle(26, CornerStyle::continuous);
    View backing = in.surface ? in.surface(shape) : shape.fill(Color(0.97, 0.97, 0.98));
    // The shadow comes before the padding, so it follows the card and falls into the margin. The
    // padding makes the view 948 × 648, the size GalleryRules::panelFrame() gives the window, so
    // the two must change together.
    return card.background(backing)
        .shadow({Color::black.opacity(0.25), 18, 0, 8})
        .padding(GalleryRules::margin)
        .onExitCommand(in.close ? in.close : [] {});
}

} // namespace harbex
