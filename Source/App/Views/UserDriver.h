#pragma once

#include "App/Core/StandardUserDriver.h"
#include "App/Core/UpToDatePanel.h"
#include "UI/Services.h"

namespace harbex {

// The standard update windows with the application's own up-to-date panel:
// when a check finds nothing newer, the panel names the installed version and
// build and, on a build newer than the latest public release, that release too
// (with the installed version under a spoiler); "Changelog" opens the whole
// changelog in What's New. Outcomes it does not handle keep the standard message.
class UserDriver : public StandardUserDriver {
public:
    using StandardUserDriver::StandardUserDriver;

    void showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) override;

    // The alert the panel shows for a content (tests look at it).
    static ui::Alert alert(const UpToDatePanel::Content& content);
};

} // namespace harbex
