#include "Foundation/Http/HttpRequestLanes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbex;

namespace {

// Requests run in the order they came, but never more than two at a time to one
// service: the third to a full one waits while a later one to another starts.
TEST(HttpRequestLanes, EachServiceHasItsOwnRoom) {
    HttpRequestLanes<int> lanes(2);
    const auto a = HttpRequestLanes<int>::laneOf("https://a.example/one");
    const auto b = HttpRequestLanes<int>::laneOf("https://B.example:443/two");
    EXPECT_EQ(b, "https://b.example:443");
    EXPECT_NE(HttpRequestLanes<int>::laneOf("https://a.example:8443/"), a) << "another port is another service";
    for (int n = 1; n <= 3; ++n)
        lanes.push(a, n);
    lanes.push(b, 4);
    EXPECT_EQ(lanes.runnable(), 3u);

    std::vector<int> started;
    while (auto next = lanes.take())
        started.push_back(next->second);
    EXPECT_EQ(started, (std::vector<int>{1, 2, 4}));
    EXPECT_FALSE(lanes.empty());
    EXPECT_EQ(lanes.runnable(), 0u);

    lanes.finished(b);
    EXPECT_FALSE(lanes.take()) << "room at b does nothing for a";
    lanes.finished(a);
    auto third = lanes.take();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->second, 3);
    EXPECT_TRUE(lanes.empty());
}

} // namespace
