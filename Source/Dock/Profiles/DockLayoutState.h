#pragma once

#include "Dock/Core/DockFolder.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UUID.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A snapshot of the dock's layout: every profile's full entry list, the widget
// list, the ten placement and visibility settings, and the folders. The
// comparisons and labels here are pure; the layout history records and
// restores these snapshots.
struct DockLayoutState {
    std::map<UUID, std::vector<std::string>> pinned;
    std::vector<WidgetConfiguration> widgets;
    std::map<std::string, PlistValue> settings;
    std::map<UUID, DockFolder> folders;

    // A widget's layout: settings, style, order and dates do not count.
    struct WidgetShape {
        UUID id;
        DockWidgetKind kind = DockWidgetKind::clock;
        WidgetSize size = WidgetSize::medium;
        bool isEnabled = true;
        bool operator==(const WidgetShape&) const = default;
    };

    // The ten settings, and their keys in the same order.
    static const SettingKeys& settingDeclarations();
    static const std::vector<std::string>& settingsKeys();
    // The settings keys whose change alone is a move of the dock.
    static bool isPositionKey(const std::string& key);

    // Profiles whose lists differ between the two snapshots, by uuidString;
    // profiles present in only one of them do not count.
    std::vector<UUID> changedProfiles(const DockLayoutState& other) const;
    std::vector<WidgetShape> widgetShapes() const;
    bool foldersDiffer(const DockLayoutState& other) const;
    // Whether nothing of the layout differs.
    bool sameLayout(const DockLayoutState& other) const;

    // The one element that moved between two lists, preferring `preferred`.
    template <class T>
    static std::optional<T> moved(const std::vector<T>& a, const std::vector<T>& b, const std::optional<T>& preferred) {
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        if (i >= a.size() || i >= b.size())
            return std::nullopt;
        std::vector<T> candidates;
        if (preferred)
            candidates.push_back(*preferred);
        candidates.push_back(a[i]);
        candidates.push_back(b[i]);
        for (const T& candidate : candidates) {
            auto without = [&](const std::vector<T>& list) {
                std::vector<T> rest;
                for (const T& element : list)
                    if (!(element == candidate))
                        rest.push_back(element);
                return rest;
            };
            if (without(a) == without(b))
                return candidate;
        }
        return std::nullopt;
    }

    // The short label of the change from `a` to `b`, such as "Move Dock".
    static std::string describe(const DockLayoutState& a, const DockLayoutState& b,
                                const std::optional<std::string>& dragged);
    static std::string describeList(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                    const std::optional<std::string>& dragged,
                                    const std::vector<WidgetConfiguration>& widgets);
    static std::string describeSettings(const std::map<std::string, PlistValue>& a,
                                        const std::map<std::string, PlistValue>& b);
    static std::string describeWidgets(const std::vector<WidgetShape>& a, const std::vector<WidgetShape>& b,
                                       const std::optional<UUID>& dragged);
    static std::string describeFolders(const DockLayoutState& a, const DockLayoutState& b,
                                       const std::vector<UUID>& profiles);
    // The display name of one dock entry; widgets are looked up in `widgets`.
    static std::string name(const std::string& entry, const std::vector<WidgetConfiguration>& widgets);
};

} // namespace harbex
