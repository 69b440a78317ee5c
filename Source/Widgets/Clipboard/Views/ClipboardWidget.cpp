/*
 * Draws the clipboard tile in three layouts and connects the widget to the registries.
 * ClipboardWidget::body derives one scale unit and a layout from the tile's size; small shows a
 * count, medium the front clip with a header, and large up to three ClipCards, which reuse
 * ClipThumbnail. registerClipboardWidget supplies the settings section, the tile and the popup,
 * all reading the same store. Tiles that are not previews tell the store when they appear and
 * disappear, and a click on a card reaches the store through the copy callback.
 */
#include "Widgets/Clipboard/Views/ClipboardWidget.h"

#include "Foundation/MainQueue.h"
#include "UI/State.h"
#include "Widgets/Clipboard/ClipAge.h"
#include "Widgets/Clipboard/Views/ClipboardOptions.h"
#include "Widgets/Clipboard/Views/ClipboardPopup.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetParts.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

const Paint dimmed = Paint(Style::primary).opacity(0.82);

// Gives cards and the medium layout one rule for the main line: the copied words of a text clip,
// empty if it has none, or the title of other kinds.
std::string clipLine(const ClipboardStore::Clip& clip) {
    return clip.kind == ClipboardStore::Clip::Kind::text ? clip.text.value_or("") : clip.title();
}

} // namespace

View ClipThumbnail::body() const {
    using Kind = ClipboardStore::Clip::Kind;
    // Glyph and corners scale with the side: at 34 the glyph is 14.28 and the corner radius 8.16.
    const double s = side;
    View content = EmptyView();
    auto symbol = [&](const char* name, Paint paint) {
        return Symbol(name).font(Font::system(0.42 * s, Weight::medium)).foregroundStyle(paint);
    };
    // The order matters: PNG bytes give a real picture whatever the kind, while an image clip of
    // another type, such as TIFF, falls through to the photo symbol. An empty imageType equals no
    // string, so it fails the test too.
    if (clip.imageData && clip.imageType == std::string(PasteboardType::png)) {
        content =
            Image(std::make_shared<EncodedImage>(EncodedImage{*clip.imageData})).resizable().scaledToFill().frame(s, s);
    } else if (clip.kind == Kind::files && !clip.urls.empty()) {
        // The file's icon: the workspace answers a generic document symbol for plain files here.
        content = symbol("doc", Color::teal);
    } else if (clip.kind == Kind::text) {
        // "text.alignleft" has no glyph in the symbol font's table; "doc.text" reads the same.
        content = symbol("doc.text", Color::teal);
    } else if (clip.kind == Kind::link) {
        content = symbol("link", Style::accent);
    } else if (clip.kind == Kind::image) {
        content = symbol("photo", Color::teal);
    } else {
        // Reached by a files clip with an empty path list.
        content = symbol("doc.on.doc", Color::teal);
    }
    auto shape = [s] { return RoundedRectangle(0.24 * s, CornerStyle::continuous); };
    // The clip shape cuts a picture that fills and overflows the square; the tinted shape behind
    // shows where the content is transparent.
    return ZStack({content}).frame(s, s).clipShape(shape()).background(
        shape().fill(Paint(Style::primary).opacity(0.22)));
}

View ClipCard::body() const {
    const auto shape = [this] { return RoundedRectangle(5 * u, CornerStyle::continuous); };
    auto origin = clip.source.value_or(clipRelativeAge(clip.date, now));
    View content = VStack(
        Alignment::leading, 1.5 * u,
        {
            HStack(Alignment::center, 2 * u,
                   {
                       ClipThumbnail{clip, 9 * u}.body(),
                       Text(origin).font(Font::system(7 * u, Weight::semibold)).foregroundStyle(dimmed).lineLimit(1),
                   }),
            // A title ("2 files", a file name) is one line; only a text clip's own words may take two.
            Text(clipLine(clip))
                .font(Font::system(8 * u, Weight::medium))
                .lineLimit(clip.kind == ClipboardStore::Clip::Kind::text ? 2 : 1)
                .truncationMode(Truncation::tail)
                .maxWidth(Alignment::leading),
        });
    // Grows to the frame the caller sets, so a card with a short text is as large as its
    // neighbours.
    View card = content.padding(3 * u)
                    .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
                    .background(shape().fill(Paint(Style::primary).opacity(0.22 * 0.6)));
    if (copied) {
        card = card.overlay(ZStack({
            shape().fill(Color(0, 0, 0, 0.45)),
            HStack(Alignment::center, 2 * u, {Symbol("checkmark"), Text("Copied")})
                .font(Font::system(8.5 * u, Weight::semibold))
                .foregroundStyle(Color::white),
        }));
    }
    return Button(card, copy).help("Copy again").testId("clipboard.card." + clip.id.uuidString());
}

