/*
 * Turns the dock's entry order into a flat list of slots. A build brings the cached order up to
 * date, sorts lookups over the input, then walks the order; each entry appends its slots through
 * append(), and beginSection() puts a separator where the section number changes. In widgets-only
 * mode the widgets are laid out directly, without sections. The lookups hold views into the input,
 * so they must be rebuilt before the walk, and the input must outlive the call.
 */
#include "Dock/Layout/DockSlotBuilder.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Core/DockProfile.h"

#include <algorithm>

namespace harbex {

namespace {

// Section numbers are only tested for being different, so their size carries no order.
constexpr int appSection = 1;
constexpr int mirroredRecentsSection = 2;
constexpr int trashSection = 3;
constexpr int widgetsAfterTrashSection = 4;

constexpr std::string_view recentPrefix = "recent.";
constexpr std::string_view automaticSeparatorPrefix = "separator.before.";

// The canonical upper-case text of `id` in `buffer`, built without touching
// the heap: slot ids are made again on every rebuild.
std::string_view uuidText(const UUID& id, char (&buffer)[36]) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
        // 32 digits and 4 hyphens fill the buffer exactly, with no room for a terminating null.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            buffer[at++] = '-';
        buffer[at++] = digits[id.bytes()[i] >> 4];
        buffer[at++] = digits[id.bytes()[i] & 0x0F];
    }
    return {buffer, 36};
}

} // namespace

std::span<const DockSlot> DockSlotBuilder::build(const DockSlotInput& input, const DockMetrics& metrics,
                                                 DockPlacement placement) {
    (void)placement;
    // Only the count goes back to zero. The old slots stay in the vector as storage, so whatever
    // lies past the count is left over from an earlier build.
    count = 0;
    lastSection.reset();
    separatorLength = metrics.separatorLength();

    if (input.settings.mode == DockMode::widgetsOnly) {
        for (const auto& configuration : input.widgets)
            appendWidget(configuration, metrics);
        return {slots.data(), count};
    }

    prepareOrder(input);
    prepareLookups(input);
    prepareTrashItem(input);

    const auto firstTrash = std::find(order.begin(), order.end(), DockEntry::trash);
    // Without a Trash entry this is the order's size, so no entry counts as being after the Trash.
    const std::size_t trashPosition = static_cast<std::size_t>(firstTrash - order.begin());
    for (std::size_t j = 0; j < order.size(); ++j)
        appendEntry(order[j], j > trashPosition, input, metrics);

    // A separator of the user's stays last when the entries after it have no slots. One step back
    // is enough, since neither kind of separator is added right after another.
    if (endsWithSeparator())
        --count;
    return {slots.data(), count};
}

void DockSlotBuilder::prepareTrashItem(const DockSlotInput& input) {
    trashItem.id = "trash";
    trashItem.kind = DizeDoem::Kind::trash;
    trashItem.url = input.trashURL;
    trashItem.name = "Trash";
    trashItem.isPinned = true;
    trashItem.runningApp.reset();
}

// The slots of one entry of the order, if it has any.
void DockSlotBuilder::appendEntry(const std::string& entry, bool afterTrash, const DockSlotInput& input,
                                  const DockMetrics& metrics) {
    const double x = metrics.iconSize;
    const bool mirroring = input.settings.mirrorMacDock;
    if (entry == DockEntry::profile)
        return;
    if (entry == DockEntry::launcher) {
        if (mirroring || !input.settings.showLauncher)
            return;
        // The section comes before the slot: its separator must precede the slot in the list, and
        // append() may move the slots, which would leave an earlier reference dangling.
        beginSection(appSection, {}, "launcher");
        DockSlot& slot = append();
        slot.id = "launcher";
        slot.content.setKind(DockSlotContent::Kind::launcher);
        slot.baseLength = x;
        return;
    }
    if (entry == DockEntry::recents)
        return appendRecents(input, x);
    if (entry.starts_with(DockEntry::widgetPrefix)) {
        if (!mirroring)
            appendWidgetEntry(entry, afterTrash, metrics);
        return;
    }
    if (entry == DockEntry::trash) {
        beginSection(trashSection, {}, "trash");
        DockSlot& slot = append();
        slot.id = "trash";
        slot.content.setItem(DockSlotContent::Kind::trash, trashItem);
        slot.baseLength = x;
        return;
    }
    if (entry.starts_with(DockEntry::separatorPrefix)) {
        // Never first, never twice in a row.
        if (count == 0 || endsWithSeparator())
            return;
        return appendSeparator(entry);
    }
    const DizeDoem* item = pinnedItem(entry);
    if (!item)
        return;
    const std::string_view id = slotID(*item, input);
    beginSection(appSection, {}, id);
    DockSlot& slot = append();
    slot.id.assign(id);
    slot.content.setItem(DockSlotContent::Kind::app, *item);
    slot.baseLength = x;
}

