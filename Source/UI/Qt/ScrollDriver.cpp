/*
 * Keeps a content offset per scroll view key and changes it in answer to scroll events, to
 * positions set on the views, and to the passing of the scene's clock. An event goes to the first
 * node on the hit path that handles it; for a scroll view it either moves the offset at once or
 * starts a motion in that view's track. The clock side then carries those motions on and, once
 * wheel events have stopped for a moment, starts the snap. New offsets go back to the scene, which
 * is brought up to date before geometry is reported, so handlers are told of the settled layout.
 * Tracks, offsets, applied positions and last reports are all looked up by node key, so they carry
 * over from one layout tree to the next.
 */
#include "UI/Qt/ScrollDriver.h"

#include "UI/Qt/SceneTree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace harbex::ui {

namespace {

constexpr double wheelSettleDelay = 0.15;      // seconds without wheel events before a wheel scroll rests (and snaps)
constexpr double momentumTimeConstant = 0.325; // seconds: a flick glides velocity × this far
constexpr double minimumFlickSpeed = 50;       // points per second below which a release does not glide
const Animation snapAnimation = Animation::spring(0.3, 1);

// Does not clamp t, so an animation whose progress runs past 1 carries the offset beyond its
// target for a while.
double blend(double a, double b, double t) { return a + (b - a) * t; }

// The node that lists a scroll view's items: its content, through wrappers (a padded stack).
const LayoutNode* itemContainer(const LayoutNode& scroll) {
    if (scroll.children.empty())
        return nullptr;
    // Goes down through first children only, and stops at the first node that is not a wrapper or
    // at a wrapper with nothing in it. The result is therefore never null once the scroll view has
    // a child.
    const LayoutNode* content = &scroll.children.front();
    while (isWrapper(content->node->kind) && !content->children.empty())
        content = &content->children.front();
    return content;
}

// A scroll view's geometry as laid out, with the children that lie in its viewport.
ScrollGeometry geometryOf(const LayoutNode& view, ScrollActivity activity) {
    ScrollGeometry geometry;
    geometry.offset = view.contentOffset;
    geometry.contentSize = view.contentSize;
    geometry.containerSize = view.frame.size;
    geometry.activity = activity;
    // A child without an identity is listed by its key, so no visible child is left out of the
    // ids.
    if (const LayoutNode* items = itemContainer(view))
        for (const LayoutNode& child : items->children)
            if (child.frame.intersects(view.frame))
                geometry.visibleIds.push_back(child.node->identity.empty() ? child.key.str() : child.node->identity);
    return geometry;
}

// The offset a scroll view rests at for one that stopped at `offset` (or is heading there): whole
// steps, the last one shortened to the end of the content.
double snapped(double offset, double step, double maximum, double direction) {
    // Without a step there is nothing to snap to, and the offset is only kept within the content;
    // this also keeps the division below from a zero step.
    if (step <= 0)
        return std::clamp(offset, 0.0, maximum);
    // Moving forward, 6% into a step is enough to go on to the next; moving back, or not at all,
    // the offset falls to the step below unless it is over 94% of the way to the next. Those
    // margins let an offset just beside a step settle on it. With a step of 100, 110 going forward
    // rests at 200 and 105 at 100; going back, 190 rests at 100 and 195 at 200. If the maximum is
    // 250, 230 going forward aims at 300 and is cut to 250.
    const double q = offset / step;
    const double below = std::floor(q), fraction = q - below;
    double index = below;
    if (fraction > 0.94 || (fraction >= 0.06 && direction > 0))
        index = below + 1;
    return std::clamp(index * step, 0.0, maximum);
}

} // namespace

