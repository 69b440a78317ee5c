#include "UI/Qt/Scene.h"

#include "Foundation/MainQueue.h"
#include "Foundation/ObservationTracking.h"
#include "UI/Qt/DrawnGeometry.h"
#include "UI/Qt/LayoutPlacing.h"
#include "UI/Qt/Render.h"
#include "UI/Services.h"
#include "UI/State.h"
#include "UI/Timeline.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace harbex::ui {

namespace {

// Whether a point lies too far inside a rectangle's frame for the line along its outline (square
// or rounded corners, a capsule) to reach it, without the line being made: the outline's straight
// edges lie on the frame (an inner line's half a line further in), and its corners within two radii
// of the frame's corners along either edge (a continuous corner reaches 1.53 radii). What the
// line's half width and its joins reach is spared twice over.
bool wellInsideOutline(const ShapeProps& shape, const Rect& frame, Point location) {
    double corner = 0;
    switch (shape.shape) {
    case ShapeKind::rectangle: break;
    case ShapeKind::roundedRectangle: corner = 2 * std::max(0.0, shape.cornerRadius); break;
    case ShapeKind::capsule: corner = std::min(frame.width(), frame.height()) / 2; break;
    default: return false;
    }
    const double spare = 3 * std::max(shape.lineWidth, 1.0) + 1;
    const double dx = std::min(location.x - frame.minX(), frame.maxX() - location.x);
    const double dy = std::min(location.y - frame.minY(), frame.maxY() - location.y);
    return (dx > corner + spare && dy > spare) || (dy > corner + spare && dx > spare);
}

// A shape drawn as a line only (a stroke without a fill, an arc) shows what is
// under it everywhere but on its line, so a press elsewhere in its frame goes
// through to what the eye sees there. The line is the one the renderer strokes.
bool lineMisses(const LayoutNode& node, Point location) {
    const ShapeProps& shape = *node.node->shape;
    const bool arc = shape.shape == ShapeKind::arc;
    if (!arc && (!shape.stroke || shape.fill))
        return false;
    // A pointer in the middle of a bar's outline is answered without a stroke made for it.
    if (!arc && wellInsideOutline(shape, node.frame, location))
        return true;
    QPainterPath line = shapeOutline(shape, node.frame);
    if (shape.strokeInside && !arc) {
        ShapeProps inset = shape;
        inset.cornerRadius = std::max(0.0, shape.cornerRadius - shape.lineWidth / 2);
        line = shapeOutline(inset, node.frame.insetBy(shape.lineWidth / 2, shape.lineWidth / 2));
    }
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(shape.lineWidth, 1.0));
    stroker.setCapStyle(arc ? Qt::RoundCap : Qt::FlatCap);
    return !stroker.createStroke(line).contains(QPointF(location.x, location.y));
}

} // namespace

namespace {
// The live scenes, for a change that reaches every window. Main thread.
std::set<Scene*>& liveScenes() {
    static std::set<Scene*> scenes;
    return scenes;
}
} // namespace

void Scene::invalidateAll() {
    // A scene's rebuild may make or end scenes: the ones live now are asked.
    const std::set<Scene*> now = liveScenes();
    for (Scene* scene : now)
        if (liveScenes().count(scene))
            scene->invalidate();
}

Scene::Scene(Body body, Size size) : body(std::move(body)), size_(size) {
    liveScenes().insert(this);
    states = makeStates();
}

std::shared_ptr<StateStore> Scene::makeStates() {
    std::weak_ptr<bool> weakAlive = alive;
    return std::make_shared<StateStore>([this, weakAlive] {
        if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
            invalidate();
    });
}

std::size_t Scene::stateCount() const { return states->count(); }

void Scene::startAfresh() {
    states = makeStates();
    // With no layout before it, every node of the next one is new: it appears.
    (void)animator.takePresented();
    target = LayoutNode{};
    ++targetChanges;
    ++presentationCount;
    invalidate();
}

Scene::~Scene() {
    *alive = false;
    liveScenes().erase(this);
}

void Scene::setBody(Body newBody) {
    body = std::move(newBody);
    invalidate();
}

void Scene::setSize(Size size) {
    if (size == size_)
        return;
    size_ = size;
    layoutDirty = true;
    needsDisplay();
}

