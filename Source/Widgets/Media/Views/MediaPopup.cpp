#include "Widgets/Media/Views/MediaPopup.h"

#include "Platform/PlatformWorld.h"
#include "Widgets/Clock/TimerStore.h"

#include <algorithm>

namespace harbex {

using namespace ui;
using media::NowPlaying;

MediaPopup MediaPopup::from(media::MediaStore& store) {
    return MediaPopup{store.nowPlaying.get(), store.artwork.get(),
                      [&store](media::MediaCommand command) { store.send(command); }, [&store] { store.openPlayer(); }};
}

std::string MediaPopup::remainingText(const NowPlaying& track) {
    return "\u2212" + TimerStore::format(std::max(track.duration - track.position, 0.0));
}

View MediaPopup::body() const {
    auto shape = [] { return RoundedRectangle(18, CornerStyle::continuous); };
    View picture = artwork ? Image(std::make_shared<EncodedImage>(
                                       EncodedImage{std::vector<unsigned char>(artwork->begin(), artwork->end())}))
                                 .resizable()
                                 .scaledToFill()
                                 .frame(260, 260)
                           : Symbol("music.note").font(Font::system(64)).foregroundStyle(Style::secondary);
    View cover = ZStack({shape().fill(Paint(Style::primary).opacity(0.08)), picture})
                     .frame(260, 260)
                     .clipShape(shape())
                     .shadow(Shadow{Color::black.opacity(0.25), 12, 0, 6})
                     .testId("media.popup.cover");

    std::vector<View> column;
    if (!nowPlaying) {
        column.push_back(Text("Not Playing").font(Font::title2().weighted(Weight::semibold)));
        column.push_back(
            Text(PlatformWorld::isDesktop()
                     ? "Play something in any player the desktop\u2019s media controls show: music and video players "
                       "and browsers alike."
                     : "Play something in Music or Spotify. Since macOS 15.4, other apps\u2019 playback (browsers, "
                       "podcasts) isn\u2019t available to Harbex.")
                .foregroundStyle(Style::secondary)
                .fixedSize(false, true));
    } else {
        const NowPlaying& track = *nowPlaying;
        column.push_back(
            VStack(Alignment::leading, 4,
                   {
                       Text(track.title)
                           .font(Font::title2().weighted(Weight::semibold))
                           .lineLimit(2)
                           .truncationMode(Truncation::tail),
                       Text(track.artist).font(Font::title3()).foregroundStyle(Style::secondary).lineLimit(1),
                       Text(track.album).foregroundStyle(Style::secondary).lineLimit(1),
                   }));
        if (track.duration > 0) {
            const double shown = std::clamp(track.position, 0.0, track.duration);
            column.push_back(
                VStack(Alignment::center, 4,
                       {
                           ProgressView(shown / track.duration).testId("media.popup.progress"),
                           HStack(Alignment::center, 8,
                                  {
                                      Text(TimerStore::format(track.position)).testId("media.popup.elapsed"),
                                      Spacer(),
                                      Text(remainingText(track)).testId("media.popup.remaining"),
                                  })
                               .font(Font::caption().monospacedDigits())
                               .foregroundStyle(Style::secondary),
                       }));
        }
        auto button = [this](const std::string& symbol, media::MediaCommand command, std::optional<double> points) {
            View label = Symbol(symbol);
            if (points)
                label = label.font(Font::system(*points));
            auto sendCommand = send;
            return Button(label,
                          [sendCommand, command] {
                              if (sendCommand)
                                  sendCommand(command);
                          })
                .testId("media.popup." + std::string(media::rawValue(command)));
        };
        column.push_back(
            HStack(Alignment::center, 28,
                   {
                       button("backward.fill", media::MediaCommand::previousTrack, std::nullopt),
                       button(track.isPlaying ? "pause.fill" : "play.fill", media::MediaCommand::playPause, 30),
                       button("forward.fill", media::MediaCommand::nextTrack, std::nullopt),
                   })
                .font(Font::system(22))
                .maxWidth(Alignment::center));
        auto open = openPlayer;
        column.push_back(Button(Text("Open " + track.displayName()).foregroundStyle(Style::accent), [open] {
                             if (open)
                                 open();
                         }).testId("media.popup.open"));
    }
    return HStack(Alignment::center, 22,
                  {
                      cover,
                      VStack(Alignment::leading, 14, std::move(column)).maxWidth(Alignment::leading),
                  })
        .frame(Frame{.maxHeight = infinity});
}

} // namespace harbex