// Walks the hit path from its end and stops at the first taker, so one event never reaches two
// nodes. A scroll view takes the event even when it is already at its limit and cannot move.
void ScrollDriver::scroll(Point location, const ScrollEvent& event) {
    const auto path = scene.hitPath(location);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const LayoutNode& ln = **it;
        const Handlers& h = *ln.node->handlers;
        if (h.scrollEvent) {
            // The handler is copied before the call because it may change the scene, and the node
            // that holds the original may go with the old tree.
            const auto action = h.scrollEvent;
            action(event);
            return;
        }
        if (h.scroll) {
            // Plain scroll handlers hear what the user moves; the system's glide after a flick is not theirs.
            if (event.phase != ScrollPhase::momentum) {
                const auto action = h.scroll;
                action(event.dx, event.dy);
            }
            // Returns for momentum too: the glide is swallowed here rather than passed on to a
            // scroll view further along the path.
            return;
        }
        if (ln.node->kind == Kind::scroll) {
            scrollView(ln, event);
            // Report now: a phase may change what the view is doing without moving anything.
            scene.update();
            reportGeometry();
            return;
        }
    }
}

// Stores the offset and tells the scene, but only when it differs, so frames that move nothing ask
// for no new layout. An offset for a key not seen before is stored even when it is zero.
void ScrollDriver::setScrollOffset(const std::string& key, Point offset) {
    const auto found = scrollOffsets.find(key);
    if (found != scrollOffsets.end() && found->second == offset)
        return;
    scrollOffsets[key] = offset;
    scene.scrollOffsetsChanged();
}

// Clears only the moving flag. The offset stays where the motion had brought it, and the caller
// sets the activity that follows.
void ScrollDriver::stopScroll(ScrollTrack& track) { track.moving = false; }

// A wheel scroll waiting to settle counts as moving although its offset stands still: the clock
// has to go on for the settle time to be noticed.
bool ScrollDriver::isMoving() const {
    return std::any_of(scrollTracks.begin(), scrollTracks.end(),
                       [](const auto& entry) { return entry.second.moving || entry.second.settleAt.has_value(); });
}

void ScrollDriver::moveScroll(const std::string& key, ScrollTrack& track, Point to, Animation animation,
                              ScrollActivity activity) {
    // Starts from the stored offset, so a new motion replaces a running one from where that one
    // had got to, without a jump.
    const Point from = offset(key);
    stopScroll(track);
    track.settleAt.reset();
    // Half a point or less on both axes is not worth animating: the target is set directly and the
    // view is idle at once. A release that neither snaps nor glides ends this way too, as its
    // target is where it already is.
    if (std::abs(to.x - from.x) <= 0.5 && std::abs(to.y - from.y) <= 0.5) {
        setScrollOffset(key, to);
        track.activity = ScrollActivity::idle;
        return;
    }
    track.moving = true;
    track.from = from;
    track.to = to;
    track.animation = animation;
    track.start = scene.time();
    track.activity = activity;
    scene.needsDisplay();
}