void Scene::invalidate() {
    if (auto animation = currentTransactionAnimation())
        pendingAnimation = animation;
    if (dirty)
        return;
    dirty = true;
    needsDisplay();
}

void Scene::setNeedsLayout() {
    if (auto animation = currentTransactionAnimation())
        pendingAnimation = animation;
    layoutDirty = true;
    needsDisplay();
}

void Scene::setNeedsPlacing() {
    if (currentTransactionAnimation()) {
        setNeedsLayout();
        return;
    }
    placingDirty = true;
    needsDisplay();
}

bool Scene::placeAgainInPlace() {
    placingDirty = false;
    // A changed held button changes what its buttons lay out; a change waiting for its transaction
    // moves what it moves from where it was.
    if (!target.node || pendingAnimation || pointer.pressedKey() != targetPressedKey)
        return false;
    LayoutState state;
    state.scrollOffset = [this](const std::string& key) { return scrolls.offset(key); };
    state.pressedKey = targetPressedKey;
    state.earlierPressedKey = targetPressedKey;
    state.takesEarlier = true;
    ++placingCount;
    if (placedViews.placeAgain(target, state, targetChanges)) {
        ++targetChanges;
        placedViews.placedTo(targetChanges);
        // What is shown is the layout itself again, or its motions carried to the new places.
        (void)animator.takePresented();
        rebuildPresentation();
        focus.sync();
        scrolls.reportGeometry();
    }
    return true;
}

namespace {

// `root` with its subview of `identity` replaced by `with`: the nodes on the way down are
// copied, everything else is shared. None where no subview has that identity. The search
// goes level by level: the subview replaced is most often near the top (the label over a
// dock of many tiles), and a search depth first went through every tile before it.
std::optional<View> replacing(const View& root, const std::string& identity, const View& with) {
    struct Visit {
        const View* view;
        std::size_t parent; // index of the parent's visit
        std::size_t child;  // the view's index among its parent's children
    };
    std::vector<Visit> visits{{&root, 0, 0}};
    for (std::size_t at = 0; at < visits.size(); ++at) {
        const Node& node = visits[at].view->node();
        if (node.identity != identity) {
            for (std::size_t i = 0; i < node.children.size(); ++i)
                visits.push_back({&node.children[i], at, i});
            continue;
        }
        View replaced = with;
        for (std::size_t step = at; step != 0; step = visits[step].parent) {
            const Visit& visit = visits[step];
            auto copy = std::make_shared<Node>(visits[visit.parent].view->node());
            copy->children[visit.child] = std::move(replaced);
            replaced = View(std::shared_ptr<const Node>(std::move(copy)));
        }
        return replaced;
    }
    return std::nullopt;
}

} // namespace

bool Scene::replaceSubview(const std::string& identity, View view) {
    if (dirty)
        return false;
    // A placed view that stands in for another is laid out where that one lies, and nothing
    // else is: a dock's hover label moving on to another tile, over a thousand nodes of tiles.
    // A change waiting for its transaction, or another button held, is laid out whole.
    if (!pendingAnimation && pointer.pressedKey() == targetPressedKey &&
        placeAlone(identity, view, Fit::placedLikeTheOld))
        return true;
    takeInPlacedAlone();
    auto replaced = replacing(root, identity, view);
    if (!replaced)
        return false;
    if (!rootReplaced)
        laidOutRoot = root;
    rootReplaced = true;
    root = std::move(*replaced);
    layoutDirty = true;
    needsDisplay();
    return true;
}

void Scene::scrollOffsetsChanged() {
    layoutDirty = true;
    scrolledUnderPointer = true;
    needsDisplay();
}

void Scene::needsDisplay() {
    if (onNeedsDisplay)
        onNeedsDisplay();
}

void Scene::setDate(double secondsSince1970) {
    dateOrigin = secondsSince1970 - clock;
    dateFollowsQueue = false;
    invalidate();
}

void Scene::setReduceMotion(bool reduces) {
    if (reduces == reduceMotion_)
        return;
    reduceMotion_ = reduces;
    invalidate();
}

