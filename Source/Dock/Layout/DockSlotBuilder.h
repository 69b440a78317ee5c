#pragma once

#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Layout/DockSlotInput.h"
#include "Look/DockPlacement.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbex {

// Builds the dock's slot list. The bar (DockBar) rebuilds it whenever the model
// or the settings publish, which can be many times a second while a drag or a
// launch animates, so a builder keeps its slots, lookups and expanded entry
// order and rebuilds in place: once warm, a rebuild from the same model
// allocates nothing. Main thread only, like its callers.
class DockSlotBuilder {
public:
    // The slots stay valid until the next build. The placement does not change
    // the result; it is taken so that every caller asks with the same inputs.
    std::span<const DockSlot> build(const DockSlotInput& input, const DockMetrics& metrics, DockPlacement placement);

private:
    void prepareOrder(const DockSlotInput& input);
    void prepareLookups(const DockSlotInput& input);
    void prepareTrashItem(const DockSlotInput& input);
    // `afterTrash`: the entry comes after the order's first Trash.
    void appendEntry(const std::string& entry, bool afterTrash, const DockSlotInput& input, const DockMetrics& metrics);
    void appendRecents(const DockSlotInput& input, double length);
    void appendWidgetEntry(const std::string& entry, bool afterTrash, const DockMetrics& metrics);
    DockSlot& appendWidget(const WidgetConfiguration& configuration, const DockMetrics& metrics);

    const DizeDoem* pinnedItem(std::string_view id) const;
    bool isItemID(std::string_view id) const;
    const WidgetConfiguration* widget(const UUID& id) const;
    std::string_view slotID(const DizeDoem& item, const DockSlotInput& input) const;

    DockSlot& append();
    // Opens a section of `number` whose first slot will have the id prefix + id,
    // adding the automatic separator where the section changes.
    void beginSection(int number, std::string_view prefix, std::string_view id);
    void appendSeparator(std::string_view id);
    bool endsWithSeparator() const;

    std::vector<DockSlot> slots;
    std::size_t count = 0;
    std::optional<int> lastSection;
    double separatorLength = 0;

    // The entry order the slots follow, kept while its inputs stay the same.
    std::vector<std::string> order;
    std::vector<std::string> orderPinned;
    std::vector<UUID> orderWidgets;
    bool orderMirrored = false;
    bool orderValid = false;

    // Sorted lookups into the input, rebuilt on every call (capacity kept).
    std::vector<std::pair<std::string_view, std::uint32_t>> pinnedByID;
    std::vector<std::string_view> itemIDs;
    std::vector<std::pair<UUID, std::uint32_t>> widgetsByID;

    std::span<const DizeDoem> items_;
    std::span<const WidgetConfiguration> widgets_;

    DizeDoem trashItem;
};

} // namespace harbex