void ScrollDriver::scrollView(const LayoutNode& view, const ScrollEvent& event) {
    const std::string key = view.key;
    ScrollTrack& track = scrollTracks[key];
    const bool vertical = view.node->axis == Axis::vertical;
    const double maxX = std::max(0.0, view.contentSize.width - view.frame.width());
    const double maxY = std::max(0.0, view.contentSize.height - view.frame.height());
    // No snap step gives 0, which means free scrolling; a positive one is a length in points; any
    // other value pages by the viewport's own length along the axis.
    const std::optional<double> snapStep = view.node->scrolling->snapStep;
    const double step =
        snapStep ? (*snapStep > 0 ? *snapStep : (vertical ? view.frame.height() : view.frame.width())) : 0;
    const Point offset = view.contentOffset;

    switch (event.phase) {
    case ScrollPhase::momentum:
        // We glide and snap ourselves from the release; the system's own glide would fight it.
        return;
    case ScrollPhase::began:
        stopScroll(track);
        track.activity = ScrollActivity::tracking;
        track.gestureStart = offset;
        track.velocity = {};
        track.lastEvent = scene.time();
        track.settleAt.reset();
        break;
    case ScrollPhase::ended: {
        // The velocity is that of the last movement only, so it must be dropped when the fingers
        // have rested since then.
        const Point v =
            scene.time() - track.lastEvent > 0.1 ? Point{} : track.velocity; // a pause before lifting stops the glide
        const double along = vertical ? v.y : v.x;
        const double here = vertical ? offset.y : offset.x, maximum = vertical ? maxY : maxX;
        double rest = here;
        Animation glide = snapAnimation;
        if (step > 0) {
            // One page at most per swipe, in the direction of the flick; a slow release goes to the nearest.
            const double startPage = std::round((vertical ? track.gestureStart.y : track.gestureStart.x) / step);
            // With a step of 300 and a swipe begun at 0, a fast forward release at 340 gives
            // floor(1.13) + 1 = 2, which the clamp below brings back to page 1, so the view rests
            // at 300. A slow release at 340 rounds to page 1 directly.
            double page = std::abs(along) >= minimumFlickSpeed
                              ? (along > 0 ? std::floor(here / step) + 1 : std::ceil(here / step) - 1)
                              : std::round(here / step);
            page = std::clamp(page, startPage - 1, startPage + 1);
            rest = std::clamp(page * step, 0.0, maximum);
        } else if (std::abs(along) >= minimumFlickSpeed) {
            // At 1000 points per second the view glides 325 points, less if the content ends
            // sooner, over 0.325 × ln(100), about 1.5 seconds. The logarithm makes faster flicks
            // last longer, but by less and less.
            rest = std::clamp(here + along * momentumTimeConstant, 0.0, maximum);
            glide = Animation::easeOut(std::clamp(momentumTimeConstant * std::log(std::abs(along) / 10), 0.2, 2.0));
        }
        track.velocity = {};
        moveScroll(key, track, vertical ? Point{0, rest} : Point{rest, 0}, glide, ScrollActivity::decelerating);
        return;
    }
    case ScrollPhase::none:
    case ScrollPhase::changed: {
        if (track.moving)
            stopScroll(track); // the user takes over a glide or a snap
        // The axis the view does not scroll along is held at 0, so a slanted gesture cannot push
        // the content sideways.
        const Point next{vertical ? 0 : std::clamp(offset.x + event.dx, 0.0, maxX),
                         vertical ? std::clamp(offset.y + event.dy, 0.0, maxY) : 0};
        // Velocity comes from the clamped movement, so it falls to zero when pushing against the
        // end of the content. A move of 12 points in 0.016 seconds gives 750 points per second. A
        // gap of 0.1 seconds or more, or no earlier event (a negative time), clears it, while two
        // events at the same clock time keep the value already found and avoid dividing by zero.
        const double dt = scene.time() - track.lastEvent;
        if (track.lastEvent >= 0 && dt > 0 && dt < 0.1)
            track.velocity = {(next.x - offset.x) / dt, (next.y - offset.y) / dt};
        else if (track.lastEvent < 0 || dt >= 0.1)
            track.velocity = {};
        if (event.phase == ScrollPhase::none) {
            // Wheel events have no beginning of their own. The first one after idle marks the
            // start, and later ones leave it alone, so the snap can tell the direction of the
            // whole run.
            if (track.activity == ScrollActivity::idle)
                track.gestureStart = offset;
            // Each wheel event pushes the deadline back, so the snap waits for the last of them.
            track.settleAt = scene.time() + wheelSettleDelay;
        }
        track.lastEvent = scene.time();
        track.activity = ScrollActivity::interacting;
        setScrollOffset(key, next);
        break;
    }
    }
    if (track.activity != ScrollActivity::idle)
        scene.needsDisplay(); // the host runs its clock while a wheel may still settle
}