void Scene::rebuild() {
    dirty = false;
    ++rebuildCount;
    subscriptions.clear();
    // Between animations the frame clock stands still: catch the date up with the queue's clock.
    if (dateFollowsQueue)
        dateOrigin = std::max(dateOrigin, MainQueue::shared().now().secondsSince1970 - clock);
    BuildingFrame frame({date(), reduceMotion_});
    TimelineWakes wakes;
    LoneTimelines lone;
    std::weak_ptr<bool> weakAlive = alive;
    subscriptions = ObservationTracking::track(
        [&] {
            StateStore::Building building(states.get());
            root = body ? body() : EmptyView();
        },
        [this, weakAlive] {
            if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
                invalidate();
        });
    timelinesRunning = frame.runningTimelines() > 0;
    // A timeline on a schedule is built again at its next date, on the main
    // queue's clock; the next rebuild (for whatever reason) plans afresh.
    if (const auto at = wakes.earliest()) {
        TaskHandle wake = MainQueue::shared().postAfter(std::max(0.0, *at - date()), [this, weakAlive] {
            if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
                invalidate();
        });
        subscriptions.push_back(Subscription([wake]() mutable { wake.cancel(); }));
    }
    loneTimelines = lone.taken();
    planLoneWakes();
    layoutDirty = true;
}

void Scene::planLoneWakes() {
    lonesWait = false;
    for (TaskHandle& wake : loneWakes)
        wake.cancel();
    loneWakes.assign(loneTimelines.size(), TaskHandle());
    loneUnseen.assign(loneTimelines.size(), 0);
    std::weak_ptr<bool> weakAlive = alive;
    for (std::size_t i = 0; i < loneTimelines.size(); ++i) {
        const double at = loneTimelines[i].schedule.next(date());
        loneWakes[i] = MainQueue::shared().postAfter(std::max(0.0, at - date()), [this, weakAlive, i] {
            if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
                rebuildAlone(i);
        });
    }
}

void Scene::rebuildAlone(std::size_t index) {
    // A whole build comes first and plans its timelines afresh.
    if (dirty || index >= loneTimelines.size())
        return;
    // Its last picture is not on screen yet: the next update plans the next one.
    if (loneUnseen[index]) {
        lonesWait = true;
        return;
    }
    if (dateFollowsQueue)
        dateOrigin = std::max(dateOrigin, MainQueue::shared().now().secondsSince1970 - clock);
    const LoneTimeline& timeline = loneTimelines[index];
    View view;
    {
        BuildingFrame frame({date(), reduceMotion_});
        view = (timeline.content ? timeline.content(date()) : EmptyView()).id(timeline.identity);
    }
    // What moves keeps its size: it is laid out where it lies, and only what it drew and draws
    // now is painted again. One that grows or shrinks moves its neighbours: the tree is laid out.
    if (!placeAlone(timeline.identity, view, Fit::sameSize) && !replaceSubview(timeline.identity, std::move(view))) {
        invalidate();
        return;
    }
    loneUnseen[index] = 1;
    std::weak_ptr<bool> weakAlive = alive;
    const double at = timeline.schedule.next(date());
    loneWakes[index] = MainQueue::shared().postAfter(std::max(0.0, at - date()), [this, weakAlive, index] {
        if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
            rebuildAlone(index);
    });
}

namespace {

// The laid-out node of the subview whose identity is `identity`, with its ancestors (root first,
// the node last); empty where none is laid out. Level by level, as `replacing` finds it in the
// body: the dock's label lies near the top, after every tile, and a search depth first read
// the view node of each of the tiles' thousand nodes on the way.
bool pathTo(LayoutNode& root, const std::string& identity, std::vector<LayoutNode*>& path) {
    struct Visit {
        LayoutNode* node;
        std::size_t parent; // index of the parent's visit
    };
    std::vector<Visit> visits{{&root, 0}};
    for (std::size_t at = 0; at < visits.size(); ++at) {
        LayoutNode& node = *visits[at].node;
        if (!node.node || node.node->identity != identity) {
            for (LayoutNode& child : node.children)
                visits.push_back({&child, at});
            continue;
        }
        for (std::size_t step = at; step != 0; step = visits[step].parent)
            path.push_back(visits[step].node);
        path.push_back(&root);
        std::reverse(path.begin(), path.end());
        return true;
    }
    return false;
}

// Whether a parent lays out `is` as it laid out `was`, whatever each holds: a placed view
// (`View::placedBy`) takes the size it is offered, and a parent asks nothing else of a child
// but its priority (and whether it is a spacer or empty).
bool placedAlike(const Node& was, const Node& is) {
    return was.kind == Kind::position && is.kind == Kind::position && was.placer && is.placer &&
           was.layoutPriority == is.layoutPriority;
}

} // namespace

