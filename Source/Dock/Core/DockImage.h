#pragma once

#include "Dock/Core/AppIconCustomizations.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace harbex {

// One picture on a tile as a handle: an app's icon, an encoded image or a
// symbol, with the icon customization to draw it with. Nothing here decodes
// or draws; the dock's views draw it (Dock/Views/DockTileImage.h) and the
// renderer decodes an encoded image once per object.
struct DockPicture {
    enum class Source { appIcon, encoded, symbol };

    Source source = Source::symbol;
    // appIcon: the app's path, links resolved; symbol: the symbol's name.
    std::string name;
    // encoded: the image as the workspace handed it out.
    std::shared_ptr<const ui::EncodedImage> encoded;
    // The default value draws the picture as it is.
    AppIconCustomization customization;

    // Named after the views they stand for (ui::AppIcon, ui::Image, ui::Symbol),
    // so the check of symbol names in the sources sees the names passed here too.
    static DockPicture AppIcon(std::string path, AppIconCustomization customization = {}) {
        return {Source::appIcon, std::move(path), nullptr, std::move(customization)};
    }
    static DockPicture Image(std::shared_ptr<const ui::EncodedImage> encoded) {
        return {Source::encoded, {}, std::move(encoded), {}};
    }
    static DockPicture Symbol(std::string name) { return {Source::symbol, std::move(name), nullptr, {}}; }
};

// A tile picture: what a tile shows, as data the dock's views draw sharp at
// whatever size they show it, with the nominal size it was made for. Shared,
// so a cache hands out the same object.
struct DockImage {
    enum class Kind {
        // Nothing (a folder tile whose record is gone).
        empty,
        // The first picture, filling what it is given.
        picture,
        // The first picture at the nominal size.
        tile,
        // A Finder folder's tile: the first picture at 82 % of the side, centred.
        finderFolder,
        // An app folder's tile: a plate with up to four of the pictures.
        appFolder,
    };

    Kind kind = Kind::empty;
    std::vector<DockPicture> pictures;
    Size size;
};

using DockImageRef = std::shared_ptr<const DockImage>;

} // namespace harbex
