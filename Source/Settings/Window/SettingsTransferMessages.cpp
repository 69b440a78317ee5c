/*
 * Builds the titles and texts of the alerts shown after an import, an undo or a failed file
 * operation. The import alert sorts the chosen categories into those brought back and those
 * skipped, adds a sentence for each kind of failure, and picks its title from what is left.
 * Nothing here keeps state: each function works from its arguments alone.
 */
#include "Settings/Window/SettingsTransferMessages.h"

#include <algorithm>

namespace harbex::SettingsTransferMessages {

TransferMessage imported(const std::set<SettingsCategory>& chosen, const AIUsageImportReport& report,
                         const std::vector<SettingsCategory>& skipped,
                         const std::vector<std::string>& removedProfiles) {
    const auto wasSkipped = [&](SettingsCategory category) {
        return std::find(skipped.begin(), skipped.end(), category) != skipped.end();
    };
    std::string names;
    std::string unreadable;
    // Walks the full category list rather than the chosen set, so both lists of names follow the
    // order of allCases.
    for (const SettingsCategory category : SettingsCategories::allCases) {
        if (!chosen.contains(category))
            continue;
        if (wasSkipped(category)) {
            unreadable += (unreadable.empty() ? "" : ", ") + std::string(title(category));
            continue;
        }
        // The history is the one category that is nothing but the AI-usage part.
        if (category == SettingsCategory::aiUsageHistory && report.historyFailure)
            continue;
        // A prices failure doesn't hold back a name here; it gets its own sentence below.
        names += (names.empty() ? "" : ", ") + std::string(title(category));
    }
    // Reasons may or may not end in a full stop; one is added where it is missing, and an empty
    // reason stays empty.
    const auto sentence = [](std::string text) {
        if (!text.empty() && text.back() != '.')
            text += '.';
        return text;
    };
    // Each sentence added here starts with a space, so the whole can be appended to the success
    // text as it is.
    std::string failures;
    if (!unreadable.empty())
        failures += " Left as they were, because the file holds values of the wrong kind for them: " + unreadable + ".";
    if (report.pricesFailure)
        failures += " The AI usage prices weren't brought back: " + sentence(*report.pricesFailure);
    if (report.historyFailure)
        failures += " The AI usage history wasn't brought back: " + sentence(*report.historyFailure);
    // With no success text in front, the first space is cut off. The empty check matters, since
    // substr(1) on an empty string throws.
    if (names.empty())
        return {"Couldn't Import the Settings", failures.empty() ? std::string() : failures.substr(1)};
    std::string text = "Brought back: " + names + ".";
    if (!removedProfiles.empty())
        text += " Removed the profiles the file doesn't have: " + nameList(removedProfiles) + ".";
    text += failures;
    // One failure sentence is enough to turn the title into the partial one.
    return {failures.empty() ? "Settings Imported" : "Settings Partly Imported", text};
}

TransferMessage undone(bool usageKept) {
    std::string text = "The settings and profiles are as they were before the import.";
    if (usageKept)
        text += " The AI usage prices and history it brought back stay.";
    return {"Import Undone", text};
}

std::string nameList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The joiner goes before each name but the first. With three names, i = 1 gets a comma and
        // i = 2, the last, gets " and ". No names give an empty string.
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += "\u201C" + names[i] + "\u201D";
    }
    return text;
}

TransferMessage couldNotOpen(const std::string& description) { return {"Couldn't Open the File", description}; }
TransferMessage couldNotSave(const std::string& description) { return {"Couldn't Save the File", description}; }

} // namespace harbex::SettingsTransferMessages
