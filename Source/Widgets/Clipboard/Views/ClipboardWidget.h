#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Clipboard/ClipboardStore.h"

#include <functional>
#include <optional>
#include <vector>

namespace harbex {

// The square preview of a clip: its image, a file's icon, or a symbol by kind.
struct ClipThumbnail {
    const ClipboardStore::Clip& clip;
    double side = 22;
    ui::View body() const;
};

// One clickable card of the large tile.
struct ClipCard {
    const ClipboardStore::Clip& clip;
    bool copied = false;
    double u = 1;
    Date now;
    std::function<void()> copy;
    ui::View body() const;
};

// The clipboard tile: the count, the newest clip, or the three newest as cards,
// by the tile's proportions.
struct ClipboardWidget {
    enum class Shape { small, medium, large };

    Size size;
    const std::vector<ClipboardStore::Clip>& clips;
    std::optional<UUID> justCopied;
    Date now;
    std::function<void(const ClipboardStore::Clip&)> copy;

    static Shape shape(Size size);
    static double unit(Size size);
    ui::View body() const;

private:
    ui::View small(double u) const;
    ui::View medium(double u) const;
    ui::View large(double u) const;
};

// Registers the clipboard card and popup content with the widget framework, over `store`; the card
// counts itself in with the store while it is on screen (previews do not).
void registerClipboardWidget(ClipboardStore& store);

} // namespace harbex