// Run with the scene's clock: it first deals with wheel scrolls whose wait is over, then moves
// running motions on. The scene is updated once after the loop, however many views moved.
void ScrollDriver::advance() {
    bool changed = false;
    for (auto& [key, track] : scrollTracks) {
        if (track.settleAt && scene.time() >= *track.settleAt) {
            track.settleAt.reset();
            const LayoutNode* view = findByKey(scene.laidOut(), key);
            // A view that has left the layout, or that has no snap step, simply comes to rest
            // where the wheel left it.
            if (!view || !view->node->scrolling->snapStep) {
                track.activity = ScrollActivity::idle;
                changed = true;
                continue;
            }
            const bool vertical = view->node->axis == Axis::vertical;
            const double step = *view->node->scrolling->snapStep > 0
                                    ? *view->node->scrolling->snapStep
                                    : (vertical ? view->frame.height() : view->frame.width());
            const double here = vertical ? view->contentOffset.y : view->contentOffset.x;
            const double start = vertical ? track.gestureStart.y : track.gestureStart.x;
            const double maximum = std::max(0.0, vertical ? view->contentSize.height - view->frame.height()
                                                          : view->contentSize.width - view->frame.width());
            // The direction is the net distance since the wheel run began, so a small turn back at
            // the end does not reverse the snap.
            const double rest = snapped(here, step, maximum, here - start);
            moveScroll(key, track, vertical ? Point{0, rest} : Point{rest, 0}, snapAnimation,
                       ScrollActivity::animating);
            changed = true;
            continue;
        }
        if (!track.moving)
            continue;
        const double elapsed = scene.time() - track.start;
        if (elapsed >= track.animation.settleTime()) {
            // Ends on the exact target instead of the blended value, so no remainder of the
            // animation curve is left in the resting offset.
            setScrollOffset(key, track.to);
            stopScroll(track);
            track.activity = ScrollActivity::idle;
        } else {
            const double t = track.animation.progress(elapsed);
            setScrollOffset(key, {blend(track.from.x, track.to.x, t), blend(track.from.y, track.to.y, t)});
        }
        changed = true;
    }
    if (changed) {
        scene.update();
        reportGeometry(); // an activity change alone moves no layout
    }
}

void ScrollDriver::applyPositions(const std::optional<Animation>& transaction) {
    // Moves are gathered during the walk and carried out after it, so no offset changes and the
    // scene is not notified while its tree is being visited.
    std::vector<std::pair<std::string, Point>> moves;
    visit(scene.laidOut(), [&](const LayoutNode& node) {
        if (!mayHold(node, Kind::scroll))
            return false;
        const auto& position = node.node->scrolling->position;
        if (node.node->kind != Kind::scroll || !position)
            return true;
        // A position is applied only when it differs from the last one applied for this key.
        // Otherwise each call would pull the view back from wherever the user has since scrolled.
        const auto applied = appliedPositions.find(node.key);
        if (applied != appliedPositions.end() && applied->second == *position)
            return true;
        appliedPositions[node.key] = *position;
        const bool vertical = node.node->axis == Axis::vertical;
        const double viewport = vertical ? node.frame.height() : node.frame.width();
        const double maximum =
            std::max(0.0, vertical ? node.contentSize.height - viewport : node.contentSize.width - viewport);
        double along = 0;
        if (position->offset) {
            along = *position->offset;
        } else {
            const LayoutNode* item = nullptr;
            // Takes the first node inside the view with the wanted identity, leaving out the
            // scroll view itself, and stops looking further once it is found.
            visit(node, [&](const LayoutNode& inner) {
                if (!item && &inner != &node && inner.node->identity == position->id)
                    item = &inner;
                return !item;
            });
            if (!item || node.children.empty())
                return true;
            const Rect content = node.children.front().frame;
            // Measured from the content's origin, which makes it an offset within the content
            // rather than a place in the scene.
            const double start = vertical ? item->frame.minY() - content.minY() : item->frame.minX() - content.minX();
            const double length = vertical ? item->frame.height() : item->frame.width();
            const bool toStart =
                vertical ? position->anchor.vertical == VAlign::top : position->anchor.horizontal == HAlign::leading;
            const bool toEnd = vertical ? position->anchor.vertical == VAlign::bottom
                                        : position->anchor.horizontal == HAlign::trailing;
            // For an item 100 long at 500 in a viewport of 400, the start anchor gives 500, the
            // end anchor 200, and anything else centres it at 350. The clamp below then keeps
            // items near either end from scrolling past the content.
            along = toStart ? start : toEnd ? start + length - viewport : start - (viewport - length) / 2;
        }
        along = std::clamp(along, 0.0, maximum);
        moves.push_back({node.key, vertical ? Point{0, along} : Point{along, 0}});
        return true;
    });
    for (const auto& [key, to] : moves) {
        ScrollTrack& track = scrollTracks[key];
        if (transaction) {
            moveScroll(key, track, to, *transaction, ScrollActivity::animating);
        } else {
            stopScroll(track);
            track.activity = ScrollActivity::idle;
            setScrollOffset(key, to);
        }
    }
}

