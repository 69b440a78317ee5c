/*
 * Builds the view tree of the media popup from one snapshot of the store. The factory copies the
 * current track and cover out of the store and wraps its commands in two closures; `body` then
 * sets the cover beside either the playing column or a text for when nothing plays. Nothing here
 * keeps time: the progress and both times come from the sampled position, so they move only when
 * the popup is built again from a newer sample. Button presses go back through the closures to the
 * store.
 */
#include "Widgets/Media/Views/MediaPopup.h"

#include "Platform/PlatformWorld.h"
#include "Widgets/Clock/TimerStore.h"

#include <algorithm>

namespace harbex {

using namespace ui;
using media::NowPlaying;

// Track and cover are copied, but both closures hold the store by reference, so the store must
// outlive the popup and every view built from it.
MediaPopup MediaPopup::from(media::MediaStore& store) {
    return MediaPopup{store.nowPlaying.get(), store.artwork.get(),
                      [&store](media::MediaCommand command) { store.send(command); }, [&store] { store.openPlayer(); }};
}

// Uses the position as sampled, not the live one: a 200 s track sampled at 12 s leaves 188 s,
// shown as "−3:08". A position past the end gives zero instead of a negative time.
std::string MediaPopup::remainingText(const NowPlaying& track) {
    return "\u2212" + TimerStore::format(std::max(track.duration - track.position, 0.0));
}

namespace {

// The artwork, or a note where there is none, on a rounded 260-point square.
View coverArt(const std::optional<std::string>& artwork) {
    auto shape = [] { return RoundedRectangle(18, CornerStyle::continuous); };
    // The encoded bytes are copied into a new image object on each build, so the view doesn't
    // depend on the popup's string. Filling the square can make a cover that isn't square spill
    // over its edges; the clip shape below cuts that off.
    View picture = artwork ? Image(std::make_shared<EncodedImage>(
                                       EncodedImage{std::vector<unsigned char>(artwork->begin(), artwork->end())}))
                                 .resizable()
                                 .scaledToFill()
                                 .frame(260, 260)
                           : Symbol("music.note").font(Font::system(64)).foregroundStyle(Style::secondary);
    return ZStack({shape().fill(Paint(Style::primary).opacity(0.08)), picture})
        .frame(260, 260)
        .clipShape(shape())
        .shadow(Shadow{Color::black.opacity(0.25), 12, 0, 6})
        .testId("media.popup.cover");
}

// The advice depends on the platform, because the desktop build can show any player while the Mac
// build names only Music and Spotify.
std::vector<View> notPlaying() {
    return {
        Text("Not Playing").font(Font::title2().weighted(Weight::semibold)),
        Text(PlatformWorld::isDesktop()
                 ? "Play something in any player the desktop\u2019s media controls show: music and video players "
                   "and browsers alike."
                 : "Play something in Music or Spotify. Since macOS 15.4, other apps\u2019 playback (browsers, "
                   "podcasts) isn\u2019t available to Harbex.")
            .foregroundStyle(Style::secondary)
            .fixedSize(false, true),
    };
}

View trackTitles(const NowPlaying& track) {
    return VStack(Alignment::leading, 4,
                  {
                      Text(track.title)
                          .font(Font::title2().weighted(Weight::semibold))
                          .lineLimit(2)
                          .truncationMode(Truncation::tail),
                      Text(track.artist).font(Font::title3()).foregroundStyle(Style::secondary).lineLimit(1),
                      Text(track.album).foregroundStyle(Style::secondary).lineLimit(1),
                  });
}

// The bar of the track's position, the time played and the time left under it.
View trackProgress(const NowPlaying& track) {
    // Needs a duration above zero, since it is both the upper bound of the clamp and the divisor
    // below; `playingColumn` checks that first. With 240 s, a position of 60 gives 0.25, and 250
    // is held at 240, a full bar.
    const double shown = std::clamp(track.position, 0.0, track.duration);
    return VStack(Alignment::center, 4,
                  {
                      ProgressView(shown / track.duration).testId("media.popup.progress"),
                      HStack(Alignment::center, 8,
                             {
                                 Text(TimerStore::format(track.position)).testId("media.popup.elapsed"),
                                 Spacer(),
                                 Text(MediaPopup::remainingText(track)).testId("media.popup.remaining"),
                             })
                          .font(Font::caption().monospacedDigits())
                          .foregroundStyle(Style::secondary),
                  });
}

View commandButton(const std::function<void(media::MediaCommand)>& send, const std::string& symbol,
                   media::MediaCommand command, std::optional<double> points) {
    View label = Symbol(symbol);
    // Without a size the symbol sets no font of its own and is left to the one `transportRow` puts
    // on the whole row.
    if (points)
        label = label.font(Font::system(*points));
    // The action runs long after this call, so it owns a copy of the function instead of a
    // reference into the popup. An empty function is skipped, as calling it would throw.
    auto sendCommand = send;
    return Button(label,
                  [sendCommand, command] {
                      if (sendCommand)
                          sendCommand(command);
                  })
        .testId("media.popup." + std::string(media::rawValue(command)));
}

// Only the middle button passes its own size, 30, against the row's 22. Its symbol shows what a
// press will do, so a playing track gets the pause sign.
View transportRow(const MediaPopup& popup, const NowPlaying& track) {
    return HStack(Alignment::center, 28,
                  {
                      commandButton(popup.send, "backward.fill", media::MediaCommand::previousTrack, std::nullopt),
                      commandButton(popup.send, track.isPlaying ? "pause.fill" : "play.fill",
                                    media::MediaCommand::playPause, 30),
                      commandButton(popup.send, "forward.fill", media::MediaCommand::nextTrack, std::nullopt),
                  })
        .font(Font::system(22))
        .maxWidth(Alignment::center);
}

// The track's titles, its progress when it has a length, the controls and the way to its player.
std::vector<View> playingColumn(const MediaPopup& popup, const NowPlaying& track) {
    std::vector<View> column{trackTitles(track)};
    // A track of unknown length has duration 0 and gets no progress part, which also keeps the
    // division in `trackProgress` valid.
    if (track.duration > 0)
        column.push_back(trackProgress(track));
    column.push_back(transportRow(popup, track));
    // Copied for the same reason as the command function: `popup` is only a reference and may be
    // gone when the button is pressed.
    auto open = popup.openPlayer;
    column.push_back(Button(Text("Open " + track.displayName()).foregroundStyle(Style::accent), [open] {
                         if (open)
                             open();
                     }).testId("media.popup.open"));
    return column;
}

} // namespace

View MediaPopup::body() const {
    View cover = coverArt(artwork);
    std::vector<View> column = nowPlaying ? playingColumn(*this, *nowPlaying) : notPlaying();
    return HStack(Alignment::center, 22,
                  {
                      cover,
                      VStack(Alignment::leading, 14, std::move(column)).maxWidth(Alignment::leading),
                  })
        .frame(Frame{.maxHeight = infinity});
}

} // namespace harbex
