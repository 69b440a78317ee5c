/*
 * Drives exporting and importing settings through three published values: the sheet, the checked
 * categories and the alert. An export runs beginExport, finish and then save, which gets its path
 * and categories from the caller. An import runs chooseFile and then finish, which applies the
 * file and keeps an undo point for undoImport. What offered() returns depends on the sheet, so
 * both opening steps set the sheet before they fill in the checks.
 */
#include "Settings/Window/SettingsTransferFlow.h"

#include "Foundation/Calendar.h"
#include "Foundation/DatePatterns.h"
#include "Foundation/FileSystem.h"

namespace harbex {

std::vector<SettingsCategory> SettingsTransferFlow::offered() const {
    // With no sheet the answer is the same as for an export, so callers need not check for one
    // first.
    if (!sheet.get() || !sheet.get()->importing)
        return {SettingsCategories::allCases.begin(), SettingsCategories::allCases.end()};
    return sheet.get()->file.available();
}

void SettingsTransferFlow::toggle(SettingsCategory category) {
    chosen.modify([&](std::set<SettingsCategory>& set) {
        // erase returns how many elements it took out, so 0 means the category was unchecked and
        // has to go in.
        if (!set.erase(category))
            set.insert(category);
    });
}

void SettingsTransferFlow::selectAllOrNone() {
    // allChosen compares counts, which is enough while the checks hold nothing outside offered();
    // both opening steps fill them from that list.
    if (allChosen()) {
        chosen = std::set<SettingsCategory>{};
    } else {
        const auto all = offered();
        chosen = std::set<SettingsCategory>(all.begin(), all.end());
    }
}

std::vector<std::string> SettingsTransferFlow::subtitleLines() const {
    if (!sheet.get() || !sheet.get()->importing)
        return {"Choose what to save to the file."};
    const Sheet& current = *sheet.get();
    std::vector<std::string> lines{"Choose what to bring back from \u201C" + current.fileName + "\u201D."};
    std::string origin;
    if (current.file.exportedAt)
        origin = "Exported " + exportDateText(*current.file.exportedAt);
    if (!current.file.appVersion.empty())
        origin += (origin.empty() ? "" : " ") + std::string("from Harbex ") + current.file.appVersion;
    // A file with neither a date nor a version adds no origin line.
    if (!origin.empty())
        lines.push_back(origin + ".");
    // Worked out from the present checks, so this line can come and go as categories are toggled.
    if (const auto removed = SettingsTransfer::removedProfiles(current.file, chosen.get()); !removed.empty())
        lines.push_back("Profiles the file doesn't have are removed: " + SettingsTransferMessages::nameList(removed) +
                        ".");
    lines.push_back("Everything you leave unchecked stays as it is.");
    return lines;
}

void SettingsTransferFlow::beginExport() {
    // Goes first: a leftover import sheet would make offered() list that file's categories.
    sheet = Sheet{};
    const auto all = offered();
    std::set<SettingsCategory> first(all.begin(), all.end());
    first.erase(SettingsCategory::aiUsageHistory); // can be large: never checked at first
    chosen = first;
}

void SettingsTransferFlow::chooseFile(const std::string& path) {
    // Both failures return before the sheet or the checks are touched, so these stay as they were.
    const auto bytes = FileSystem::readFile(path);
    if (!bytes) {
        message = SettingsTransferMessages::couldNotOpen(bytes.error().message);
        return;
    }
    auto file = SettingsTransfer::read(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    if (!file) {
        message = SettingsTransferMessages::couldNotOpen(file.error().message);
        return;
    }
    sheet = Sheet{true, std::move(*file), FileSystem::lastPathComponent(path)};
    const auto all = offered();
    std::set<SettingsCategory> first(all.begin(), all.end());
    first.erase(SettingsCategory::aiUsageHistory);
    chosen = first;
}

void SettingsTransferFlow::finish() {
    // A copy, because closing the sheet below clears the original while the import still needs its
    // file.
    const auto current = sheet.get();
    const auto categories = chosen.get();
    sheet = std::nullopt;
    if (!current || !current->importing)
        return;
    // This and the undo point come before apply, which changes the settings they are taken from.
    const auto removed = SettingsTransfer::removedProfiles(current->file, categories);
    auto undo = SettingsTransfer::undoPoint(categories);
    const auto skipped = SettingsTransfer::apply(current->file, categories);
    // With three categories chosen and one skipped, two go on to the AI-usage step. If none is
    // left, no undo is offered.
    auto applied = categories;
    for (const SettingsCategory category : skipped)
        applied.erase(category);
    const AIUsageImportReport report = SettingsTransfer::applyAIUsage(current->file, applied, context);
    auto text = SettingsTransferMessages::imported(categories, report, skipped, removed);
    // The earlier undo point goes even when this import applied nothing, so an undo can't reach
    // back past the latest import.
    lastImport.reset();
    if (!applied.empty()) {
        lastImport = std::move(undo);
        lastImportBroughtUsage =
            (report.pricesChosen && !report.pricesFailure) || (report.historyChosen && !report.historyFailure);
        text.offersUndo = true;
    }
    message = text;
}

void SettingsTransferFlow::undoImport() {
    if (!lastImport)
        return;
    SettingsTransfer::restore(*lastImport);
    // One use per import: a second call finds no undo point and returns.
    lastImport.reset();
    message = SettingsTransferMessages::undone(lastImportBroughtUsage);
}

void SettingsTransferFlow::save(const std::string& path, const std::set<SettingsCategory>& categories) {
    auto exported = SettingsTransfer::exportSettings(categories, context);
    if (!exported) {
        message = SettingsTransferMessages::couldNotSave(exported.error().message);
        return;
    }
    if (auto written = FileSystem::writeAtomically(path, std::string(exported->begin(), exported->end()), 0644);
        !written)
        message = SettingsTransferMessages::couldNotSave(written.error().message);
}

std::string SettingsTransferFlow::exportDateText(Date date, const std::string& locale) {
    // The abbreviated date with the short time, in the locale's own order and words.
    const std::string where = locale.empty() ? currentLocaleIdentifier() : locale;
    // The skeleton names the fields, with j for the hour in the locale's own 12- or 24-hour clock.
    // The same locale goes to both calls so that field order and month names agree.
    return Calendar::current().format(date, localizedDatePattern("yMMMdjmm", where), where);
}

} // namespace harbex
