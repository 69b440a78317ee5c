#include "Support/SceneSteps.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/TextEngine.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

Rect frameOf(Inspector& inspector, const std::string& id) { return inspector.frame(inspector.get(TestId{id})); }

} // namespace

TEST(Layout, StackSpacingAndAlignment) {
    Inspector inspector(VStack(Alignment::leading, 10,
                               {
                                   Rectangle().frame(40, 20).testId("a"),
                                   Rectangle().frame(80, 30).testId("b"),
                                   EmptyView(),
                                   Rectangle().frame(60, 10).testId("c"),
                               })
                            .testId("stack"),
                        {300, 200});
    const Rect stack = frameOf(inspector, "stack");
    EXPECT_EQ(stack.size, (Size{80, 80})); // an empty view takes no space and no spacing
    EXPECT_EQ(frameOf(inspector, "a"), Rect(stack.minX(), stack.minY(), 40, 20));
    EXPECT_EQ(frameOf(inspector, "b"), Rect(stack.minX(), stack.minY() + 30, 80, 30));
    EXPECT_EQ(frameOf(inspector, "c"), Rect(stack.minX(), stack.minY() + 70, 60, 10));

    Inspector trailing(HStack(Alignment::bottom, 4, {Rectangle().frame(10, 10).testId("x"), Rectangle().frame(10, 30)}),
                       {100, 100});
    const Rect x = frameOf(trailing, "x");
    EXPECT_DOUBLE_EQ(x.maxY(), 65); // the 30-point stack is centred: 35…65
}

