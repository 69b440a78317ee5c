/*
 * Builds the settings section: a button that replaces the history with an empty list, turned off
 * when there is nothing to clear, above a note on what is kept.
 */
#include "Widgets/Clipboard/Views/ClipboardOptions.h"

#include <string>

namespace harbex {

using namespace ui;

FormSection ClipboardOptions::body() const {
    // The action captures the store, not this struct, so it does not depend on how long the struct
    // lives.
    ClipboardStore& history = store;
    FormSection section{"Clipboard"};
    section.testId = "options.clipboard";
    section.rows.push_back(
        destructiveButton("Clear History", [&history] { history.clips = std::vector<ClipboardStore::Clip>(); })
            .disabled(store.clips.get().empty())
            .testId("options.clipboard.clear"));
    section.footer = "The last " + std::to_string(ClipboardStore::historyLimit) +
                     " things you copied, kept only while Harbex runs and only while the widget is in the Dock. "
                     "Passwords and codes that password managers copy are never kept.";
    return section;
}

} // namespace harbex
