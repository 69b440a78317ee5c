/*
 * Builds the callbacks through which the dock model gets an answer from the user. Both lambdas
 * look up ui::Services::shared() when they are called, not when standard() runs, so the services
 * in place at that moment do the asking. showSettings is left empty for the caller to fill.
 */
#include "Dock/Model/DockModelServices.h"

#include "UI/Services.h"

namespace harbex {

DockModelServices DockModelServices::standard() {
    DockModelServices services;
    services.confirmEmptyTrash = [] {
        ui::Alert alert;
        alert.messageText = "Are you sure you want to permanently erase the items in the Trash?";
        alert.informativeText = "You can’t undo this action.";
        alert.style = ui::AlertStyle::critical;
        alert.buttons = {"Empty Trash", "Cancel"};
        // Index 0 is "Empty Trash", the first entry of the button list above; any other index
        // means no.
        return ui::Services::shared().alerts().runModal(alert).button == 0;
    };
    services.chooseFolder = [](const FolderChoice& choice) -> std::optional<std::string> {
        ui::OpenPanelOptions options;
        options.title = choice.title;
        options.prompt = choice.prompt;
        options.directory = choice.directory;
        options.canChooseFiles = false;
        options.canChooseDirectories = true;
        options.allowsMultipleSelection = false;
        auto chosen = ui::Services::shared().filePanels().runOpenPanel(options);
        if (chosen.empty())
            return std::nullopt;
        return chosen.front();
    };
    return services;
}

} // namespace harbex