bool Scene::placeAlone(const std::string& identity, const View& view, Fit fit) {
    // Only a still layout that is drawn as it is: an animation presents copies of its nodes.
    if (dirty || layoutDirty || isMoving() || !animator.showsTarget() || !target.node)
        return false;
    std::vector<LayoutNode*> path;
    if (!pathTo(target, identity, path) || path.size() < 2)
        return false;
    LayoutNode& standing = *path.back();
    if (fit == Fit::placedLikeTheOld && !placedAlike(*standing.node, view.node()))
        return false;
    LayoutState state;
    state.scrollOffset = [this](const std::string& key) { return scrolls.offset(key); };
    state.pressedKey = pointer.pressedKey();
    const bool wasRepeatable = standing.repeatable, wasRepeatableWherePlaced = standing.repeatableWherePlaced;
    if (!layoutInPlace(view, standing, path[path.size() - 2]->environment, state))
        return false;
    // The ancestors are the nodes they were, with something else inside: what they kept of their
    // subtree (stamps, hit bounds, the kinds within, the order of their children) is made again.
    const bool repeatsAlike =
        standing.repeatable == wasRepeatable && standing.repeatableWherePlaced == wasRepeatableWherePlaced;
    for (std::size_t i = path.size() - 1; i-- > 0;) {
        LayoutNode& ancestor = *path[i];
        ancestor.stamp = 0;
        ancestor.hitBoundsKnown = false;
        if (ancestor.kindsWithin != 0)
            ancestor.kindsWithin |= standing.kindsWithin != 0 ? standing.kindsWithin : ~std::uint32_t(0);
        // Whether a later layout may copy an ancestor follows from its children, as the layout
        // made it (a scroll view or a placer inside the new subview, none in the old).
        if (!repeatsAlike)
            noteRepeatable(ancestor);
    }
    path[path.size() - 2]->childLayers = 0;
    ++targetChanges;
    // The body takes the new subview in before its next whole layout; meanwhile the laid-out
    // tree points into it, and no longer into the one it replaced.
    const auto same = std::find_if(placedAlone.begin(), placedAlone.end(),
                                   [&](const PlacedAlone& placed) { return placed.identity == identity; });
    if (same != placedAlone.end())
        *same = {identity, view, false};
    else
        placedAlone.push_back({identity, view, false});
    // As after any layout: a spinner in it turns, its fields and scroll views are followed.
    rebuildPresentation();
    focus.sync();
    scrolls.reportGeometry();
    needsDisplay();
    return true;
}

void Scene::takeInPlacedAlone() {
    for (PlacedAlone& placed : placedAlone) {
        if (std::exchange(placed.inBody, true))
            continue;
        auto replaced = replacing(root, placed.identity, placed.view);
        if (!replaced)
            continue;
        // The laid-out ancestors point into the body they were laid out from: it is kept until the next layout.
        if (!rootReplaced)
            laidOutRoot = root;
        rootReplaced = true;
        root = std::move(*replaced);
    }
}

void Scene::relayout(LayoutNode* earlier) {
    layoutDirty = false;
    ++layoutCount;
    ++presentationCount;
    LayoutState state;
    state.scrollOffset = [this](const std::string& key) { return scrolls.offset(key); };
    state.pressedKey = pointer.pressedKey();
    state.earlier = earlier;
    // The earlier layout is only compared with the new one after this: what the new one keeps
    // of it is taken over, not copied.
    state.takesEarlier = true;
    state.earlierPressedKey = targetPressedKey;
    target = ui::layout(root, size_, state);
    ++targetChanges;
    targetPressedKey = state.pressedKey;
}

