/*
 * Lays out the media card of the dock and registers it together with its popup. `body` picks one
 * of three layouts by the card's shape: a column for tall cards, the cover alone for nearly square
 * ones, and otherwise a row with titles and progress. Measures are multiples of the card's width
 * or height, so a layout scales as a whole. Only the row depends on the time; it sits in a
 * timeline that recomputes the position from the last sample, without asking the store again.
 */
#include "Widgets/Media/Views/MediaWidget.h"

#include "Foundation/MainQueue.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Media/Views/MediaPopup.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;
using media::NowPlaying;

namespace {

const Paint dimmed = Paint(Style::primary).opacity(0.82);

// Copies the bytes, so the image stays valid after the widget that held the string is gone.
std::shared_ptr<const EncodedImage> encoded(const std::string& bytes) {
    return std::make_shared<EncodedImage>(EncodedImage{std::vector<unsigned char>(bytes.begin(), bytes.end())});
}

} // namespace

// The command closure refers to the store itself, which therefore has to outlive the widget and
// its buttons.
MediaWidget MediaWidget::from(media::MediaStore& store, Size size) {
    return MediaWidget{size, store.nowPlaying.get(), store.artwork.get(),
                       [&store](media::MediaCommand command) { store.send(command); }};
}

// The longer side over the shorter, whichever way the card lies: 156 × 52 and 52 × 156 both give
// 3. A shorter side of 1 or less isn't used as a divisor, so an empty size can't divide by zero.
double MediaWidget::aspect(Size size) {
    const double shorter = std::min(size.width, size.height), longer = std::max(size.width, size.height);
    return shorter <= 1 ? longer : longer / shorter;
}

// Returns the candidates with the longest first, for the fitting text in `wide`. A large card with
// an artist and an album offers "Artist · Album" and then "Artist"; without an artist the player's
// name takes its place. Nothing playing gives an empty list.
std::vector<std::string> MediaWidget::subtitle(bool large) const {
    if (!nowPlaying)
        return {};
    const std::string name = nowPlaying->artist.empty() ? nowPlaying->displayName() : nowPlaying->artist;
    if (large && !nowPlaying->album.empty())
        return {name + " \u00b7 " + nowPlaying->album, name};
    return {name};
}

// Everything scales with the side `s`: at 50 the corner radius is 9, the placeholder note 20 and
// the badge symbol 11 points.
View MediaWidget::artworkView(double s) const {
    auto shape = [s] { return RoundedRectangle(0.18 * s, CornerStyle::continuous); };
    View cover = artwork ? Image(encoded(*artwork)).resizable().scaledToFill().frame(s, s)
                         : Symbol("music.note").font(Font::system(0.4 * s)).foregroundStyle(dimmed);
    View square = ZStack({shape().fill(Paint(Style::primary).opacity(0.1)), cover}).frame(s, s).clipShape(shape());
    // The waveform badge marks a playing track on cards with an aspect below 1.5, where the cover
    // is the main or only content. Longer cards return the bare cover.
    if (aspect(size) >= 1.5 || !playing())
        return square;
    View badge = Symbol("waveform")
                     .font(Font::system(0.22 * s, Weight::bold))
                     .foregroundStyle(Color::white)
                     .shadow(Shadow{Color::black.opacity(0.33), 2, 0, 0})
                     .padding(0.06 * s)
                     .testId("media.badge");
    return square.overlay(Alignment::bottomTrailing, badge);
}

// The variant for the row, in units of `u`: the button's square is 7 units wider than its symbol,
// so at `u` = 1 a 13-point symbol gets a side of 20.
View MediaWidget::control(const std::string& symbol, double u, double points, media::MediaCommand command) const {
    const double side = (points + 7) * u;
    View label =
        Symbol(symbol).font(Font::system(points * u)).frame(side, side).background(Rectangle().fill(Color::clear));
    // A local copy keeps the closure from capturing `this`; the widget is often a temporary that
    // ends before the button is pressed.
    auto sendCommand = send;
    return Button(label,
                  [sendCommand, command] {
                      if (sendCommand)
                          sendCommand(command);
                  })
        .disabled(!nowPlaying)
        .testId("media." + std::string(media::rawValue(command)));
}

// The variant for the column, told apart from the other by its three arguments. Symbol and square
// are shares of `h`: at 60 they are 12 and 20.4.
View MediaWidget::control(const std::string& symbol, double h, media::MediaCommand command) const {
    const double side = 0.34 * h;
    View label =
        Symbol(symbol).font(Font::system(0.2 * h)).frame(side, side).background(Rectangle().fill(Color::clear));
    auto sendCommand = send;
    return Button(label,
                  [sendCommand, command] {
                      if (sendCommand)
                          sendCommand(command);
                  })
        .disabled(!nowPlaying)
        .testId("media." + std::string(media::rawValue(command)));
}

