/*
 * Tells whether the dock would sit on the macOS Dock's edge and settles the collision. overlaps()
 * is the one test that the launch step and both confirmations share. resolveAtLaunch() writes the
 * new position to the settings itself, while the confirmations store nothing and hand the outcome
 * to their completion, which may run later, once the asker has its answer.
 */
#include "Dock/System/DockOverlapGuard.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/System/BesideMacDock.h"
#include "Dock/System/SystemDockController.h"
#include "Foundation/Log.h"
#include "Foundation/UserDefaults.h"

#include <array>
#include <utility>

namespace harbex {

namespace {

// Both directions of the lookup use this table, and overlaps() turns the same names into a
// DockPlacement, so an edge's name here must match the one dockPlacementNamed() knows.
constexpr std::array<std::pair<DockOverlapGuard::Position, std::string_view>, 5> positionNames{{
    {DockOverlapGuard::Position::left, "left"},
    {DockOverlapGuard::Position::bottom, "bottom"},
    {DockOverlapGuard::Position::right, "right"},
    {DockOverlapGuard::Position::top, "top"},
    {DockOverlapGuard::Position::center, "center"},
}};

DockOverlapGuard::Ask& defaultAsk() {
    static DockOverlapGuard::Ask ask;
    return ask;
}

// A dock dragged to a free place keeps it; it is not at an edge the guard knows.
bool freeWithAnchor() {
    // The setting alone isn't enough: until an anchor is stored the dock still counts as being at
    // its edge.
    auto defaults = UserDefaults::standard();
    return DockSettings::freePosition.get(*defaults) && DockSettings::freeAnchorX.object(*defaults).has_value();
}

void ask(const DockOverlapGuard::Ask& given, const DockOverlapGuard::Question& question,
         std::function<void(std::optional<int>)> answer) {
    const auto& asker = given ? given : defaultAsk();
    // The answer is given even when there is no one to ask, so the completion still runs and sees
    // the same outcome as after a cancelled question.
    if (!asker) {
        Log::make("SystemDock").error("No one to ask: “" + question.messageText + "”");
        answer(std::nullopt);
        return;
    }
    asker(question, std::move(answer));
}

} // namespace

std::string_view DockOverlapGuard::rawValue(Position position) {
    for (auto [value, name] : positionNames) {
        if (value == position)
            return name;
    }
    return "bottom";
}

// The match is exact, so a name in other letter case gives none, and currentPosition() then falls
// back to `bottom`.
std::optional<DockOverlapGuard::Position> DockOverlapGuard::positionNamed(std::string_view raw) {
    for (auto [value, name] : positionNames) {
        if (name == raw)
            return value;
    }
    return std::nullopt;
}

DockOverlapGuard::Position DockOverlapGuard::currentPosition() {
    return positionNamed(DockSettings::dockPlacement.string(*UserDefaults::standard()).value_or(""))
        .value_or(Position::bottom);
}

void DockOverlapGuard::setDefaultAsk(Ask newAsk) { defaultAsk() = std::move(newAsk); }

DockPlacement DockOverlapGuard::systemDockEdge() {
    auto orientation = SystemDockController::userValue("orientation");
    auto text = orientation ? orientation->asString() : std::nullopt;
    return dockPlacementNamed(text.value_or("")).value_or(DockPlacement::bottom);
}

// The early cases are those in which the two docks can't meet at an edge. After them, position
// `left` collides when the macOS Dock is on the left and not when it is at the bottom.
bool DockOverlapGuard::overlaps(Position position, DockMode mode) {
    if (!DockModes::besideMacDock() || mode == DockMode::replace ||
        DockSettings::moveBesideMacDock.get(*UserDefaults::standard()) || position == Position::center)
        return false;
    // The left side is optional: a name without a placement equals no edge and so counts as no
    // collision.
    return dockPlacementNamed(rawValue(position)) == systemDockEdge();
}

// The move is saved, so the dock is still at the top on later launches.
void DockOverlapGuard::resolveAtLaunch() {
    if (freeWithAnchor() || !overlaps(currentPosition(), DockModes::current()))
        return;
    DockSettings::dockPlacement.setValue(*UserDefaults::standard(), "top");
}

// Unlike confirmMode(), this makes no exception for a dock dragged to a free place: the picked
// position is always checked.
void DockOverlapGuard::confirmPosition(Position position, DockMode mode, const Ask& asker,
                                       std::function<void(std::optional<DockMode>)> completion) {
    if (!overlaps(position, mode)) {
        completion(mode);
        return;
    }
    Question question{
        "The macOS Dock is on the " + std::string(rawValue(position)) + " of the screen too",
        "Harbex would appear on top of it. Replace the macOS Dock with Harbex? The macOS Dock is hidden while Harbex "
        "runs, and comes back as it was when you switch modes or quit Harbex.",
        {"Replace macOS Dock", "Cancel"},
    };
    // Only the first button (index 0) replaces the macOS Dock; index 1 and a missing answer both
    // give none.
    ask(asker, question, [completion = std::move(completion)](std::optional<int> button) {
        completion(button == 0 ? std::optional(DockMode::replace) : std::nullopt);
    });
}

void DockOverlapGuard::confirmMode(DockMode mode, std::optional<Position> given, const Ask& asker,
                                   std::function<void(std::optional<Position>)> completion) {
    // A dragged dock is exempt only when the caller names no position; a given one is checked even
    // then.
    if (!given && freeWithAnchor()) {
        completion(currentPosition());
        return;
    }
    const Position position = given.value_or(currentPosition());
    if (!overlaps(position, mode)) {
        completion(position);
        return;
    }
    Question question{
        "Harbex is on the " + std::string(rawValue(position)) + ", where the macOS Dock is",
        "With the macOS Dock showing, Harbex would appear on top of it. Move Harbex to the top of the screen?",
        {"Move to Top", "Cancel"},
    };
    ask(asker, question, [completion = std::move(completion)](std::optional<int> button) {
        completion(button == 0 ? std::optional(Position::top) : std::nullopt);
    });
}

} // namespace harbex
