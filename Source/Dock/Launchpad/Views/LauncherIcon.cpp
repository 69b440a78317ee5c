/*
 * Draws the launcher's icon from shapes alone: a dark rounded plate under a three by three grid of
 * coloured tiles. Lengths are given in units of a 1024-unit square and scaled to the requested
 * side, so the proportions hold at each size.
 */
#include "Dock/Launchpad/Views/LauncherIcon.h"

#include <array>

namespace harbex {

using namespace ui;

View LauncherIcon(double side) {
    const double unit = side / 1024;
    const double body = 824 * unit;
    // Three tiles and two gaps take 3 × 168 + 2 × 62 = 628 of the plate's 824 units, which leaves
    // 98 at each edge.
    const double tile = 168 * unit, gap = 62 * unit;
    // Nine small tiles in the colours of a launcher full of apps.
    const std::array<Color, 9> colours{Color(1.0, 0.42, 0.38),  Color(1.0, 0.72, 0.28), Color(0.99, 0.86, 0.35),
                                       Color(0.42, 0.85, 0.47), Color(0.33, 0.8, 0.86), Color(0.36, 0.6, 1.0),
                                       Color(0.6, 0.46, 1.0),   Color(0.95, 0.45, 0.8), Color(1.0, 1.0, 1.0)};
    std::vector<View> rows;
    for (int r = 0; r < 3; ++r) {
        std::vector<View> row;
        for (int c = 0; c < 3; ++c)
            row.push_back(RoundedRectangle(46 * unit, CornerStyle::continuous)
                              .fill(LinearGradient{{{colours[std::size_t(r * 3 + c)], 0},
                                                    {colours[std::size_t(r * 3 + c)].opacity(0.82), 1}}})
                              .frame(tile, tile)
                              .shadow(Shadow{Color::black.opacity(0.18), 6 * unit, 0, 4 * unit}));
        rows.push_back(HStack(Alignment::center, gap, std::move(row)));
    }
    const View plate =
        RoundedRectangle(185 * unit, CornerStyle::continuous)
            .fill(LinearGradient{{{Color(0.2, 0.22, 0.3), 0}, {Color(0.08, 0.09, 0.14), 1}}, {0.5, 0}, {0.5, 1}})
            .overlay(RoundedRectangle(185 * unit, CornerStyle::continuous)
                         .strokeBorder(Color::white.opacity(0.12), 6 * unit))
            .frame(body, body);
    // The plate comes first so that the tiles lie on top. The outer frame leaves (1024 − 824) / 2
    // = 100 units around the plate, room for its shadow.
    return ZStack({plate, VStack(Alignment::center, gap, std::move(rows))})
        .shadow(Shadow{Color::black.opacity(0.3), 14 * unit, 0, 10 * unit})
        .frame(side, side)
        .testId("launcher.icon");
}

} // namespace harbex
