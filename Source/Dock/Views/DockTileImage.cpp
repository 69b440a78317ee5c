#include "Dock/Views/DockTileImage.h"

#include "Dock/Core/AppIconCustomizations.h"
#include "Foundation/Color.h"
#include "UI/Symbols.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

View CustomizedIcon(const View& icon, const AppIconCustomization& customization) {
    if (customization == AppIconCustomization{})
        return icon;
    // The stored picture is a bare name in the pictures folder; anything else draws the icon.
    const std::optional<std::string> picture =
        customization.picture ? AppIconCustomizations::picturePath(*customization.picture) : std::nullopt;
    View result = picture ? Image(*picture).resizable() : icon;
    if (customization.tint) {
        if (auto color = Color::fromHex(*customization.tint))
            result = result.overlay(Rectangle().fill(color->opacity(customization.tintAmount)));
    }
    return result;
}

View DockPictureView(const DockPicture& picture, std::optional<double> shownSide) {
    View plain;
    switch (picture.source) {
    case DockPicture::Source::appIcon: plain = AppIcon(picture.name).resizable(); break;
    case DockPicture::Source::encoded: plain = Image(picture.encoded).resizable(); break;
    case DockPicture::Source::symbol:
        plain = shownSide ? Symbol(picture.name).symbolSize(0.7 * *shownSide) : Symbol(picture.name).resizable();
        break;
    }
    return CustomizedIcon(plain, picture.customization);
}

View AppFolderPlate(const std::vector<DockPicture>& icons, double side) {
    const double inset = 0.1 * side;
    const double width = side - 2 * inset;
    const double pad = 0.09 * width;
    const double cell = (width - 3 * pad) / 2;
    const double step = pad + cell;
    const double grow = 0.08 * cell;

    std::vector<View> layers;
    layers.push_back(RoundedRectangle(0.225 * width)
                         .fill(Color(0.5, 0.5, 0.5).opacity(0.32))
                         .overlay(RoundedRectangle(0.225 * width).stroke(Color(1, 1, 1).opacity(0.18), 0.006 * side))
                         .frame(width, width)
                         .offset(inset, inset));
    const std::size_t shown = std::min<std::size_t>(icons.size(), 4);
    for (std::size_t i = 0; i < shown; ++i) {
        const double x = inset + pad + step * static_cast<double>(i % 2) - grow;
        const double y = inset + pad + step * static_cast<double>(i / 2) - grow;
        layers.push_back(DockPictureView(icons[i]).frame(cell + 2 * grow, cell + 2 * grow).offset(x, y));
    }
    return ZStack(Alignment::topLeading, std::move(layers)).frame(side, side, Alignment::topLeading);
}

// A symbol drawn as a tile (the Trash) brings its own colours, as an app's
// icon does, rather than following the bar's light or dark content: a dark
// glyph inside a crisp light rim stands out on a dark bar and on a light one,
// and on glass over a desktop of any colour. An outline glyph is a see-through
// bin, so its inside is light too.
View SelfContrastedSymbol(const DockPicture& picture, double side) {
    const double points = 0.7 * side;
    const Color ink(0.16, 0.16, 0.18), light(0.94, 0.94, 0.96);
    const std::string filled = picture.name + ".fill";
    const std::string& solid = ui::symbols::glyph(filled) ? filled : picture.name;
    const double rim = 0.022 * side;
    std::vector<View> layers;
    // The solid shape in the light colour, nudged all round: a rim, and the inside.
    for (int i = 0; i < 8; ++i) {
        const double angle = i * 3.14159265358979 / 4;
        layers.push_back(Symbol(solid).symbolSize(points).foregroundStyle(light).offset(rim * std::cos(angle),
                                                                                        rim * std::sin(angle)));
    }
    layers.push_back(Symbol(solid).symbolSize(points).foregroundStyle(light));
    layers.push_back(Symbol(picture.name).symbolSize(points).foregroundStyle(ink));
    // Ten glyphs drawn again at every size the magnifying pointer passes: one picture of them instead.
    return CustomizedIcon(ZStack(std::move(layers)).keptAsPicture(), picture.customization);
}

View DockTileImage(const DockImage& image, std::optional<double> shownSide) {
    const double side = image.size.width;
    if (image.kind == DockImage::Kind::appFolder)
        return AppFolderPlate(image.pictures, side);
    if (image.kind == DockImage::Kind::empty || image.pictures.empty())
        return EmptyView();
    const View picture = DockPictureView(
        image.pictures.front(),
        image.kind == DockImage::Kind::finderFolder && shownSide ? std::optional(0.82 * *shownSide) : shownSide);
    switch (image.kind) {
    case DockImage::Kind::picture: return picture;
    case DockImage::Kind::tile: {
        const DockPicture& first = image.pictures.front();
        if (first.source == DockPicture::Source::symbol) {
            const double shown = shownSide.value_or(image.size.width);
            return SelfContrastedSymbol(first, shown)
                .frame(shown, shown * image.size.height / std::max(image.size.width, 1.0));
        }
        // The nominal size says the shape; shown at a side, the picture takes that side.
        if (shownSide && image.size.width > 0)
            return picture.frame(*shownSide, *shownSide * image.size.height / image.size.width);
        return picture.frame(image.size.width, image.size.height);
    }
    case DockImage::Kind::finderFolder:
        // A folder, drive or document without a picture of its own is a symbol:
        // drawn like the Trash, in its own colours, so it stands out on any bar.
        if (image.pictures.front().source == DockPicture::Source::symbol) {
            const double shown = shownSide.value_or(side);
            return SelfContrastedSymbol(image.pictures.front(), 0.82 * shown).frame(shown, shown);
        }
        return picture.frame(side * 0.82, side * 0.82).frame(side, side);
    case DockImage::Kind::empty:
    case DockImage::Kind::appFolder: break;
    }
    return EmptyView();
}

} // namespace harbex
