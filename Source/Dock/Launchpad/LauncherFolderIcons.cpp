/*
 * Hands out the picture of a launcher folder, from a cache where possible. The cache key comes
 * from the first four members, so a change further down the folder draws nothing new. Both a new
 * drawing function and a changed icon customization empty the cache.
 */
#include "Dock/Launchpad/LauncherFolderIcons.h"

#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Foundation/NotificationCenter.h"

namespace harbex {

namespace {

// A plate with up to four app icons, two by two: the dock's drawing stands in
// for it in the application.
ui::View plate(const std::vector<std::string>& apps, double side) {
    using namespace ui;
    // With a side of 256 a cell is 102.4 - 15.36 = 87.04; two cells and the 12.8 gap take 186.88
    // of the plate's 204.8.
    const double cell = side * 0.8 / 2 - side * 0.06;
    std::vector<View> rows;
    for (std::size_t row = 0; row < 2; ++row) {
        std::vector<View> icons;
        for (std::size_t column = 0; column < 2; ++column) {
            const std::size_t i = row * 2 + column;
            // A missing app leaves a blank of the same size, so the other icons keep their
            // corners.
            icons.push_back(i < apps.size() ? AppIcon(apps[i]).resizable().frame(cell, cell)
                                            : Spacer(0).frame(cell, cell));
        }
        rows.push_back(HStack(Alignment::center, side * 0.05, std::move(icons)));
    }
    return VStack(Alignment::center, side * 0.05, std::move(rows))
        .frame(side * 0.8, side * 0.8)
        .background(RoundedRectangle(side * 0.18).fill(Color::gray.opacity(0.35)))
        .overlay(RoundedRectangle(side * 0.18).strokeBorder(Color::white.opacity(0.4), side / 128))
        .frame(side, side);
}

} // namespace

LauncherFolderIcons& LauncherFolderIcons::shared() {
    static LauncherFolderIcons icons;
    return icons;
}

LauncherFolderIcons::LauncherFolderIcons() {
    customizationsChanged = NotificationCenter::shared().observe(AppIconCustomizations::didChange,
                                                                 [this](const Notification&) { empty(); });
}

void LauncherFolderIcons::setDraw(Draw d) {
    draw = std::move(d);
    empty();
}

ui::View LauncherFolderIcons::icon(const LauncherFolder& folder) {
    const std::string key = LauncherFolders::iconKey(folder);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    ui::View made = draw ? draw(folder.apps, side) : plate(folder.apps, side);
    // Checked before the insertion, so the cache reaches 101 pictures and the next new key clears
    // it first.
    if (cache.size() > limit)
        cache.clear();
    cache.emplace(key, made);
    return made;
}

} // namespace harbex