void Scene::update() {
    // Whoever updates the scene shows it: a lone timeline's last step is seen, and one that
    // waited for that goes on.
    std::fill(loneUnseen.begin(), loneUnseen.end(), 0);
    if (placingDirty && !dirty && !layoutDirty && !placeAgainInPlace())
        layoutDirty = true;
    placingDirty = false;
    if (!dirty && !layoutDirty) {
        if (lonesWait)
            planLoneWakes();
        return;
    }
    if (!dirty)
        takeInPlacedAlone();
    const bool rebuilt = dirty;
    // The laid-out trees point into the views: the old ones are kept until the new layout has
    // replaced them, and the nodes that leave it until they have gone (the body they were laid
    // out from, and the subviews laid out alone since, whatever replaced them in the body).
    View previousRoot = rootReplaced ? std::exchange(laidOutRoot, View()) : root;
    rootReplaced = false;
    if (!placedAlone.empty()) {
        std::vector<View> held{previousRoot};
        for (PlacedAlone& placed : std::exchange(placedAlone, {}))
            held.push_back(std::move(placed.view));
        previousRoot = ZStack(std::move(held));
    }
    // Moved, not copied: a dock's tree holds a thousand nodes, and this runs every frame.
    // When nothing moved, what was on screen was the last layout itself.
    const bool showedTarget = animator.showsTarget();
    const LayoutNode previous = animator.takePresented();
    LayoutNode previousTarget = std::move(target);
    if (dirty)
        rebuild();
    // The old views are kept above, so every node the last layout points to is still alive.
    relayout(&previousTarget);
    std::optional<Animation> transaction = std::exchange(pendingAnimation, std::nullopt);
    scrolls.applyPositions(transaction);
    if (layoutDirty) {
        // The layout of the new scroll positions is compared with the last frame's, not with
        // this first one: what this one took of the last frame goes back to it.
        LayoutNode first = std::move(target);
        giveBackTaken(previousTarget, first);
        relayout(&first);
    }
    if (rebuilt || transaction)
        animator.start(showedTarget ? previousTarget : previous, previousTarget, previousRoot, transaction, target,
                       size_, clock, reduceMotion_);
    rebuildPresentation();
    focus.sync();
    scrolls.reportGeometry();
    // A node that scrolled away from under a still pointer is no longer hovered, and the
    // one scrolled under it is.
    if (std::exchange(scrolledUnderPointer, false))
        pointer.nodesMoved();
    if (lonesWait && !dirty)
        planLoneWakes();
}

const LayoutNode& Scene::layout() {
    update();
    return target;
}

const LayoutNode& Scene::presentation() {
    update();
    return shown();
}

void Scene::advance(double seconds) {
    // Changes made since the last frame start their animations now, before time moves on.
    update();
    clock += seconds;
    scrolls.advance();
    const bool moving = isMoving();
    // Time moved: running timelines are built again with the new date.
    if (timelinesRunning && seconds > 0)
        dirty = true;
    pointer.advance();
    if (dirty)
        update();
    else if (moving || isMoving())
        rebuildPresentation();
    // A turning progress view alone changes nothing laid out: it is only drawn again, at the new time.
    if (moving || isAnimating())
        needsDisplay();
}

