/*
 * Holds the logic behind the Widgets page: reading the stored widgets, putting them in dock order,
 * moving and adding them, and the defaults of the card look. Widgets and their places are stored
 * apart, the configurations in user defaults and the order in the active profile's pinned paths,
 * so a move writes the profile and an addition writes the list. Nothing is cached between calls
 * except the fixed slider table; functions read the stores again when called. Row positions refer
 * to the list from widgetsInDockOrder, and moveWidgets turns them back into positions in the full
 * order.
 */
#include "Settings/Profiles/WidgetsPage.h"

#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockProfileStore.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Settings/Window/SettingsSections.h"
#include "UI/View.h"
#include "Widgets/Framework/WidgetCardLook.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace harbex {

// Decodes the stored data at each call, so callers get their own copy, and changing it has no
// effect until it is encoded and written back as addWidget does.
std::vector<WidgetConfiguration> WidgetsPage::storedWidgets() {
    return WidgetConfiguration::list(WidgetSettings::dockWidgets.data(*UserDefaults::standard()));
}

// The entries cover the whole dock, pinned apps as well as widgets, so an index here is not a row
// number on the page.
std::vector<std::string> WidgetsPage::dockOrder(const std::vector<WidgetConfiguration>& widgets) {
    std::vector<UUID> ids;
    for (const auto& w : widgets)
        ids.push_back(w.id);
    return DockOrder::full(DockProfileStore::shared().active().pinnedPaths, ids);
}

// The order decides both sequence and membership: a widget without an entry is left out, as are
// search widgets. With widgets W1, W2 and a search widget S, and the order app, W2, S, W1, the
// result is W2, W1.
std::vector<WidgetConfiguration> WidgetsPage::widgetsInDockOrder(const std::vector<WidgetConfiguration>& widgets,
                                                                 const std::vector<std::string>& order) {
    std::map<UUID, WidgetConfiguration> byID;
    for (const auto& w : widgets) {
        if (w.kind != DockWidgetKind::search)
            byID.emplace(w.id, w);
    }
    std::vector<WidgetConfiguration> shown;
    for (const auto& entry : order) {
        const auto id = DockEntry::widgetID(entry);
        if (!id)
            continue;
        if (const auto found = byID.find(*id); found != byID.end())
            shown.push_back(found->second);
    }
    return shown;
}

// Reorders widgets among the slots they already occupy, leaving apps and search widgets where they
// are. Take the order A, W1, B, W2, W3: the slots are 1, 3 and 4. If the moved entries come back
// as W2, W3, W1, the new order is A, W2, B, W3, W1.
void WidgetsPage::moveWidgets(const std::set<std::size_t>& offsets, std::size_t destination) {
    const auto widgets = storedWidgets();
    const auto order = dockOrder(widgets);
    std::set<UUID> shownIDs;
    for (const auto& w : widgetsInDockOrder(widgets, order))
        shownIDs.insert(w.id);
    // The two lists grow together, so entries[i] is what stood at slots[i]. The write-back below
    // relies on that pairing, and on the moved list having the same length.
    std::vector<std::size_t> slots;
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto id = DockEntry::widgetID(order[i]);
        if (id && shownIDs.contains(*id)) {
            slots.push_back(i);
            entries.push_back(order[i]);
        }
    }
    const auto movedEntries = ProfilesPage::moved(entries, offsets, destination);
    auto list = order;
    for (std::size_t i = 0; i < slots.size(); ++i)
        list[slots[i]] = movedEntries[i];
    // Checked before the lock, so dropping a widget where it was neither writes the profile nor
    // brings up the locked notice.
    if (list == order)
        return;
    if (DockNotices::isLayoutLocked()) {
        DockNotices::lockedAttempt();
        return;
    }
    auto& store = DockProfileStore::shared();
    ui::withAnimation(ui::Animation::spring(0.5, 0.85), [&] { store.setPinnedPaths(list, store.activeID.get()); });
}

