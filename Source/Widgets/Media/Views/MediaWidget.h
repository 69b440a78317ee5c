#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Media/MediaStore.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The media tile: the current track's cover alone (square), the cover over the
// player buttons (tall), or the cover beside the texts and live progress
// (wide). It draws no background of its own and has no settings.
struct MediaWidget {
    Size size;
    std::optional<media::NowPlaying> nowPlaying;
    std::optional<std::string> artwork; // the cover's encoded bytes
    std::function<void(media::MediaCommand)> send;

    static MediaWidget from(media::MediaStore& store, Size size);

    // The longer side over the shorter, or the longer side itself when the shorter is 1 point or less.
    static double aspect(Size size);
    static bool isLarge(Size size) { return aspect(size) >= 3; }
    static bool isTall(Size size) { return size.height > 1.5 * size.width; }

    // The subtitle candidates, best first: "artist · album" then "artist" when large.
    std::vector<std::string> subtitle(bool large) const;

    ui::View body() const;
    // The wide form at one moment of its timeline (`now` moves the live position).
    ui::View wide(Date now) const;

private:
    ui::View tall() const;
    ui::View artworkView(double s) const;
    ui::View progress(const media::NowPlaying& track, Date now, bool large, double u) const;
    ui::View control(const std::string& symbol, double u, double size, media::MediaCommand command) const;
    ui::View control(const std::string& symbol, double h, media::MediaCommand command) const;
    bool playing() const { return nowPlaying && nowPlaying->isPlaying; }
};

// Registers the media kind's card and popup content with the widget frame (once, at start).
void registerMediaWidget(media::MediaStore& store);

} // namespace harbex