// Chooses by proportion, not by absolute size: 100 by 100 is small, 200 by 100 (ratio 2) medium
// and 300 by 100 (ratio 3) large. A tile much taller than wide, such as 100 by 200, is small
// whatever its ratio.
ClipboardWidget::Shape ClipboardWidget::shape(Size size) {
    double w = size.width, h = size.height;
    double shorter = std::min(w, h), longer = std::max(w, h);
    // Avoids dividing by zero or by a sliver; the longer side then serves as the ratio.
    double ratio = shorter <= 1 ? longer : longer / shorter;
    bool tall = h > 1.5 * w;
    if (ratio < 1.5 || tall)
        return Shape::small;
    return ratio < 3 ? Shape::medium : Shape::large;
}

// The layouts measure in units of 1/52 of the height, or of the width when the tile is tall by the
// same 1.5 test that shape uses. A 300 by 104 tile gets 2, a 52 by 104 tile 1.
double ClipboardWidget::unit(Size size) { return size.width * 1.5 < size.height ? size.width / 52 : size.height / 52; }

View ClipboardWidget::body() const {
    double u = unit(size);
    switch (shape(size)) {
    case Shape::small: return small(u);
    case Shape::medium: return medium(u);
    case Shape::large: return large(u);
    }
    return EmptyView();
}

View ClipboardWidget::small(double u) const {
    // No singular here: one clip reads "1 clips", as the tile always has.
    std::string label = clips.empty() ? "Clipboard" : std::to_string(clips.size()) + " clips";
    return VStack(Alignment::center, 3 * u,
                  {
                      Symbol("list.clipboard").font(Font::system(19 * u, Weight::medium)).foregroundStyle(Color::teal),
                      Text(label).font(Font::system(8.5 * u, Weight::semibold)).foregroundStyle(dimmed).lineLimit(1),
                  })
        .padding(Edge::top, 2 * u);
}

View ClipboardWidget::medium(double u) const {
    std::vector<std::string> detail;
    if (!clips.empty()) {
        auto count = std::to_string(clips.size());
        // The same detail in a long and then a short wording, as in "5 · 3 min. ago" and "5".
        detail = {count + " \u00b7 " + clipHeaderAge(clips.front().date, now), count};
    }
    View header = WidgetHeader{{"Clipboard"}, detail, u}.body(size.width);
    if (clips.empty()) {
        return VStack(Alignment::leading, 3 * u,
                      {
                          header,
                          Text("Copy something and it shows here.")
                              .font(Font::system(8.5 * u, Weight::medium))
                              .foregroundStyle(dimmed)
                              .lineLimit(2)
                              .fixedSize(false, true),
                      });
    }
    const auto& newest = clips.front();
    bool isText = newest.kind == ClipboardStore::Clip::Kind::text;
    std::vector<View> lines = {
        Text(clipLine(newest))
            .font(Font::system(9 * u, Weight::medium))
            .lineLimit(isText ? 2 : 1)
            .truncationMode(Truncation::tail)
            .fixedSize(false, true),
    };
    if (!isText) {
        // Without a source both wordings are empty, yet the line is still added, so a clip that is
        // not text has a second line either way.
        std::vector<std::string> origin =
            newest.source ? std::vector<std::string>{"From " + *newest.source, ""} : std::vector<std::string>{"", ""};
        lines.push_back(AIFittingText{origin, Font::system(8 * u, Weight::medium)}.body().foregroundStyle(dimmed));
    }
    return VStack(Alignment::leading, 3 * u,
                  {
                      header,
                      HStack(Alignment::center, 5 * u,
                             {
                                 ClipThumbnail{newest, 22 * u}.body(),
                                 VStack(Alignment::leading, 0.5 * u, std::move(lines)).maxWidth(Alignment::leading),
                             }),
                  });
}