namespace {

// Whether anything in the node's subtree may take a point: nothing hidden, made not to take
// hits, transparent or empty does.
bool mayTakeHits(const LayoutNode& node) {
    const Node& n = *node.node;
    return !n.isHidden && n.hitTesting && n.decoration.opacity * node.animatedOpacity > 0.001 && n.kind != Kind::empty;
}

bool scalesOrTurns(const LayoutNode& node) {
    const Decoration& d = node.node->decoration;
    return d.scale * node.animatedScale != 1 || node.placedScale != 1 || d.scaleX != 1 || d.scaleY != 1 ||
           d.rotationDegrees != 0;
}

// Kinds that hold other views and take no hits where they show nothing of their own.
bool holdsOthers(Kind kind) {
    switch (kind) {
    case Kind::spacer:
    case Kind::zstack:
    case Kind::vstack:
    case Kind::hstack:
    case Kind::padding:
    case Kind::frame:
    case Kind::grid:
    case Kind::offset:
    case Kind::position:
    case Kind::background:
    case Kind::overlay:
    case Kind::fixedSize: return true;
    default: return false;
    }
}

// Whether a point inside the node's frame may be the node's own (a shape drawn as a line takes
// fewer, which this does not tell).
bool takesHitsItself(const Node& n) { return !holdsOthers(n.kind) || n.handlers->any() || !n.tooltip.empty(); }

// `LayoutNode::hitBounds`, made where it is not known yet: the frames of the nodes that take hits
// themselves, as drawn, within the clips on the way.
const Rect& hitBoundsOf(const LayoutNode& node) {
    if (node.hitBoundsKnown)
        return node.hitBounds;
    node.hitBoundsKnown = true;
    node.hitBounds = {};
    if (!mayTakeHits(node))
        return node.hitBounds;
    const Node& n = *node.node;
    bool any = takesHitsItself(n);
    double minX = node.frame.minX(), minY = node.frame.minY(), maxX = node.frame.maxX(), maxY = node.frame.maxY();
    if (!any) {
        minX = minY = std::numeric_limits<double>::infinity();
        maxX = maxY = -std::numeric_limits<double>::infinity();
    }
    for (const LayoutNode& child : node.children) {
        const Rect& bounds = hitBoundsOf(child);
        if (bounds.width() <= 0 || bounds.height() <= 0)
            continue;
        any = true;
        minX = std::min(minX, bounds.minX());
        minY = std::min(minY, bounds.minY());
        maxX = std::max(maxX, bounds.maxX());
        maxY = std::max(maxY, bounds.maxY());
    }
    // Nothing outside a clip takes a point.
    if (n.decoration.clips || n.decoration.clipShape) {
        minX = std::max(minX, node.frame.minX());
        minY = std::max(minY, node.frame.minY());
        maxX = std::min(maxX, node.frame.maxX());
        maxY = std::min(maxY, node.frame.maxY());
    }
    if (!any || minX >= maxX || minY >= maxY)
        return node.hitBounds;
    if (scalesOrTurns(node)) {
        // A point is taken back through the transform, which may round: a point to spare.
        const QRectF drawn =
            ownTransform(node).mapRect(QRectF(minX, minY, maxX - minX, maxY - minY)).adjusted(-1, -1, 1, 1);
        node.hitBounds = {drawn.x(), drawn.y(), drawn.width(), drawn.height()};
        return node.hitBounds;
    }
    node.hitBounds = {minX, minY, maxX - minX, maxY - minY};
    return node.hitBounds;
}

// The path from the root to the frontmost node under a point that takes it, as the eye
// sees it: front to back, through each scale and rotation on the way down.
class HitSearch {
public:
    HitSearch() { path.reserve(32); }

    std::vector<const LayoutNode*> best;

