/*
 * Offers the applications registered for PNG pictures as share targets and opens the shared file
 * with the chosen one, whose id is the path of its desktop entry.
 */
#include "Widgets/Share/DesktopSharingPicker.h"

#include "Platform/DesktopApps.h"
#include "Platform/DesktopFiles.h"
#include "Platform/Workspace.h"

namespace harbex {

DesktopSharingPicker::DesktopSharingPicker(Workspace& workspace) : workspace(workspace) {}

std::vector<SharingPicker::Target> DesktopSharingPicker::targets() const {
    std::vector<Target> result;
    const auto catalogue = DesktopApps::shared();
    if (!catalogue)
        return result;
    for (const DesktopApp* app : DesktopFiles::appsForType(*catalogue, "image/png"))
        if (app->listed)
            result.push_back({app->entry.path, app->entry.name});
    return result;
}

void DesktopSharingPicker::share(const std::string& file, const Target& target, Done done) {
    // The callback owns a copy of `done` and does not capture `this`, so a late answer needs
    // neither this call nor the picker.
    workspace.open({file}, target.id, {}, [done](RunningApplicationRef, std::optional<Error> error) {
        if (!done)
            return;
        if (error)
            done(error->message);
        else
            done(std::nullopt);
    });
}

} // namespace harbex