// Looks at what is shown, so children are judged by where they are during an animation, unlike the
// geometry, which uses the layout. The pointers lead into the scene's tree and must not be kept
// beyond its next change.
std::vector<const LayoutNode*> ScrollDriver::visibleChildren(const std::string& scrollKey) {
    scene.update();
    std::vector<const LayoutNode*> visible;
    const LayoutNode* view = findByKey(scene.shown(), scrollKey);
    const LayoutNode* items = view ? itemContainer(*view) : nullptr;
    if (!items)
        return visible;
    for (const LayoutNode& child : items->children)
        if (child.frame.intersects(view->frame))
            visible.push_back(&child);
    return visible;
}

// An unknown key gives an empty geometry, and a view that has no track yet counts as idle.
ScrollGeometry ScrollDriver::geometry(const std::string& scrollKey) {
    scene.update();
    const LayoutNode* view = findByKey(scene.laidOut(), scrollKey);
    if (!view)
        return {};
    const auto track = scrollTracks.find(scrollKey);
    return geometryOf(*view, track != scrollTracks.end() ? track->second.activity : ScrollActivity::idle);
}

// Works in three passes: find the views that listen, compare each geometry with the one last
// reported, then call the handlers. Only views whose geometry or activity has changed are
// reported.
void ScrollDriver::reportGeometry() {
    std::vector<std::string> keys;
    visit(scene.laidOut(), [&](const LayoutNode& node) {
        if (!mayHold(node, Kind::scroll))
            return false; // a dock's tiles hold none: each frame passes over them
        if (node.node->kind == Kind::scroll && node.node->handlers->scrollGeometry)
            keys.push_back(node.key);
        return true;
    });
    std::vector<std::pair<std::function<void(const ScrollGeometry&)>, ScrollGeometry>> reports;
    for (const std::string& key : keys) {
        // Not checked for null: the keys were collected from this same tree just above, and
        // nothing has changed it in between.
        const LayoutNode* node = findByKey(scene.laidOut(), key);
        const auto track = scrollTracks.find(key);
        ScrollGeometry geometry =
            geometryOf(*node, track != scrollTracks.end() ? track->second.activity : ScrollActivity::idle);
        auto& last = reportedGeometry[key];
        if (last == geometry)
            continue;
        // Recorded before any handler runs, so a handler that leads back here does not get the
        // same geometry again. The report holds its own copy of the handler, which outlives a
        // rebuilt tree.
        last = geometry;
        reports.push_back({node->node->handlers->scrollGeometry, std::move(geometry)});
    }
    // The views hear of it after the scene is settled: a report may change state and rebuild.
    for (const auto& [action, geometry] : reports)
        action(geometry);
}

// A view that has never been scrolled has no entry and reads as zero; looking it up does not add
// one.
Point ScrollDriver::offset(const std::string& key) const {
    const auto found = scrollOffsets.find(key);
    return found == scrollOffsets.end() ? Point{} : found->second;
}

} // namespace harbex::ui
