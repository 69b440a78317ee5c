/*
 * Checks watches that collect the soonest date noted during their lifetime, separately for each
 * kind and thread. A kind is a type derived from EarliestDateWatch of itself; its static note
 * reaches the innermost live watch of that kind on the calling thread.
 */
#include "Foundation/EarliestDateWatch.h"

#include <gtest/gtest.h>
#include <thread>

namespace harbex {
namespace {

struct Hiding : EarliestDateWatch<Hiding> {};
struct HandingOn : EarliestDateWatch<HandingOn, true> {};

TEST(EarliestDateWatch, EachKindCollectsItsOwnSoonestDateOnItsOwnThread) {
    Hiding::note(5); // no watch: nothing to note into
    Hiding outer;
    HandingOn other;
    for (double date : {30.0, 10.0, 20.0})
        Hiding::note(date);
    HandingOn::note(40);
    std::thread([] { Hiding::note(1); }).join(); // another thread has no watch
    EXPECT_EQ(outer.earliest(), 10.0);
    EXPECT_EQ(other.earliest(), 40.0);
}

TEST(EarliestDateWatch, AnInnerWatchHidesTheOuterOneAndHandsOnOnlyWhenItsKindDoes) {
    Hiding outerHiding;
    HandingOn outerHanding;
    {
        Hiding innerHiding;
        HandingOn innerHanding;
        Hiding::note(7);
        HandingOn::note(7);
        EXPECT_EQ(innerHiding.earliest(), 7.0);
        EXPECT_EQ(innerHanding.earliest(), 7.0);
        EXPECT_EQ(outerHiding.earliest(), std::nullopt);
        EXPECT_EQ(outerHanding.earliest(), std::nullopt);
    }
    // The block's end destroyed the inner watches. Only then did HandingOn pass its 7 outwards, as
    // the outer one was still empty inside the block.
    EXPECT_EQ(outerHiding.earliest(), std::nullopt);
    EXPECT_EQ(outerHanding.earliest(), 7.0);
    Hiding::note(9); // the outer watches collect again
    EXPECT_EQ(outerHiding.earliest(), 9.0);
}

} // namespace
} // namespace harbex
