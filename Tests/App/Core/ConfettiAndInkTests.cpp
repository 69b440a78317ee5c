/*
 * Checks the arithmetic behind two particle effects, confetti and the specks that cover a spoiler,
 * without drawing anything. Confetti pieces are made once from a random source and then placed by
 * a function of time and canvas size. Specks are computed afresh for each time value from a
 * generator with a fixed start, which keeps a speck recognisable from one frame to the next.
 */
#include "App/Core/Confetti.h"
#include "App/Core/SpoilerSpecks.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace harbex;

namespace {

TEST(Confetti, MakesSeventyPiecesFromTheRangesWithThePaletteInTurn) {
    std::vector<std::pair<double, double>> ranges;
    // The random source is replaced by one that notes each requested range and returns its upper
    // end, which makes the draws visible and repeatable.
    const auto pieces = Confetti::makePieces(Confetti::pieceCount, [&](double low, double high) {
        ranges.emplace_back(low, high);
        return high;
    });
    ASSERT_EQ(pieces.size(), 70u);
    // Six draws per piece, in this order, give 70 × 6 = 420 in all. Reordering the draws fails the
    // test even if the pieces look the same.
    const std::vector<std::pair<double, double>> perPiece{{0, 1}, {0, 0.7}, {0.55, 1.0}, {8, 28}, {2, 7}, {6, 11}};
    ASSERT_EQ(ranges.size(), 70u * perPiece.size());
    for (std::size_t i = 0; i < perPiece.size(); ++i)
        EXPECT_EQ(ranges[i], perPiece[i]);
    EXPECT_EQ(pieces[0].color, Color(0.94, 0.35, 0.62));
    EXPECT_EQ(pieces[1].color, Color(1.0, 0.62, 0.8));
    EXPECT_EQ(pieces[2].color, Color::yellow);
    EXPECT_EQ(pieces[5].color, Color::orange);
    // Six colours take turns, so piece 6 starts again with the colour of piece 0.
    EXPECT_EQ(pieces[6].color, pieces[0].color);
    for (const auto& piece : Confetti::makePieces()) {
        EXPECT_GE(piece.delay, 0);
        EXPECT_LE(piece.delay, 0.7);
        EXPECT_GE(piece.size, 6);
        EXPECT_LE(piece.size, 11);
    }
}

TEST(Confetti, APieceFallsFromAboveToBelowAndFadesInTheLastFifth) {
    Confetti::Piece piece;
    piece.x = 0.5;
    piece.delay = 0.5;
    piece.speed = 1;
    piece.sway = 10;
    piece.spin = 4;
    piece.size = 8;
    const std::vector<Confetti::Piece> pieces{piece};
    const Size size{480, 540};

    EXPECT_TRUE(Confetti::frame(pieces, 0.5, size).empty()); // still waiting
    // At exactly the delay a piece is not drawn yet, so the first visible moment is taken just
    // after it.
    const auto justStarted = Confetti::frame(pieces, 0.5 + 1e-9, size);
    ASSERT_EQ(justStarted.size(), 1u);
    EXPECT_NEAR(justStarted[0].origin.y, -20, 1e-6);
    EXPECT_EQ(justStarted[0].opacity, 1);

    // With a duration of 3.2 s a piece of speed 1 falls for 2.6 s.
    const auto atFourFifths = Confetti::frame(pieces, 0.5 + 0.8 * 2.6, size);
    ASSERT_EQ(atFourFifths.size(), 1u);
    EXPECT_NEAR(atFourFifths[0].opacity, 1, 1e-9);
    const auto later = Confetti::frame(pieces, 0.5 + 0.9 * 2.6, size);
    // The fade covers the last fifth of the fall: at 0.9 of it, (1 - 0.9) / 0.2 leaves an opacity
    // of 0.5.
    EXPECT_NEAR(later[0].opacity, 0.5, 1e-9);
    EXPECT_NEAR(later[0].origin.y, (540 + 40) * 0.9 - 20, 1e-9);
    EXPECT_NEAR(later[0].rotation, 0.9 * 2.6 * 4, 1e-9);
    EXPECT_NEAR(later[0].origin.x, 240 + 10 * std::sin(4.5 + 3 * 0.9 * 2.6), 1e-9);
    EXPECT_TRUE(Confetti::frame(pieces, 0.5 + 2.6, size).empty()); // gone below

    // The end is exclusive: at exactly 4.2 seconds the effect still counts as running.
    EXPECT_FALSE(Confetti::isFinished(4.2));
    EXPECT_TRUE(Confetti::isFinished(4.2001));
}

TEST(SpoilerSpecks, OneSpeckPerFiveSquarePointsInTheSamePlacesEveryFrame) {
    const auto specks = SpoilerSpecks::specks(60, 10, 0);
    // 60 × 10 = 600 square points, divided by 5, gives 120 specks.
    EXPECT_EQ(specks.size(), 120u);
    EXPECT_EQ(SpoilerSpecks::specks(60, 10, 0).front().x, specks.front().x);
    EXPECT_TRUE(SpoilerSpecks::specks(0, 10, 1).empty());
    // Four square points are less than one speck's share, so the count rounds down to none.
    EXPECT_TRUE(SpoilerSpecks::specks(2, 2, 1).empty());
    for (const auto& speck : specks) {
        EXPECT_GE(speck.x, 0);
        EXPECT_LT(speck.x, 60);
        EXPECT_GE(speck.radius, 0.45);
        EXPECT_LE(speck.radius, 1.0);
        EXPECT_GE(speck.opacity, 0.35 - 1e-12);
        EXPECT_LE(speck.opacity, 1.0 + 1e-12);
    }
}

TEST(SpoilerSpecks, TimeMovesThemAroundTheEdgesAtTwoToSixPointsASecond) {
    const auto before = SpoilerSpecks::specks(60, 10, 1000);
    const auto after = SpoilerSpecks::specks(60, 10, 1001);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_GE(after[i].x, 0);
        EXPECT_LT(after[i].x, 60);
        EXPECT_GE(after[i].y, 0);
        EXPECT_LT(after[i].y, 10);
        // The shortest way around the wrapped canvas.
        double dx = std::fabs(after[i].x - before[i].x), dy = std::fabs(after[i].y - before[i].y);
        // A speck that leaves at x = 59 and comes back at x = 1 seems to have moved 58, but the
        // way around the edge is 60 - 58 = 2.
        dx = std::min(dx, 60 - dx);
        dy = std::min(dy, 10 - dy);
        const double step = std::hypot(dx, dy);
        EXPECT_GE(step, 2 - 1e-6);
        EXPECT_LE(step, 6 + 1e-6);
    }
}

TEST(SpoilerSpecks, TheGeneratorYieldsFractionsFromItsFixedStart) {
    SpoilerSpecks::Generator a, b;
    for (int i = 0; i < 1000; ++i) {
        const double value = a.next();
        EXPECT_EQ(value, b.next());
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 1);
    }
}

} // namespace