// The apps that are not pinned, in their own section when mirroring.
void DockSlotBuilder::appendRecents(const DockSlotInput& input, double length) {
    const bool mirroring = input.settings.mirrorMacDock;
    bool opened = false;
    for (const auto& item : input.items) {
        if (item.isPinned)
            continue;
        // A running copy of a pinned app must not share the pinned tile's id.
        const std::string_view prefix = pinnedItem(item.id) ? recentPrefix : std::string_view{};
        // Opened at the first unpinned item rather than before the loop, so that a dock without
        // any gets no separator. If the first one, with id "a", is also pinned, its slot is
        // "recent.a" and a separator before it "separator.before.recent.a".
        if (!opened) {
            beginSection(mirroring ? mirroredRecentsSection : appSection, prefix, item.id);
            opened = true;
        }
        DockSlot& slot = append();
        slot.id.assign(prefix);
        slot.id.append(item.id);
        slot.content.setItem(DockSlotContent::Kind::app, item);
        slot.baseLength = length;
    }
}

// Before the Trash a widget takes over the current section, so an app, a widget and the Trash get
// one separator, in front of the Trash. After the Trash the first widget changes the section from
// 3 to 4 and gets a separator; a widget right behind it does not. An entry whose widget is not in
// the input is skipped.
void DockSlotBuilder::appendWidgetEntry(const std::string& entry, bool afterTrash, const DockMetrics& metrics) {
    const auto id = DockEntry::widgetID(entry);
    const WidgetConfiguration* configuration = id ? widget(*id) : nullptr;
    if (!configuration)
        return;
    // Widgets among the apps join the section before them; after the
    // Trash they form their own.
    const int section = afterTrash ? widgetsAfterTrashSection : lastSection.value_or(appSection);
    char text[36];
    beginSection(section, {}, uuidText(configuration->id, text));
    appendWidget(*configuration, metrics);
}

DockSlot& DockSlotBuilder::appendWidget(const WidgetConfiguration& configuration, const DockMetrics& metrics) {
    char text[36];
    DockSlot& slot = append();
    slot.id.assign(uuidText(configuration.id, text));
    slot.content.setWidget(configuration);
    const auto shrunk = metrics.widgetSizes.find(configuration.id);
    const WidgetSize size = shrunk != metrics.widgetSizes.end() ? shrunk->second : configuration.fittedSize();
    slot.baseLength = metrics.widgetLength(size);
    return slot;
}

void DockSlotBuilder::prepareOrder(const DockSlotInput& input) {
    const bool mirroring = input.settings.mirrorMacDock;
    // This form of std::equal compares the lengths too, so an added or removed entry counts as a
    // change, and so does a new sequence.
    const bool samePinned =
        std::equal(input.pinnedOrder.begin(), input.pinnedOrder.end(), orderPinned.begin(), orderPinned.end());
    const bool sameWidgets =
        std::equal(input.widgets.begin(), input.widgets.end(), orderWidgets.begin(), orderWidgets.end(),
                   [](const WidgetConfiguration& w, const UUID& id) { return w.id == id; });
    // orderValid matters for the first build: with no pinned entries, no widgets and mirroring
    // off, the inputs equal the empty members and the order would not be expanded.
    if (orderValid && samePinned && sameWidgets && orderMirrored == mirroring)
        return;

    orderPinned.assign(input.pinnedOrder.begin(), input.pinnedOrder.end());
    orderWidgets.clear();
    for (const auto& configuration : input.widgets)
        orderWidgets.push_back(configuration.id);
    orderMirrored = mirroring;
    orderValid = true;

    std::vector<std::string> full = DockOrder::full(orderPinned, orderWidgets);
    if (!mirroring) {
        order = std::move(full);
        return;
    }
    // The mirrored dock shows what the macOS Dock shows: the Finder, the apps
    // and the user's separators, the recent apps and the Trash.
    const std::string finder = DockProfile::finderPath();
    // The Finder goes in front and is skipped in the loop, so it comes once, wherever the full
    // order has it. Recents and Trash are added at the end whether or not the full order has them.
    order.clear();
    order.push_back(finder);
    for (const auto& entry : full) {
        if ((entry.starts_with("/") && entry != finder) || entry.starts_with(DockEntry::separatorPrefix))
            order.push_back(entry);
    }
    order.emplace_back(DockEntry::recents);
    order.emplace_back(DockEntry::trash);
}