// Of its alternatives the first whose ideal width fits the width offered is laid out,
// the last when none fits; the others are not laid out at all.
TEST(Layout, FirstThatFitsTakesTheFirstAlternativeWhoseIdealWidthFits) {
    const auto alternatives = [] {
        return FirstThatFits({HStack(0, {Rectangle().frame(120, 10), Spacer(0)}).testId("wide"),
                              Rectangle().frame(80, 10).testId("narrow"), Rectangle().frame(60, 10).testId("least")},
                             Alignment::leading)
            .testId("choice");
    };
    const struct {
        double width;
        const char* shown;
        double shownWidth;
    } cases[] = {{200, "wide", 200}, {120, "wide", 120}, {119, "narrow", 80},
                 {80, "narrow", 80}, {79, "least", 60},  {30, "least", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Inspector inspector(
            alternatives().frame(Frame{.width = c.width, .height = 20, .alignment = Alignment::leading}), {300, 20});
        for (const char* id : {"wide", "narrow", "least"})
            EXPECT_EQ(inspector.find(TestId{id}).has_value(), std::string(id) == c.shown) << id;
        EXPECT_DOUBLE_EQ(frameOf(inspector, c.shown).width(), c.shownWidth);
        EXPECT_DOUBLE_EQ(frameOf(inspector, "choice").width(), c.shownWidth);
    }
    EXPECT_EQ(sizeThatFits(alternatives(), Proposal{}).width, 120) << "unbounded, the first";
}

TEST(Layout, SpacersShareWhatIsLeft) {
    Inspector inspector(HStack(0,
                               {
                                   Rectangle().frame(20, 10).testId("left"),
                                   Spacer().testId("s1"),
                                   Rectangle().frame(40, 10).testId("middle"),
                                   Spacer().testId("s2"),
                                   Rectangle().frame(20, 10).testId("right"),
                               })
                            .frameWidth(300),
                        {300, 50});
    EXPECT_DOUBLE_EQ(frameOf(inspector, "s1").width(), 110);
    EXPECT_DOUBLE_EQ(frameOf(inspector, "s2").width(), 110);
    EXPECT_DOUBLE_EQ(frameOf(inspector, "right").maxX(), 300);
    EXPECT_DOUBLE_EQ(frameOf(inspector, "middle").minX(), 130);
}

TEST(Layout, LayoutPriorityIsServedFirst) {
    Inspector inspector(HStack(0,
                               {
                                   Text("A fairly long title that wants room").lineLimit(1).testId("low"),
                                   Text("Important words here").lineLimit(1).layoutPriority(1).testId("high"),
                               })
                            .frameWidth(200),
                        {200, 50});
    const Rect high = frameOf(inspector, "high");
    const TextBox natural = measureText(TextProps{"Important words here"}, Font::body(), std::nullopt);
    EXPECT_DOUBLE_EQ(high.width(), natural.size.width);
    // The other text gets the rest and truncates within it.
    EXPECT_LE(frameOf(inspector, "low").width(), 200 - natural.size.width);
    EXPECT_GT(frameOf(inspector, "low").width(), 30);
}

TEST(Layout, FramesClampAndAlign) {
    struct Case {
        const char* name;
        Frame frame;
        Size expected;
    };
    const Case cases[] = {
        {"fixed", Frame{.width = 50, .height = 20}, {50, 20}},
        {"max infinity fills", Frame{.maxWidth = infinity}, {300, 10}},
        {"min raises", Frame{.minWidth = 120}, {120, 10}},
        {"max caps the proposal", Frame{.maxWidth = 90}, {90, 10}},
        {"min and max take the proposal within", Frame{.minWidth = 50, .maxWidth = 500}, {300, 10}},
        {"min height", Frame{.minHeight = 44}, {30, 44}},
    };
    for (const Case& c : cases) {
        Inspector inspector(Rectangle().frame(30, 10).frame(c.frame).testId("f").frameWidth(300), {300, 100});
        EXPECT_EQ(frameOf(inspector, "f").size, c.expected) << c.name;
    }
    Inspector aligned(Text("Hi")
                          .testId("t")
                          .frame(Frame{.width = 200, .height = 40, .alignment = Alignment::topTrailing})
                          .testId("box"),
                      {300, 100});
    EXPECT_DOUBLE_EQ(frameOf(aligned, "t").maxX(), frameOf(aligned, "box").maxX());
    EXPECT_DOUBLE_EQ(frameOf(aligned, "t").minY(), frameOf(aligned, "box").minY());
}

TEST(Layout, FixedSizeTextIgnoresANarrowProposal) {
    const std::string words = "The quick brown fox jumps over the lazy dog";
    const double natural = measureText(TextProps{words}, Font::body(), std::nullopt).size.width;
    Inspector wrapped(Text(words).testId("t").frameWidth(100), {300, 300});
    EXPECT_LE(frameOf(wrapped, "t").width(), 100);
    Inspector fixed(Text(words).fixedSize().testId("t").frameWidth(100), {300, 300});
    EXPECT_DOUBLE_EQ(frameOf(fixed, "t").width(), natural);
}

TEST(Layout, TextWrapsAndTruncates) {
    const std::string words = "The quick brown fox jumps over the lazy dog and keeps on running far away";
    const double line = measureText(TextProps{"Hg"}, Font::body(), std::nullopt).size.height;

    Inspector wrapping(Text(words).testId("t").frameWidth(120), {300, 300});
    const Rect wrapped = frameOf(wrapping, "t");
    EXPECT_LE(wrapped.width(), 120);
    EXPECT_GE(wrapped.height(), 3 * line);

    Inspector limited(Text(words).lineLimit(2).testId("t").frameWidth(120), {300, 300});
    EXPECT_DOUBLE_EQ(frameOf(limited, "t").height(), 2 * line);

    Inspector single(Text(words).lineLimit(1).testId("t").frameWidth(120), {300, 300});
    EXPECT_DOUBLE_EQ(frameOf(single, "t").height(), line);
    EXPECT_LE(frameOf(single, "t").width(), 120);

    // The minimum scale factor shrinks before truncating.
    TextProps scaled{words, 1};
    scaled.minimumScale = 0.5;
    const TextBox box = measureText(scaled, Font::body(), 300);
    EXPECT_LT(box.fontScale, 1);
    EXPECT_GE(box.fontScale, 0.5);
}

// Equal-width digits are laid out by hand; given exactly its own width, a time
// in them stays on one line at every size, small ones included.
TEST(Layout, EqualWidthDigitsGivenTheirOwnWidthStayOnOneLine) {
    for (const char* time : {"9:45", "12:00", "11:58", "10:59", "3:41:07"})
        for (double size = 4; size <= 20; size += 0.35) {
            const Font font = Font::rounded(size, Weight::semibold).monospacedDigits();
            const TextBox natural = measureText(TextProps{time}, font, std::nullopt);
            const TextBox fitted = measureText(TextProps{time}, font, natural.size.width);
            EXPECT_DOUBLE_EQ(fitted.size.height, natural.size.height) << time << " at " << size;
        }
}

TEST(Layout, BaselineAlignmentLinesUpDifferentSizes) {
    Inspector inspector(HStack(Alignment::firstTextBaseline, 6,
                               {
                                   Text("Small").font(Font::system(11)).testId("small"),
                                   Text("Large").font(Font::system(24)).testId("large"),
                               }),
                        {300, 100});
    const double small =
        frameOf(inspector, "small").minY() + measureText(TextProps{"Small"}, Font::system(11), std::nullopt).baseline;
    const double large =
        frameOf(inspector, "large").minY() + measureText(TextProps{"Large"}, Font::system(24), std::nullopt).baseline;
    EXPECT_NEAR(small, large, 0.01);
}

TEST(Layout, PaddingOverlayAndFractionFrames) {
    Inspector inspector(
        Capsule()
            .fill(Style::quaternary)
            .overlay(Alignment::leading, Capsule().fill(Color::green).frameWidth(Fraction{0.25}).testId("bar"))
            .frameHeight(7)
            .testId("track")
            .padding(10)
            .frameWidth(220),
        {220, 100});
    const Rect track = frameOf(inspector, "track");
    EXPECT_DOUBLE_EQ(track.width(), 200);
    EXPECT_DOUBLE_EQ(track.height(), 7);
    EXPECT_EQ(frameOf(inspector, "bar"), Rect(track.minX(), track.minY(), 50, 7));
}

TEST(Layout, GridsPlaceRowsAndAdaptiveColumns) {
    std::vector<int> numbers{1, 2, 3, 4, 5};
    Inspector inspector(Grid({GridColumn::adaptive(60)}, 10,
                             ForEach(
                                 numbers, [](int n) { return std::to_string(n); },
                                 [](int n) { return Rectangle().frameHeight(20).testId("cell" + std::to_string(n)); }))
                            .frameWidth(200),
                        {200, 200});
    // 200 points fit three columns of at least 60 with 10 between them.
    EXPECT_DOUBLE_EQ(frameOf(inspector, "cell1").minY(), frameOf(inspector, "cell3").minY());
    EXPECT_DOUBLE_EQ(frameOf(inspector, "cell4").minY(), frameOf(inspector, "cell1").minY() + 30);
    EXPECT_NEAR(frameOf(inspector, "cell2").minX() - frameOf(inspector, "cell1").minX(), 70, 0.01);
}

TEST(Layout, MonospacedDigitsKeepNumbersTheSameWidth) {
    const Font plain = Font::rounded(15, Weight::semibold);
    auto width = [](const std::string& string, const Font& font) {
        return sizeThatFits(Text(string).font(font), Proposal::unspecified()).width;
    };
    ASSERT_LT(width("111", plain), width("888", plain)); // the distribution font's digits are proportional
    const Font tabular = plain.monospacedDigits();
    EXPECT_EQ(width("111", tabular), width("888", tabular));
    EXPECT_EQ(width("42%", tabular), width("71%", tabular));
    EXPECT_EQ(width("Limit", tabular), width("Limit", plain)); // letters are left as they are
}

TEST(Layout, OneViewUnderTwoFontsIsMeasuredForEach) {
    // The same node placed twice, under fonts that differ in one detail each.
    const View shared = Text("1110 Limit");
    struct Case {
        Font first, second;
    } cases[] = {
        {Font::rounded(15), Font::rounded(15).monospacedDigits()},
        {Font::system(15), Font::monospaced(15)},
        {Font::system(13, Weight::semibold), Font::system(13.2)}, // once a collision of size and weight
    };
    for (const auto& c : cases) {
        Inspector inspector(VStack({HStack({shared}).font(c.first).fixedSize().testId("first"),
                                    HStack({shared}).font(c.second).fixedSize().testId("second")}),
                            {400, 200});
        const double alone = sizeThatFits(Text("1110 Limit").font(c.second), Proposal::unspecified()).width;
        EXPECT_DOUBLE_EQ(frameOf(inspector, "second").size.width, alone);
        EXPECT_NE(frameOf(inspector, "first").size.width, frameOf(inspector, "second").size.width);
    }
}

TEST(Layout, LaterPassesNeverReuseEarlierMeasurements) {
    // Each tree is freed before the next is built, so its nodes often land at the
    // addresses of the last one's: measurements must not outlive their pass. The
    // larger trees also make the measurement table grow, and the largest drop it.
    for (const int rows : {3, 400, 5, 3000, 4}) {
        const double width = 10 + rows % 7;
        std::vector<View> children;
        for (int i = 0; i < rows; ++i)
            children.push_back(HStack(0, {Rectangle().frame(width + i % 5, 2), Text(std::to_string(rows))}));
        const LayoutNode root = layout(VStack(0, std::move(children)), {400, 10000});
        ASSERT_EQ(root.children.size(), std::size_t(rows));
        for (int i = 0; i < rows; ++i)
            ASSERT_DOUBLE_EQ(root.children[std::size_t(i)].children[0].frame.width(), width + i % 5)
                << rows << " rows, row " << i;
        EXPECT_EQ(sizeThatFits(Text(std::to_string(rows)), Proposal::unspecified()).width,
                  root.children[0].children[1].frame.width());
    }
}

namespace {

// What a layout says of each of its nodes, in order.
struct PlacedNode {
    std::string key;
    const Node* node = nullptr;
    Rect frame;
    Point contentOffset;
    Font font;
    Color foreground;
    bool operator==(const PlacedNode&) const = default;
};

void flatten(const LayoutNode& node, std::vector<PlacedNode>& out) {
    out.push_back({node.key, node.node, node.frame, node.contentOffset, node.environment.font,
                   node.environment.foreground.resolved(node.environment.scheme)});
    for (const LayoutNode& child : node.children)
        flatten(child, out);
}

std::vector<PlacedNode> flattened(const LayoutNode& root) {
    std::vector<PlacedNode> out;
    flatten(root, out);
    return out;
}

std::string keyOfKind(const LayoutNode& root, Kind kind) {
    std::string key;
    visit(root, [&](const LayoutNode& node) {
        if (key.empty() && node.node->kind == kind)
            key = node.key;
        return key.empty();
    });
    return key;
}

} // namespace

// A second tree shares a subtree with the first. Laid out with the first one's layout at hand,
// it must come out as it does when laid out afresh: moved where only its place changed, and
// laid out again where its size, its environment, its scroll offset or its held button did.
TEST(LayoutFromAnEarlierOne, ComesOutAsAFreshLayout) {
    const View kept = HStack(4, {Text("Kept"), Rectangle().frame(10, 10), Spacer(2)}).padding(3);
    const View framed = Text("Kept").frame(80, 20); // the same size in any font
    const View identified = kept.id("kept");
    const View scrolled =
        ScrollView(Axis::vertical, VStack({Rectangle().frame(20, 50), Text("Below")})).frame(40, 30).padding(1);
    const ButtonStyleBody style = [](const ButtonStyleConfiguration& configuration) {
        return configuration.label.padding(configuration.isPressed ? 9 : 2);
    };
    const View button = Button(
        Text("Press"), [] {}, style);
    struct Case {
        const char* name;
        View first, second;
        double secondOffset = 0;    // the scroll offset the second layout is given
        bool pressedSecond = false; // whether the button is held in the second layout
    };
    const std::vector<Case> cases{
        {"moved", HStack(0, {Rectangle().frame(10, 10), kept}), HStack(0, {Rectangle().frame(30, 10), kept})},
        {"moved down", VStack(0, {Rectangle().frame(10, 10), kept}), VStack(0, {Rectangle().frame(10, 25), kept})},
        {"a sibling inserted before it", HStack(0, {Rectangle().frame(10, 10).id("a"), identified}),
         HStack(0, {Text("New").id("new"), Rectangle().frame(10, 10).id("a"), identified})},
        {"resized", kept.frame(120, 40), kept.frame(160, 40)},
        {"new font around it", VStack({framed}).font(Font::system(10)), VStack({framed}).font(Font::system(22))},
        {"new colour around it", VStack({framed}).foregroundStyle(Color::red),
         VStack({framed}).foregroundStyle(Color::blue)},
        {"scrolled", VStack({scrolled}), VStack({scrolled}), 15},
        {"button held", VStack({button}), VStack({button}), 0, true},
    };
    for (const Case& c : cases) {
        const LayoutNode first = layout(c.first, {300, 200});
        LayoutState fresh;
        fresh.scrollOffset = [&](const std::string&) { return Point{0, c.secondOffset}; };
        if (c.pressedSecond)
            fresh.pressedKey = keyOfKind(layout(c.second, {300, 200}), Kind::button);
        LayoutState fromFirst = fresh;
        fromFirst.earlier = &first;
        const std::vector<PlacedNode> afresh = flattened(layout(c.second, {300, 200}, fresh));
        EXPECT_EQ(flattened(layout(c.second, {300, 200}, fromFirst)), afresh) << c.name;
        // Taking the kept subtrees out of the first layout gives the same, and they go back whole.
        LayoutNode giving = first;
        LayoutState takingFromFirst = fromFirst;
        takingFromFirst.earlier = &giving;
        takingFromFirst.takesEarlier = true;
        const LayoutNode taken = layout(c.second, {300, 200}, takingFromFirst);
        EXPECT_EQ(flattened(taken), afresh) << c.name;
        giveBackTaken(giving, taken);
        EXPECT_EQ(flattened(giving), flattened(first)) << c.name;
    }
}

// A subtree kept where it was is the one the earlier layout had, and says so by its stamp;
// moved, it is a subtree of its own, and nothing inside it passes for what it was.
TEST(LayoutFromAnEarlierOne, StampsASubtreeAsTheSameOnlyWhereItStays) {
    const View kept = HStack(4, {Text("Kept"), Rectangle().frame(10, 10)}).padding(3);
    auto rowOf = [&](double width, Color colour) {
        return HStack(0, {Rectangle().fill(colour).frame(width, 10), kept});
    };
    auto keptIn = [&](const LayoutNode& root) {
        const LayoutNode* found = nullptr;
        visit(root, [&](const LayoutNode& node) {
            if (node.node == &kept.node())
                found = &node;
            return found == nullptr;
        });
        return found;
    };
    auto stampsBelow = [](const LayoutNode& node) {
        std::vector<std::uint64_t> stamps;
        for (const LayoutNode& child : node.children)
            visit(child, [&](const LayoutNode& inner) {
                if (inner.stamp != 0)
                    stamps.push_back(inner.stamp);
                return true;
            });
        return stamps;
    };
    // A laid-out tree points into its views: each stays alive while a later layout reads it.
    View earlierView = rowOf(10, Color::red);
    LayoutNode earlier = layout(earlierView, {300, 200});
    ASSERT_NE(keptIn(earlier), nullptr);
    EXPECT_EQ(keptIn(earlier)->stamp, 0u) << "laid out afresh, it is like nothing before";
    std::uint64_t lastStamp = 0;
    const struct Step {
        const char* name;
        double width;
        Color colour;
        bool same; // whether the kept subtree is the very one of the layout before
    } steps[] = {
        {"its sibling changes colour", 10, Color::blue, false}, // stamped as it is first kept
        {"nothing changes", 10, Color::blue, true},
        {"its sibling changes colour again", 10, Color::green, true},
        {"its sibling widens", 25, Color::green, false},
        {"it stays again", 25, Color::green, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        LayoutState state;
        state.earlier = &earlier;
        state.takesEarlier = true;
        const View laterView = rowOf(step.width, step.colour);
        LayoutNode later = layout(laterView, {300, 200}, state);
        const LayoutNode* node = keptIn(later);
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->stamp, 0u);
        EXPECT_EQ(node->stamp == lastStamp, step.same);
        if (!step.same) {
            EXPECT_TRUE(stampsBelow(*node).empty()) << "a moved subtree's nodes are stamped anew, if at all";
        }
        lastStamp = node->stamp;
        earlier = std::move(later);
        earlierView = laterView;
    }
}

// A subview replaced in the built body is laid out at the next update without the body being
// built again; the next build shows the body's own. A body about to be built is not patched.
TEST(Layout, AReplacedSubviewIsLaidOutWithoutARebuild) {
    std::string title = "First";
    Scene scene(
        [&] {
            return VStack({Text("Above"), Text(title).id("label"),
                           HStack({Rectangle().fill(Color::blue).frame(40, 10), Text("Deep").id("deep")})})
                .frame(200, 100);
        },
        {200, 100});
    Inspector inspector(scene);
    ASSERT_TRUE(inspector.find("First"));
    EXPECT_TRUE(scene.replaceSubview("label", Text("Second, longer").id("label")));
    EXPECT_FALSE(inspector.find("First"));
    EXPECT_TRUE(inspector.find("Second, longer"));
    EXPECT_TRUE(inspector.find("Above")) << "the rest stays";
    EXPECT_EQ(scene.rebuilds(), 1u);
    EXPECT_FALSE(scene.replaceSubview("nowhere", Text("Lost")));
    EXPECT_TRUE(scene.replaceSubview("deep", Text("Deeper").id("deep")));
    EXPECT_TRUE(inspector.find("Deeper")) << "a subview further down";
    EXPECT_TRUE(inspector.find("Second, longer")) << "the first replacement stays";

    title = "Third";
    scene.invalidate();
    EXPECT_FALSE(scene.replaceSubview("label", Text("Stale").id("label"))) << "the body is built anyway";
    EXPECT_TRUE(inspector.find("Third"));
    EXPECT_FALSE(inspector.find("Stale"));
    EXPECT_EQ(scene.rebuilds(), 2u);
}

// A placed view goes where its placer says at each layout, at that size, without its view
// being built again: it is drawn and hit there, and in an animated transaction it moves and
// grows as any other change does.
TEST(Layout, APlacedViewFollowsItsPlacerWithoutARebuild) {
    Rect where{20, 20, 20, 20};
    int taps = 0;
    Scene scene(
        [&] {
            const View tile = Rectangle().fill(Color::blue).onTap([&] { ++taps; }).scaledFrom({20, 20});
            return ZStack(Alignment::topLeading, {tile.testId("tile").placedBy([&] { return where; })})
                .frame(200, 100, Alignment::topLeading);
        },
        {200, 100});
    Inspector inspector(scene);
    struct Step {
        const char* name;
        Rect where;
        bool animated;
        Rect shown;   // where the tile is on screen
        double scale; // what its content is drawn at
        Point on, off;
    };
    const Step steps[] = {
        {"at rest", {20, 20, 20, 20}, false, {20, 20, 20, 20}, 1, {30, 30}, {45, 30}},
        {"moved and grown", {60, 10, 40, 40}, false, {60, 10, 40, 40}, 2, {62, 12}, {55, 30}},
        {"halfway back", {20, 20, 20, 20}, true, {40, 15, 30, 30}, 1.5, {42, 17}, {72, 30}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        harbex::testing::changeScene(
            scene,
            [&] {
                where = step.where;
                scene.setNeedsLayout();
            },
            step.animated);
        const LayoutNode& tile = inspector.node(inspector.get(TestId{"tile"}));
        EXPECT_EQ(tile.frame, step.shown);
        ASSERT_EQ(tile.children.size(), 1u);
        EXPECT_EQ(tile.children[0].frame.size, (Size{20, 20})) << "laid out at its size at rest";
        EXPECT_DOUBLE_EQ(tile.children[0].placedScale, step.scale);
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, step.on), 1);
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, step.off), 0);
        EXPECT_EQ(scene.rebuilds(), 1u);
    }
}

