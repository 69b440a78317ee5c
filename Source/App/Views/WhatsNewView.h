#pragma once

#include "App/Core/Confetti.h"
#include "App/Core/ReleaseNotes.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

// The What's New window's content, a fixed 480 × 540 points: after an update
// the releases since the last build (update mode), or the whole changelog.
struct WhatsNewView {
    static constexpr double width = 480, height = 540; // points

    std::vector<ReleaseNotes::Release> releases; // newest first
    bool isUpdate = false;
    std::function<void()> dismiss;
    // Made once with the window, so the pieces stay while it lives.
    std::shared_ptr<const std::vector<Confetti::Piece>> confetti;
    // Opens a changelog address (the workspace, unless a test says otherwise).
    std::function<void(const std::string&)> openLink;
    // The window's size; a picture of the whole list may ask for a taller one.
    Size size{width, height};

    ui::View body() const;

    // A small capsule label.
    static ui::View tag(const std::string& text);
};

// Pieces that fall once through the view it overlays, from when it first
// appears; nothing with reduce motion. Never takes clicks.
ui::View ConfettiBurst(std::shared_ptr<const std::vector<Confetti::Piece>> pieces,
                       double duration = Confetti::duration);

// A release's day as the user's locale writes a day, its full month name and its year.
std::string releaseDateText(Date date);

} // namespace harbex