// Appends a widget of the given kind with a new random id and returns it. Only the list of
// configurations is written; the profile's pinned paths are not touched here.
WidgetConfiguration WidgetsPage::addWidget(DockWidgetKind kind) {
    WidgetConfiguration configuration;
    configuration.id = UUID::random();
    configuration.kind = kind;
    configuration.size = defaultSize(kind);
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    // Marked open before the list is written, so the new row is already open to its settings once
    // the widget can be read back.
    SettingsSections::shared().set(sectionKey(configuration.id), true);
    auto list = storedWidgets();
    list.push_back(configuration);
    const std::string text = WidgetConfiguration::encodeList(list);
    // Stored as the bytes of the encoded text, because storedWidgets reads this setting back as
    // data.
    WidgetSettings::dockWidgets.set(*UserDefaults::standard(), PlistValue(PlistValue::Data(text.begin(), text.end())));
    return configuration;
}

std::vector<DockWidgetKind> WidgetsPage::offeredKinds(const std::vector<WidgetConfiguration>& widgets) {
    return DockWidgetKinds::addable(widgets);
}

std::string WidgetsPage::subtitle(const WidgetConfiguration& widget) {
    std::vector<std::string> parts;
    const auto& faces = styles(widget.kind);
    // The face is named only when the kind has at least two to tell apart. With none chosen, the
    // first one stands for it.
    if (faces.size() >= 2)
        parts.push_back(std::string(title(widget.style.value_or(faces.front()))));
    std::string size(rawValue(widget.size));
    // Capitalises the raw value for display: "small" becomes "Small", and after a face's title it
    // reads as that title, a middle dot, then "Small". The cast to unsigned char keeps toupper
    // within the range it accepts.
    size[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(size[0])));
    parts.push_back(size);
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : " \u00B7 ") + part;
    return text;
}

// The rows, addWidget and followDeepLink share this key, so a row opened from one place is found
// open by the others.
std::string WidgetsPage::sectionKey(const UUID& id) { return "widgets." + id.uuidString(); }

bool WidgetsPage::followDeepLink(const std::optional<std::string>& target,
                                 const std::vector<WidgetConfiguration>& widgets) {
    // An empty target differs from the anchor too, so it returns false and leaves the settings as
    // they were.
    if (target != std::optional<std::string>(aiAdvancedAnchor))
        return false;
    const auto ai = std::find_if(widgets.begin(), widgets.end(), [](const WidgetConfiguration& widget) {
        return widget.kind == DockWidgetKind::aiUsage;
    });
    // Opens the first AI usage widget in stored order. If there is none, the group is still marked
    // unfolded below and the result is still true.
    if (ai != widgets.end())
        SettingsSections::shared().set(sectionKey(ai->id), true);
    ShellSettings::aiAdvancedExpanded.set(*UserDefaults::standard(), true);
    return true;
}

const std::vector<WidgetCardLook::Slider>& WidgetCardLook::sliders() {
    // Title, settings key, default and upper end, as fractions: Sheen starts at 0.05, shown as
    // "5%", and reaches 0.4, shown as "40%". The defaults must equal those of
    // WidgetCardLookSettings, because reset writes these and isDefault compares with those.
    static const std::vector<Slider> list{
        {"Tint", WidgetSettings::widgetCardTint.name, 0.7, 1},
        {"Sheen", WidgetSettings::widgetCardSheen.name, 0.05, 0.4},
        {"Grain", WidgetSettings::widgetCardGrain.name, 0.05, 1},
        {"Edge", WidgetSettings::widgetCardEdge.name, 0.5, 1},
    };
    return list;
}

bool WidgetCardLook::isDefault() {
    return WidgetCardLookSettings::read(*UserDefaults::standard()) == WidgetCardLookSettings{};
}

void WidgetCardLook::reset() {
    // Style and sliders are written inside one animation, so the look goes back as a single
    // change.
    ui::withAnimation(ui::Animation::spring(0.5, 0.85), [] {
        const auto defaults = UserDefaults::standard();
        WidgetSettings::widgetCardStyle.set(*defaults, std::string("glass"));
        for (const auto& slider : sliders())
            defaults->set(slider.key, slider.defaultValue);
    });
}

std::string WidgetCardLook::valueText(double value) {
    // Infinity and NaN have no integer value, so they are caught before the conversion below.
    if (!std::isfinite(value))
        return "0%";
    return std::to_string(static_cast<long long>(std::round(value * 100))) + "%";
}

bool WidgetCardLook::rowIsDefault(double value, double defaultValue) { return std::abs(value - defaultValue) < 0.005; }

} // namespace harbex