namespace {

// Every node's key, frame and drawn scale, depth first.
void collectPlacesShown(const LayoutNode& node, std::vector<std::tuple<std::string, Rect, double>>& out) {
    out.emplace_back(node.key.str(), node.frame, node.placedScale);
    for (const LayoutNode& child : node.children)
        collectPlacesShown(child, out);
}

std::vector<std::tuple<std::string, Rect, double>> placesShown(const LayoutNode& root) {
    std::vector<std::tuple<std::string, Rect, double>> out;
    collectPlacesShown(root, out);
    return out;
}

} // namespace

// A placed view replaced by another placed view is laid out where the old one lies and nothing
// else is, exactly as a whole layout lays it out; what its parent would lay out otherwise (a view
// of another size, another priority in a stack) is laid out from the root, and so is one replaced
// while a motion runs or a layout waits for its transaction.
TEST(Layout, APlacedViewReplacedByAnotherIsLaidOutAloneWhereItsParentLaysItOutAlike) {
    enum class Before { nothing, motion, layoutInTransaction };
    struct Case {
        const char* name;
        std::function<View(const std::string& title)> replacement;
        Before before;
        bool alone; // laid out without a layout from the root
    };
    const auto placed = [](const std::string& title) {
        return Text(title).padding(4).placedBy([title] { return Rect{10, 5, 10.0 * title.size(), 20}; });
    };
    const Case cases[] = {
        {"a placed view of another size", placed, Before::nothing, true},
        {"a view its stack measures", [](const std::string& title) { return Text(title); }, Before::nothing, false},
        {"a placed view of another priority",
         [](const std::string& title) {
             return Text(title).placedBy([] { return Rect{0, 0, 40, 20}; }).layoutPriority(1);
         },
         Before::nothing, false},
        {"during a motion", placed, Before::motion, false},
        {"while a layout waits for its transaction", placed, Before::layoutInTransaction, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string title = "First";
        double shade = 0;
        std::function<View(const std::string&)> label = placed;
        Scene scene(
            [&] {
                return HStack(0, {Rectangle().fill(Color::blue).opacity(1 - shade).testId("beside"),
                                  label(title).id("label"), Rectangle().fill(Color::red)})
                    .frame(200, 60);
            },
            {200, 60});
        Inspector inspector(scene);
        (void)scene.layout();
        if (c.before == Before::motion) {
            withAnimation(Animation::linear(1), [&] {
                shade = 0.5;
                scene.invalidate();
            });
            scene.update();
            scene.advance(0.25);
        }
        const std::uint64_t layouts = scene.layouts(), rebuilds = scene.rebuilds();
        if (c.before == Before::layoutInTransaction)
            withAnimation(Animation::linear(1), [&] { scene.setNeedsLayout(); });
        title = "Second, longer";
        label = c.replacement;
        EXPECT_TRUE(scene.replaceSubview("label", label(title).id("label")));
        (void)scene.layout();
        EXPECT_EQ(scene.layouts() == layouts, c.alone);
        EXPECT_EQ(scene.rebuilds(), rebuilds);
        EXPECT_TRUE(inspector.find("Second, longer"));
        EXPECT_FALSE(inspector.find("First"));
        scene.advance(1);
        const auto shown = placesShown(scene.layout());
        scene.invalidate();
        EXPECT_EQ(placesShown(scene.layout()), shown) << "as a whole layout of the body lays it out";
    }
}

// A subview laid out alone stays alive for as long as anything shows it: a replacement of it
// laid out from the root that a build then takes away animated leaves it fading out where it was.
TEST(Layout, AReplacedSubviewLaidOutAloneLivesWhileItsLayoutLeaves) {
    bool showsLabel = true;
    std::string title = "Zero";
    Scene scene(
        [&] {
            std::vector<View> parts{Rectangle().fill(Color::blue).frame(40, 40)};
            if (showsLabel)
                parts.push_back(Text(title).placedBy([] { return Rect{50, 0, 80, 20}; }).id("label"));
            return ZStack(Alignment::topLeading, std::move(parts)).frame(200, 60, Alignment::topLeading);
        },
        {200, 60});
    Inspector inspector(scene);
    (void)scene.layout();
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> first = token;
    const std::uint64_t layouts = scene.layouts();
    ASSERT_TRUE(scene.replaceSubview("label", Text("One")
                                                  .placedBy([token = std::move(token)] {
                                                      return Rect{50, 0, 80, 20};
                                                  })
                                                  .id("label")));
    (void)scene.layout();
    EXPECT_EQ(scene.layouts(), layouts) << "laid out alone";
    // Something else needs a layout now: the next replacement waits for it, in the body.
    scene.setNeedsLayout();
    ASSERT_TRUE(scene.replaceSubview("label", Text("Two").placedBy([] { return Rect{50, 0, 80, 20}; }).id("label")));
    withAnimation(Animation::linear(1), [&] {
        showsLabel = false;
        scene.invalidate();
    });
    scene.update();
    scene.advance(0.5);
    EXPECT_FALSE(first.expired()) << "the label laid out alone is what fades out";
    EXPECT_TRUE(inspector.find("One"));
    EXPECT_FALSE(inspector.find("Two"));
    scene.advance(1);
    EXPECT_FALSE(inspector.find("One"));
    EXPECT_TRUE(first.expired()) << "and goes once it has gone";
}

// Where only the placers' answers change (tiles a pointer moves and scales), the scene asks its
// placers again and lays out only what they place elsewhere: nothing is laid out from the root,
// the result is the layout a whole one makes, a tile left where it was keeps what the renderer
// knew of it, and what moved takes hits where it now lies. In an animated transaction the
// change is laid out from the root and moves as any other.
TEST(Layout, APlacingAgainLaysOutOnlyWhatMovedAsAWholeLayoutWould) {
    std::vector<Rect> where{{10, 10, 20, 20}, {40, 10, 20, 20}, {70, 10, 20, 20}};
    int taps = 0;
    const Scene::Body body = [&] {
        std::vector<View> tiles;
        for (std::size_t i = 0; i < where.size(); ++i) {
            const View content = ZStack({Rectangle().fill(Color::blue), Text("T").font(Font::caption())})
                                     .onTap([&] { ++taps; })
                                     .scaledFrom({20, 20});
            tiles.push_back(content.testId("tile" + std::to_string(i)).placedBy([&where, i] { return where[i]; }));
        }
        return ZStack(Alignment::topLeading, {VStack({Text("Still"), Rectangle().frame(10, 10)}).testId("still"),
                                              ZStack(Alignment::topLeading, std::move(tiles))})
            .frame(200, 100, Alignment::topLeading);
    };
    Scene scene(body, {200, 100});
    Inspector inspector(scene);
    (void)scene.layout();
    scene.setNeedsPlacing(); // a placing over the first layout stamps what stayed
    (void)scene.layout();
    struct Step {
        const char* name;
        std::vector<Rect> where;
        bool animated;
        bool fromTheRoot; // laid out from the root
    };
    const Step steps[] = {
        {"the middle tile moved", {{10, 10, 20, 20}, {44, 10, 20, 20}, {70, 10, 20, 20}}, false, false},
        {"grown and pushed along", {{10, 10, 20, 20}, {40, 5, 30, 30}, {75, 10, 20, 20}}, false, false},
        {"nothing moved", {{10, 10, 20, 20}, {40, 5, 30, 30}, {75, 10, 20, 20}}, false, false},
        {"in an animated transaction", {{10, 10, 20, 20}, {40, 10, 20, 20}, {70, 10, 20, 20}}, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t layouts = scene.layouts();
        const std::uint64_t firstStamp = inspector.node(inspector.get(TestId{"tile0"})).stamp;
        harbex::testing::changeScene(
            scene,
            [&] {
                where = step.where;
                scene.setNeedsPlacing();
            },
            step.animated);
        EXPECT_EQ(scene.layouts(), layouts + (step.fromTheRoot ? 1 : 0));
        EXPECT_EQ(scene.rebuilds(), 1u);
        if (!step.animated) {
            Scene whole(body, {200, 100});
            EXPECT_EQ(placesShown(scene.presentation()), placesShown(whole.layout())) << "as a whole layout places it";
            EXPECT_NE(firstStamp, 0u);
            EXPECT_EQ(inspector.node(inspector.get(TestId{"tile0"})).stamp, firstStamp)
                << "the tile that stayed is the subtree it was";
        }
        const Rect middle = inspector.frame(inspector.get(TestId{"tile1"}));
        if (step.animated) {
            EXPECT_EQ(middle, (Rect{40, 7.5, 25, 25})) << "halfway back";
        } else {
            EXPECT_EQ(middle, step.where[1]);
        }
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, {middle.maxX() - 1, middle.maxY() - 1}), 1);
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, {middle.minX() - 2, middle.midY()}), 0);
    }
}

