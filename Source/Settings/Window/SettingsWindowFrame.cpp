/*
 * Works out the settings window's frame from stored defaults and writes its size back. Sizes are
 * kept as text, which sizeText writes and parseSize reads; a stored size that is missing,
 * malformed or too small gives way to the default. placement takes the current size, picks a
 * position by the stored place, adds the offsets and last pulls the result into the visible frame.
 */
#include "Settings/Window/SettingsWindowFrame.h"

#include "Foundation/LenientNumber.h"
#include "Foundation/UserDefaults.h"
#include "Shell/ShellSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace harbex::SettingsWindowFrame {

namespace {
std::shared_ptr<UserDefaults> standardDefaults() { return UserDefaults::standard(); }

std::optional<double> number(std::string_view text) {
    // Lets the space after the comma in "{720, 640}" through. Plain spaces are trimmed at both
    // ends, other white space is not.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    constexpr LenientNumber::Options options{.spaces = LenientNumber::Spaces::leading, .nonFinite = false};
    return LenientNumber::real(text, options);
}
} // namespace

std::optional<Size> parseSize(std::string_view text) {
    // Five characters is the shortest possible form, as in "{1,2}". The brace checks also mean a
    // comma found below can't be the first or last character, so the lengths passed to substr
    // can't go negative.
    if (text.size() < 5 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    // In "{720, 640}" the comma is at 4 and the length is 10: the width is the 3 characters from
    // 1, and the height the 4 characters from 5, " 640".
    const auto width = number(text.substr(1, comma - 1));
    const auto height = number(text.substr(comma + 1, text.size() - comma - 2));
    if (!width || !height)
        return std::nullopt;
    return Size{*width, *height};
}

std::string sizeText(Size size) {
    char buffer[64];
    // %g drops trailing zeros, so 720.0 is written as "720". It keeps six significant digits,
    // enough for whole-point window sizes.
    std::snprintf(buffer, sizeof buffer, "{%g, %g}", size.width, size.height);
    return buffer;
}

std::optional<Size> rememberedSize(const std::optional<Rect>& visibleFrame) {
    const auto text = ShellSettings::settingsWindowSize.object(*standardDefaults());
    // A stored value that isn't a string counts as no size.
    const auto* string = text ? text->getIf<std::string>() : nullptr;
    const auto size = string ? parseSize(*string) : std::nullopt;
    // The minimum is checked before the screen limit, so a small screen can still give less: a
    // stored 700 by 500 on a frame 640 wide becomes 640 by 500.
    if (!size || size->width < minimumSize.width || size->height < minimumSize.height)
        return std::nullopt;
    if (!visibleFrame)
        return size;
    return Size{std::min(size->width, visibleFrame->size.width), std::min(size->height, visibleFrame->size.height)};
}

Size defaultSize(const std::optional<Rect>& visibleFrame) {
    // A visible height of 900 gives 876, and 1200 gives 975 because of the cap. Without a screen
    // the height is 876.
    return {defaultWidth, visibleFrame ? std::min(visibleFrame->size.height - 24, 975.0) : 876.0};
}

Size currentSize(const std::optional<Rect>& visibleFrame) {
    return rememberedSize(visibleFrame).value_or(defaultSize(visibleFrame));
}

Size storedSizeFor(Size size) {
    // The minimums are whole numbers, so rounding can't bring a side below them and rememberedSize
    // accepts what is stored: 700.4 by 455 becomes 700 by 460.
    return {size.width <= minimumSize.width ? minimumSize.width : std::round(size.width),
            size.height < minimumSize.height ? minimumSize.height : std::round(size.height)};
}

void setCurrentSize(Size size) {
    ShellSettings::settingsWindowSize.set(*standardDefaults(), sizeText(storedSizeFor(size)));
}

Rect placement(Rect v, Rect clearArea) {
    const Size size = currentSize(v);
    const double w = size.width, h = size.height;
    const std::string place = ShellSettings::settingsWindowPlace.get(*standardDefaults());
    double x = 0, y = 0;
    const auto centredIn = [&](Rect area) {
        x = area.midX() - w / 2;
        y = area.midY() - h / 2;
    };
    if (place == "top") {
        x = v.midX() - w / 2;
        // y is the window's bottom edge and grows upwards, so the top places subtract the height:
        // with maxY 1000 and a height of 640, y is 1000 - 640 - 12 = 348.
        y = v.maxY() - h - edgeMargin;
    } else if (place == "topLeft") {
        x = v.minX() + edgeMargin;
        y = v.maxY() - h - edgeMargin;
    } else if (place == "topRight") {
        x = v.maxX() - w - edgeMargin;
        y = v.maxY() - h - edgeMargin;
    } else if (place == "remembered") {
        const auto text = ShellSettings::settingsWindowOrigin.string(*standardDefaults());
        // The origin is stored in the same text form as a size, so width stands for x and height
        // for y. An unreadable one centres the window instead.
        if (const auto origin = text ? parseSize(*text) : std::nullopt) {
            x = origin->width;
            y = origin->height;
        } else {
            centredIn(v);
        }
    } else {
        // Reached by any place not named above, an unknown value included.
        centredIn(clearArea);
    }
    // The offsets apply to every place, the remembered one too.
    x += std::round(ShellSettings::settingsWindowOffsetX.get(*standardDefaults()));
    y += std::round(ShellSettings::settingsWindowOffsetY.get(*standardDefaults()));
    // Comes last so that the offsets can't push the window out. In a frame from 0 to 1440, a 720
    // wide window at x = 900 is brought back to 720.
    x = std::min(std::max(x, v.minX()), v.maxX() - w);
    y = std::min(std::max(y, v.minY()), v.maxY() - h);
    return {x, y, w, h};
}

} // namespace harbex::SettingsWindowFrame