View ClipboardWidget::large(double u) const {
    if (clips.empty()) {
        return VStack(Alignment::leading, 3 * u,
                      {
                          HStack(Alignment::center, 4 * u,
                                 {
                                     Symbol("list.clipboard")
                                         .font(Font::system(11 * u, Weight::medium))
                                         .foregroundStyle(Color::teal),
                                     Text("Clipboard").font(Font::system(10 * u, Weight::semibold)),
                                 }),
                          Text("Copy text, links, images or files, and the latest three show here; click one to copy "
                               "it again.")
                              .font(Font::system(8.5 * u, Weight::medium))
                              .foregroundStyle(dimmed)
                              .lineLimit(2)
                              .fixedSize(false, true),
                      })
            .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
    }
    // Three equal slots, so one or two cards keep a third of the row each.
    const double slot = std::max(0.0, (size.width - 8 * u) / 3);
    std::vector<View> slots;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < clips.size()) {
            const auto& clip = clips[i];
            // Both are captured by value, so a later click works on its own copy of the clip even
            // after the list has changed.
            auto action = copy;
            slots.push_back(ClipCard{clip, justCopied == clip.id, u, now,
                                     [action, clip] {
                                         if (action)
                                             action(clip);
                                     }}
                                .body()
                                .frame(slot, size.height));
        } else {
            // An invisible filler of the same size holds the place of a missing card.
            slots.push_back(Rectangle().fill(Color::clear).frame(slot, size.height));
        }
    }
    // The two gaps of 4 units here are the 8 units taken off the width for `slot`, so the two must
    // change together: 320 wide with a unit of 2 gives (320 - 16) / 3, about 101.3 per slot.
    return HStack(Alignment::center, 4 * u, std::move(slots));
}

// The registered closures keep a reference to `store`, so the store must outlive its use by the
// three registries. Each closure reads the store when called, so tile, popup and settings are
// built from its state at that moment.
void registerClipboardWidget(ClipboardStore& store) {
    KindOptions::shared().registerOptions(
        KindOptions::Choice::clipboard, KindOptions::Part::specific,
        [&store](const KindOptions::Context&) -> std::vector<FormSection> { return {ClipboardOptions{store}.body()}; });
    WidgetRegistry::shared().registerCard(DockWidgetKind::clipboard, [&store](const WidgetCardContext& card) {
        View tile = ClipboardWidget{
            card.size, store.clips.get(), store.justCopied.get(), MainQueue::shared().now(),
            [&store](const ClipboardStore::Clip& clip) {
                store.copy(clip);
            }}.body();
        // A preview draws the same tile but does not count as a watcher, so it does not start
        // polling.
        if (card.isPreview)
            return tile;
        // The two calls must stay paired, since the store keeps a number of watchers.
        return tile.onAppear([&store] { store.startWatching(); }).onDisappear([&store] { store.stopWatching(); });
    });
    // The popup does not count itself in: the tiles and the menu-bar segment keep the store polling.
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::clipboard, [&store](
                                                                                           const WidgetPopupContext&) {
        // The query and the hovered id live in two nested states outside the popup, whose struct
        // is made anew on each build; their setters are what the search field and rows call.
        return Stateful("clipboard.popup.query", std::string(), [&store](State<std::string> query) {
            return Stateful(
                "clipboard.popup.hovered", std::optional<UUID>(), [&store, query](State<std::optional<UUID>> hovered) {
                    return ClipboardPopup{store.clips.get(),
                                          store.justCopied.get(),
                                          query.value(),
                                          MainQueue::shared().now(),
                                          query.setter(),
                                          [&store](const ClipboardStore::Clip& clip) { store.copy(clip); },
                                          [&store](const ClipboardStore::Clip& clip) { store.remove(clip); },
                                          [&store] { store.clips = std::vector<ClipboardStore::Clip>(); },
                                          hovered.value(),
                                          hovered.setter()}
                        .body();
                });
        });
    });
}

} // namespace harbex