void DockSlotBuilder::prepareLookups(const DockSlotInput& input) {
    pinnedByID.clear();
    itemIDs.clear();
    for (std::uint32_t i = 0; i < input.items.size(); ++i) {
        const DizeDoem& item = input.items[i];
        itemIDs.push_back(item.id);
        if (item.isPinned)
            pinnedByID.emplace_back(item.id, i);
    }
    // Sorted with the index as well, so that of two pinned items with one id
    // the first comes first and wins. (A stable sort would take a buffer from
    // the heap on every rebuild.)
    std::sort(pinnedByID.begin(), pinnedByID.end());
    std::sort(itemIDs.begin(), itemIDs.end());

    widgetsByID.clear();
    for (std::uint32_t i = 0; i < input.widgets.size(); ++i)
        widgetsByID.emplace_back(input.widgets[i].id, i);
    std::sort(widgetsByID.begin(), widgetsByID.end());
    // Items and widgets are pointed to through the input again when found.
    items_ = input.items;
    widgets_ = input.widgets;
}

// Finds the first pair whose id is not less than `id`: with pairs (a, 2) and (a, 5) it lands on
// item 2. Null when no pinned item has the id, even if an unpinned one does.
const DizeDoem* DockSlotBuilder::pinnedItem(std::string_view id) const {
    auto found = std::lower_bound(pinnedByID.begin(), pinnedByID.end(), id,
                                  [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (found == pinnedByID.end() || found->first != id)
        return nullptr;
    return &items_[found->second];
}

bool DockSlotBuilder::isItemID(std::string_view id) const {
    return std::binary_search(itemIDs.begin(), itemIDs.end(), id);
}

const WidgetConfiguration* DockSlotBuilder::widget(const UUID& id) const {
    auto found = std::lower_bound(widgetsByID.begin(), widgetsByID.end(), id,
                                  [](const auto& entry, const UUID& key) { return entry.first < key; });
    if (found == widgetsByID.end() || found->first != id)
        return nullptr;
    return &widgets_[found->second];
}

// A folder with the anchor "/A" gets the id "/A", unless some item, pinned or not, already has
// that id; two slots would then share it, so the folder keeps its own. The view points into the
// item or the anchors and has to be copied into the slot.
std::string_view DockSlotBuilder::slotID(const DizeDoem& item, const DockSlotInput& input) const {
    if (item.kind != DizeDoem::Kind::folder)
        return item.id;
    // A folder made on an app tile keeps that tile's identity while the app is
    // not in the dock, so the view morphs the tile into the folder.
    for (const auto& folder : input.folderAnchors) {
        if (folder.token != item.id)
            continue;
        if (!folder.anchor.empty() && !isItemID(folder.anchor))
            return folder.anchor;
        return item.id;
    }
    return item.id;
}

// Reuses a slot of an earlier build when there is one. Its id, content and length are still the
// old ones, so the caller must set all three. The reference holds until the next append, which may
// grow the vector.
DockSlot& DockSlotBuilder::append() {
    if (count == slots.size())
        slots.emplace_back();
    DockSlot& slot = slots[count++];
    slot.magnifies = true;
    return slot;
}

void DockSlotBuilder::beginSection(int number, std::string_view prefix, std::string_view id) {
    // A separator the user placed at the boundary stands in for the automatic one. Otherwise going
    // from an app (1) to the Trash (3) adds "separator.before.trash"; named after the slot that
    // follows, it keeps its id while that slot does.
    if (lastSection && *lastSection != number && count > 0 && !endsWithSeparator()) {
        DockSlot& separator = append();
        separator.id.assign(automaticSeparatorPrefix);
        separator.id.append(prefix);
        separator.id.append(id);
        separator.content.setKind(DockSlotContent::Kind::separator);
        separator.baseLength = separatorLength;
    }
    lastSection = number;
}

void DockSlotBuilder::appendSeparator(std::string_view id) {
    DockSlot& slot = append();
    slot.id.assign(id);
    slot.content.setKind(DockSlotContent::Kind::separator);
    slot.baseLength = separatorLength;
}

bool DockSlotBuilder::endsWithSeparator() const {
    return count > 0 && slots[count - 1].content.kind() == DockSlotContent::Kind::separator;
}

} // namespace harbex