    // `at` is the location in the coordinates the node's frame is given in: each scale and
    // rotation on the way down moves what is drawn, so the point moves back through it.
    bool search(const LayoutNode& node, Point at) {
        // A subtree whose bounds are kept is passed over without its view nodes being read: a
        // pointer over one tile of a bar need not go through every other tile.
        if (node.hitBoundsKnown && !node.hitBounds.contains(at))
            return false;
        if (!mayTakeHits(node)) {
            hitBoundsOf(node);
            return false;
        }
        const Node& n = *node.node;
        const Decoration& d = n.decoration;
        const Point outside = at;
        // Most nodes neither scale nor turn: they take the point as it is.
        if (scalesOrTurns(node)) {
            bool invertible = true;
            const QPointF back = ownTransform(node).inverted(&invertible).map(QPointF(at.x, at.y));
            if (!invertible)
                return false; // scaled to nothing: nothing drawn to press
            at = {back.x(), back.y()};
        }
        bool inside = node.frame.contains(at);
        // What a round clip cuts away is not drawn, so nothing there takes a press (a round button's corners).
        if (inside && d.clipShape &&
            (d.clipShape->shape->shape == ShapeKind::circle || d.clipShape->shape->shape == ShapeKind::ellipse) &&
            !shapeOutline(*d.clipShape->shape, node.frame).contains(QPointF(at.x, at.y)))
            inside = false;
        if (!inside && (d.clips || d.clipShape))
            return false;
        if (!inside && !hitBoundsOf(node).contains(outside))
            return false;
        path.push_back(&node);
        prefetchChildNodes(node, at);
        // Front to back, in the order the renderer draws them reversed: a higher z-index
        // is on top, and among equal ones later children are drawn above earlier ones.
        if (!layersChildren(node)) {
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                if (search(*it, at))
                    return true;
        } else {
            std::vector<const LayoutNode*> order;
            order.reserve(node.children.size());
            for (const LayoutNode& child : node.children)
                order.push_back(&child);
            std::stable_sort(order.begin(), order.end(), [](const LayoutNode* a, const LayoutNode* b) {
                return a->node->drawing.zIndex < b->node->drawing.zIndex;
            });
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                if (search(**it, at))
                    return true;
        }
        const bool takesHits = inside && !holdsOthers(n.kind) && !(n.kind == Kind::shape && lineMisses(node, at));
        // Containers take hits only where they handle them themselves (a tappable stack's gaps).
        if (takesHits || (inside && (n.handlers->any() || !n.tooltip.empty()))) {
            best = std::move(path);
            return true;
        }
        path.pop_back();
        // Every child was asked and kept its bounds: the next point outside them all is
        // answered here.
        hitBoundsOf(node);
        return false;
    }

private:
    // The view nodes of the children the point may reach, fetched together (see `prefetchChildNodes`).
    static void prefetchChildNodes(const LayoutNode& node, Point at) {
        for (const LayoutNode& child : node.children)
            if (!child.hitBoundsKnown || child.hitBounds.contains(at)) {
                __builtin_prefetch(child.node);
                __builtin_prefetch(reinterpret_cast<const char*>(child.node) + 64);
            }
    }

    std::vector<const LayoutNode*> path;
};

} // namespace

std::vector<const LayoutNode*> Scene::hitPath(Point location) {
    update();
    HitSearch hits;
    hits.search(presentation(), location);
    return std::move(hits.best);
}

// ---- Pointer, drag and drop -------------------------------------------------------------

void Scene::pointerMoved(Point location) { pointer.pointerMoved(location); }

void Scene::pointerExited() { pointer.pointerExited(); }

void Scene::pointerDown(Point location, PointerButton button) { pointer.pointerDown(location, button); }

void Scene::pointerUp(Point location) { pointer.pointerUp(location); }

bool Scene::dragMoved(Point location, const DragPayload& payload) { return pointer.dragMoved(location, payload); }

bool Scene::drop(Point location, const DragPayload& payload) { return pointer.drop(location, payload); }

void Scene::dragExited() { pointer.dragExited(); }

void Scene::focusPressed(const std::string& pressedKey, const LayoutNode& under) { focus.pressed(pressedKey, under); }

void Scene::showMenu(const std::vector<MenuItem>& items, Point location) {
    const Point screen = toScreen ? toScreen(location) : location;
    Services::shared().menus().popUp(items, screen);
}

// ---- Scrolling ------------------------------------------------------------------------

void Scene::scroll(Point location, double dx, double dy) { scroll(location, ScrollEvent{dx, dy}); }

void Scene::scroll(Point location, const ScrollEvent& event) { scrolls.scroll(location, event); }

std::vector<const LayoutNode*> Scene::visibleChildren(const std::string& scrollKey) {
    return scrolls.visibleChildren(scrollKey);
}

ScrollGeometry Scene::scrollGeometry(const std::string& scrollKey) { return scrolls.geometry(scrollKey); }

Point Scene::scrollOffset(const std::string& key) const { return scrolls.offset(key); }

// ---- Keys and focus ----------------------------------------------------------------------

bool Scene::keyPressed(const KeyboardShortcut& shortcut) {
    return keyPressed(KeyPress{shortcut.key, shortcut.modifiers, {}});
}

bool Scene::keyPressed(const KeyPress& press) { return focus.keyPressed(press); }

void Scene::fieldFocusChanged(const std::string& key, bool focused) { focus.fieldFocusChanged(key, focused); }

void Scene::textChanged(const std::string& key, const std::string& text) { focus.textChanged(key, text); }

void Scene::textSubmitted(const std::string& key) { focus.textSubmitted(key); }

} // namespace harbex::ui