// Everything is sized from the card's width, since the height is the side with room to spare. A
// card that isn't large shows just the cover and the play button.
View MediaWidget::tall() const {
    const double w = size.width;
    const bool large = isLarge(size);
    std::vector<View> column{artworkView(0.8 * w)};
    if (large) {
        column.push_back(VStack(Alignment::center, 0,
                                {
                                    Text(nowPlaying ? nowPlaying->title : "Not Playing")
                                        .font(Font::system(0.15 * w, Weight::semibold))
                                        .lineLimit(1)
                                        .multilineTextAlignment(TextAlignment::center),
                                    Text(nowPlaying ? nowPlaying->artist : "")
                                        .font(Font::system(0.13 * w))
                                        .foregroundStyle(dimmed)
                                        .lineLimit(1)
                                        .multilineTextAlignment(TextAlignment::center),
                                }));
        column.push_back(control("backward.fill", 0.9 * w, media::MediaCommand::previousTrack));
    }
    column.push_back(control(playing() ? "pause.fill" : "play.fill", 1.2 * w, media::MediaCommand::playPause));
    if (large)
        column.push_back(control("forward.fill", 0.9 * w, media::MediaCommand::nextTrack));
    return VStack(Alignment::center, 0.12 * w, std::move(column)).paddingHorizontal(0.08 * w);
}

View MediaWidget::progress(const NowPlaying& track, Date now, bool large, double u) const {
    // Works from the time handed in, so the same sample gives a later position on each tick while
    // the track plays.
    const double live = track.livePosition(now);
    auto time = [u](const std::string& text) {
        return Text(text)
            .font(Font::rounded(7.5 * u, Weight::medium).monospacedDigits())
            .foregroundStyle(dimmed)
            .fixedSize();
    };
    // The share must stay within 0 … 1 because it becomes a fraction of the bar's width: 60 s of
    // 240 gives 0.25. The zero check keeps the division defined even though `wide` already leaves
    // out tracks without a length.
    const double ratio = track.duration > 0 ? std::min(live / track.duration, 1.0) : 0;
    // The filled part is a share of the track's width, but never narrower than 2 u.
    View bar = ZStack(Alignment::leading,
                      {
                          Capsule().fill(Paint(Style::primary).opacity(0.22)),
                          Capsule()
                              .fill(Paint(Style::primary).opacity(0.75))
                              .frameWidth(Fraction{ratio})
                              .frame(Frame{.minWidth = 2 * u, .alignment = Alignment::leading}),
                      })
                   .frame(Frame{.height = 2.5 * u, .maxWidth = infinity});
    std::vector<View> row;
    if (large)
        row.push_back(time(NowPlaying::time(live)).testId("media.elapsed"));
    row.push_back(bar);
    // A large card has the elapsed time on the left and the time left here, so 60 s of 240 reads
    // "1:00" and "-3:00". Smaller cards have this one label, and it shows the elapsed time.
    row.push_back(
        time(large ? "-" + NowPlaying::time(track.duration - live) : NowPlaying::time(live)).testId("media.right"));
    return HStack(Alignment::center, 3 * u, std::move(row)).padding(Edge::top, 2 * u).maxWidth(Alignment::leading);
}

View MediaWidget::wide(Date now) const {
    // One unit is a 52nd of the height: a card 104 high has `u` = 2 and a title of 20 points.
    const double u = size.height / 52;
    const bool large = isLarge(size);
    if (aspect(size) < 1.5)
        return artworkView(0.72 * size.height);
    std::vector<std::string> candidates = subtitle(large);
    // Gives the fitting text at least one candidate when nothing plays.
    if (candidates.empty())
        candidates = {""};
    std::vector<View> texts{
        Text(nowPlaying ? nowPlaying->title : "Not Playing")
            .font(Font::system(10 * u, Weight::semibold))
            .lineLimit(1)
            .minimumScaleFactor(0.9)
            .truncationMode(Truncation::tail),
        AIFittingText{candidates, Font::system(8.5 * u, Weight::medium)}.body().foregroundStyle(dimmed),
    };
    // Without a known length there is neither a share to draw nor a time left, so the whole
    // progress line is dropped.
    if (nowPlaying && nowPlaying->duration > 0)
        texts.push_back(progress(*nowPlaying, now, large, u));
    std::vector<View> row{
        artworkView((large ? 40 : 32) * u),
        VStack(Alignment::leading, u, std::move(texts)).maxWidth(Alignment::leading),
    };
    if (large)
        row.push_back(HStack(Alignment::center, 2 * u,
                             {
                                 control("backward.fill", u, 9, media::MediaCommand::previousTrack),
                                 control(playing() ? "pause.fill" : "play.fill", u, 13, media::MediaCommand::playPause),
                                 control("forward.fill", u, 9, media::MediaCommand::nextTrack),
                             }));
    return HStack(Alignment::center, (large ? 5 : 4) * u, std::move(row));
}

View MediaWidget::body() const {
    // Must come before the aspect check, which ignores orientation and can't tell a tall card from
    // a wide one.
    if (isTall(size))
        return tall();
    // Returns before the timeline is made, as a cover alone shows nothing that changes with the
    // time.
    if (aspect(size) < 1.5)
        return artworkView(0.72 * size.height);
    // The live position moves between the store's samples only while a track plays.
    MediaWidget copy = *this;
    // The closure owns a copy of the widget, because it is called again after this one is gone.
    // Rounding down to whole seconds gives every call within the same second the same position.
    return TimelineView(!playing(), [copy](double now) { return copy.wide(Date(std::floor(now))); });
}

// Both closures are kept by shared registries and refer to the store, so it must live as long as
// they can be called. Each call takes a new snapshot, which is how a card or popup picks up a
// changed track.
void registerMediaWidget(media::MediaStore& store) {
    WidgetRegistry::shared().registerCard(DockWidgetKind::media, [&store](const WidgetCardContext& card) {
        return MediaWidget::from(store, card.size).body();
    });
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::media, [&store](const WidgetPopupContext&) {
        return MediaPopup::from(store).body();
    });
}

} // namespace harbex
