#pragma once

#include "UI/Qt/Layout.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex::ui {

// Animates between a scene's layouts: it matches the nodes of the old and the
// new layout by key, runs their motions, keeps leaving nodes on screen as
// ghosts until they have gone, plays keyframes, and builds what is presented
// at the frame clock's time. It knows nothing of events or of its scene: the
// scene hands it the layouts, the clock and the size.
// How the progress views on screen turn, from still to smooth.
enum class ProgressTurn { none, steps, glides };

class SceneAnimator {
public:
    // What animates on one node: its frame and what is drawn of it.
    struct Look {
        Rect frame;
        double opacity = 1, scale = 1, rotation = 0, blur = 0;
        double scaleX = 1, scaleY = 1; // per axis, on top of `scale`
        double placedScale = 1;        // the layout's (`LayoutNode::placedScale`)
        std::optional<Shadow> shadow;
        std::optional<Color> foreground, fill, stroke; // plain colours; a gradient changes at once
    };

    // Starts, continues or stops the motions between what was on screen and the new layout `target`.
    // `previous` is what was on screen (the same object as `previousTarget` when that was the layout
    // itself); `previousRoot` keeps the views the old trees point into.
    void start(const LayoutNode& previous, const LayoutNode& previousTarget, const View& previousRoot,
               std::optional<Animation> transaction, const LayoutNode& target, Size size, double clock,
               bool reduceMotion);
    // Builds what is on screen at `clock` for the layout `target`. `targetVersion`, where not 0,
    // names the layout (the scene counts its changes): a frame for the same one again makes
    // again only what the last frame changed of it, rather than copying the whole layout.
    void present(const LayoutNode& target, Size size, double clock, std::uint64_t targetVersion = 0);

    // What is on screen: `target` itself when nothing moves.
    const LayoutNode& shown(const LayoutNode& target) const { return presentsTarget ? target : presented; }
    bool showsTarget() const { return presentsTarget; }
    // Hands over what was presented before a new layout replaces it (empty when that was the layout itself).
    LayoutNode takePresented() {
        LayoutNode previous = !presentsTarget && presented.node ? std::exchange(presented, LayoutNode{}) : LayoutNode{};
        presentsTarget = false;
        return previous;
    }
    // A motion, a leaving node or keyframes run.
    bool isMoving() const { return !animations.empty() || !ghosts.empty() || !keyframeRuns.empty(); }
    // An indeterminate progress view or a spinner is on screen: it turns with the clock.
    bool showsProgress() const { return progress != ProgressTurn::none; }
    // What shows of them only steps (spinners): frames between their steps change nothing.
    bool progressOnlySteps() const { return progress == ProgressTurn::steps; }

private:
    struct Motion {
        Look from, to;
        Animation animation;
        double start = 0;
    };
    struct Ghost {
        LayoutNode subtree;
        std::string parentKey;
        std::size_t index = 0;
        Motion motion;
        View owner;                                      // keeps the removed nodes alive while they animate out
        std::vector<std::shared_ptr<const Node>> copies; // and the presented copies it shows
    };
    struct KeyframeRun {
        std::shared_ptr<const KeyframeAnimation> animation;
        double start = 0;
        bool reduceMotion = false;
    };
    // One start's work, from indexing the trees to the handlers of what came and went.
    struct Start;

    // Shows `node` with `look`: its frame (carrying its children) and a copy of its node with the drawn values.
    void present(LayoutNode& node, const Look& look, bool carriesAllChildren);
    void presentMotions(double clock);
    void presentGhosts(double clock);
    void presentKeyframeRuns(double clock);

    LayoutNode presented;
    // The layout `presented` was copied from, and the keys of what the frames since changed in it.
    std::uint64_t presentedVersion = 0;
    std::vector<std::string> changedKeys;
    // Nothing moves: what is on screen is the layout itself, and `presented` is left empty.
    bool presentsTarget = false;
    std::map<std::string, Motion> animations;
    std::vector<Ghost> ghosts;
    std::map<std::pair<std::string, std::size_t>, KeyframeRun> keyframeRuns; // by node key and modifier
    std::map<const Node*, std::shared_ptr<const Node>> presentedCopies;      // nodes drawn with animated values
    ProgressTurn progress = ProgressTurn::none;
};

} // namespace harbex::ui