// The scene finds its placed views once and asks them again at each placing, until the tree
// changes: every placing is still the layout a whole one makes, whether a view placed within
// another moves alone or with it, a tile comes or the scene takes another size in between.
TEST(Layout, PlacingsAgainFollowEveryChangeOfTheTreeAsAWholeLayoutWould) {
    std::vector<Rect> where{{10, 10, 20, 20}, {40, 10, 20, 20}, {70, 10, 30, 30}};
    Rect badge{2, 2, 8, 8}; // within the last tile
    std::size_t count = 3;
    Size size{200, 100}; // the scene's: a larger one centres the body in it
    int taps = 0;
    const Scene::Body body = [&] {
        std::vector<View> tiles;
        for (std::size_t i = 0; i < count; ++i) {
            View content = Rectangle().fill(Color::blue).onTap([&] { ++taps; }).scaledFrom({20, 20});
            if (i == 2)
                content =
                    ZStack(Alignment::topLeading, {content, Circle().testId("badge").placedBy([&] { return badge; })})
                        .frame(30, 30, Alignment::topLeading);
            tiles.push_back(content.testId("tile" + std::to_string(i)).placedBy([&where, i] { return where[i]; }));
        }
        return ZStack(Alignment::topLeading, {Text("Still").testId("still"), ZStack(Alignment::topLeading, tiles)})
            .frame(200, 100, Alignment::topLeading);
    };
    Scene scene(body, size);
    Inspector inspector(scene);
    (void)scene.layout();
    struct Step {
        const char* name;
        std::function<void()> change; // before the placers' answers change
        std::vector<Rect> where;
        Rect badge;
    };
    const Step steps[] = {
        {"a tile moved", {}, {{10, 10, 20, 20}, {44, 10, 20, 20}, {70, 10, 30, 30}}, {2, 2, 8, 8}},
        {"the view within a tile moved", {}, {{10, 10, 20, 20}, {44, 10, 20, 20}, {70, 10, 30, 30}}, {12, 4, 8, 8}},
        {"the tile moved with it", {}, {{10, 10, 20, 20}, {44, 10, 20, 20}, {80, 12, 30, 30}}, {14, 6, 8, 8}},
        {"the view within again", {}, {{10, 10, 20, 20}, {44, 10, 20, 20}, {80, 12, 30, 30}}, {4, 6, 8, 8}},
        {"nothing moved", {}, {{10, 10, 20, 20}, {44, 10, 20, 20}, {80, 12, 30, 30}}, {4, 6, 8, 8}},
        {"a tile came",
         [&] {
             count = 4;
             scene.invalidate();
         },
         {{10, 10, 20, 20}, {40, 10, 20, 20}, {80, 12, 30, 30}, {120, 10, 20, 20}},
         {4, 6, 8, 8}},
        {"the scene grew",
         [&] {
             size = {260, 120};
             scene.setSize(size);
         },
         {{10, 10, 20, 20}, {40, 10, 20, 20}, {80, 12, 30, 30}, {150, 30, 30, 30}},
         {4, 6, 8, 8}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.change) {
            step.change();
            (void)scene.layout();
        }
        const std::uint64_t layouts = scene.layouts();
        where = step.where;
        badge = step.badge;
        scene.setNeedsPlacing();
        (void)scene.layout();
        EXPECT_EQ(scene.layouts(), layouts) << "placed again, not laid out from the root";
        Scene whole(body, size);
        EXPECT_EQ(placesShown(scene.presentation()), placesShown(whole.layout())) << "as a whole layout places it";
        const Rect last = inspector.frame(inspector.get(TestId{"tile" + std::to_string(count - 1)}));
        const Point origin = scene.layout().frame.origin;
        EXPECT_EQ(last, where[count - 1].offsetBy(origin.x, origin.y));
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, {last.maxX() - 1, last.maxY() - 1}), 1);
    }
}
