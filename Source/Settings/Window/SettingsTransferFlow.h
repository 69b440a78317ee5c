#pragma once

#include "Foundation/Published.h"
#include "Settings/Window/SettingsTransfer.h"
#include "Settings/Window/SettingsTransferMessages.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The export and import section's state and steps, apart from its panels:
// the sheet being shown, the categories checked in it and the alert.
class SettingsTransferFlow {
public:
    struct Sheet {
        bool importing = false;
        SettingsFile file;    // importing only
        std::string fileName; // importing only
        std::string identity() const { return importing ? "import:" + fileName : "export"; }
    };

    explicit SettingsTransferFlow(SettingsTransfer::Context context) : context(std::move(context)) {}

    Published<std::optional<Sheet>> sheet;
    Published<std::set<SettingsCategory>> chosen;
    Published<std::optional<TransferMessage>> message;

    // The sheet's offered categories: all in export mode, the file's in import mode.
    std::vector<SettingsCategory> offered() const;
    bool allChosen() const { return chosen.get().size() == offered().size(); }
    void toggle(SettingsCategory category);
    void selectAllOrNone();
    // The lines under the sheet's title.
    std::vector<std::string> subtitleLines() const;

    void beginExport();
    // The file the open panel gave: a bad file only raises the alert.
    void chooseFile(const std::string& path);
    void cancel() { sheet = std::nullopt; }
    // The sheet's action. Import: applies, then runs the AI-usage part to its
    // end before the alert is set. Export: closes the sheet; the caller then
    // runs the save panel and calls save().
    void finish();
    // Puts back what the last import changed (the alert's "Undo Import").
    void undoImport();
    bool canUndoImport() const { return lastImport.has_value(); }
    // Writes the export atomically; an alert when it fails, nothing when it works.
    void save(const std::string& path, const std::set<SettingsCategory>& categories);

    // How the import sheet dates the file ("Dec 17, 2026 at 3:04 PM").
    // `locale` is an ICU locale name; empty is the user's.
    static std::string exportDateText(Date date, const std::string& locale = {});

private:
    SettingsTransfer::Context context;
    std::optional<SettingsTransfer::ImportUndo> lastImport;
    bool lastImportBroughtUsage = false;
};

} // namespace harbex
