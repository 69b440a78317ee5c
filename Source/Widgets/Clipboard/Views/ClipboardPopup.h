#pragma once

#include "UI/View.h"
#include "Widgets/Clipboard/ClipboardStore.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One clip of the popup's list: a click copies it again; while the pointer is
// over it a button removes it.
struct ClipRow {
    const ClipboardStore::Clip& clip;
    bool copied = false;
    bool hovering = false;
    Date now;
    std::function<void()> copy;
    std::function<void()> remove;
    std::function<void(bool)> hover;
    ui::View body() const;
};

// The clipboard widget's popup: the whole history, searchable once it is long,
// with removal of single clips and of all of them.
struct ClipboardPopup {
    // At this many clips the search field shows.
    static constexpr std::size_t searchFieldThreshold = 7;

    const std::vector<ClipboardStore::Clip>& clips;
    std::optional<UUID> justCopied;
    std::string query;
    Date now;
    std::function<void(const std::string&)> setQuery;
    std::function<void(const ClipboardStore::Clip&)> copy;
    std::function<void(const ClipboardStore::Clip&)> remove;
    std::function<void()> clearAll;
    std::optional<UUID> hovered;
    std::function<void(std::optional<UUID>)> setHovered;

    // The clips the list shows for `query`, in history order: every word (split at
    // spaces, lower-cased) must occur in the clip's text, title and source.
    static std::vector<const ClipboardStore::Clip*> shown(const std::vector<ClipboardStore::Clip>& clips,
                                                          const std::string& query);
    static std::string countLabel(std::size_t count);
    ui::View body() const;
};

} // namespace harbex
