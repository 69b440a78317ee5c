#include "Widgets/MenuBar/MenuBarItemKind.h"

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/UnicodeText.h"

#include <algorithm>
#include <array>

namespace harbex {
namespace {

struct KindFacts {
    std::string_view shortName;
    bool showsName;
    bool showsSymbol;
    std::vector<MenuBarItemKind::Detail> details;
};

const KindFacts& facts(DockWidgetKind kind) {
    using D = MenuBarItemKind::Detail;
    static const std::vector<D> none;
    static const std::vector<D> cpuAndRam{{"both", "CPU & RAM"}, {"cpu", "CPU"}, {"memory", "RAM"}};
    // In the order of the widget kinds, a row for each.
    static const auto table = std::to_array<KindFacts>({
        {"Time", false, true, {{"time", "Time"}, {"timeDate", "Time & Date"}, {"seconds", "Time with Seconds"}}},
        {"Date", false, true, {{"dayDate", "Day & Date"}, {"date", "Date"}, {"full", "Full Date"}}},
        {"Weather", false, true, none},
        {"5h", true, false, {{"used", "Used"}, {"left", "Left"}}},
        {"System", false, false, cpuAndRam},
        {"CPU", true, false, none},
        {"CPU", false, false, none},
        {"RAM", true, false, none},
        {"Net", false, false, {{"both", "Download & Upload"}, {"down", "Download"}, {"up", "Upload"}}},
        {"Disk", true, false, none},
        {"Activity", false, false, cpuAndRam},
        {"Battery", false, true, none},
        {"Playing", false, true, {{"title", "Title"}, {"titleArtist", "Title & Artist"}}},
        {"Note", false, true, {{"firstLine", "First Line"}, {"icon", "Symbol Only"}}},
        {"Clips", false, true, none},
        {"Search", false, true, none},
        {"Markets", false, false, {{"price", "First Price"}, {"priceChange", "Price & Change"}}},
        {"Toggles", false, true, none},
        {"Shelf", false, true, none},
        {"To Do", false, true, none},
        {"Shots", false, true, none},
    });
    static_assert(std::tuple_size_v<decltype(table)> == DockWidgetKinds::count, "a row for each widget kind, no more");
    return table[static_cast<std::size_t>(kind)];
}

// A stable id from "menubar-<raw value>": the bytes folded into 16 with ×31, so the
// same kind gives the same UUID on every run and installation.
UUID idFor(DockWidgetKind kind) {
    std::string text = "menubar-" + std::string(rawValue(kind));
    if (text.size() < 16)
        text.resize(16, '\0');
    UUID::Bytes out{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto& slot = out[i % 16];
        slot = static_cast<std::uint8_t>(slot * 31u + static_cast<std::uint8_t>(text[i]));
    }
    return UUID(out);
}

} // namespace

std::optional<MenuBarItemKind> MenuBarItemKind::fromRawValue(std::string_view raw) {
    if (auto kind = dockWidgetKindNamed(raw))
        return MenuBarItemKind{*kind};
    return std::nullopt;
}

const std::vector<MenuBarItemKind>& MenuBarItemKind::allCases() {
    static const std::vector<MenuBarItemKind> all = [] {
        std::vector<MenuBarItemKind> kinds;
        for (auto kind : DockWidgetKinds::allCases)
            kinds.push_back({kind});
        return kinds;
    }();
    return all;
}

const std::vector<MenuBarItemKind>& MenuBarItemKind::alphabetical() {
    static const std::vector<MenuBarItemKind> sorted = [] {
        auto kinds = allCases();
        std::stable_sort(kinds.begin(), kinds.end(), [](const MenuBarItemKind& a, const MenuBarItemKind& b) {
            return UnicodeText::compareInFinderOrder(title(a.widgetKind), title(b.widgetKind)) < 0;
        });
        return kinds;
    }();
    return sorted;
}

std::string_view MenuBarItemKind::shortName() const { return facts(widgetKind).shortName; }
bool MenuBarItemKind::showsNameByDefault() const { return facts(widgetKind).showsName; }
bool MenuBarItemKind::showsSymbolByDefault() const { return facts(widgetKind).showsSymbol; }
const std::vector<MenuBarItemKind::Detail>& MenuBarItemKind::details() const { return facts(widgetKind).details; }

WidgetConfiguration MenuBarItemKind::popupWidget() const {
    WidgetConfiguration configuration;
    configuration.id = idFor(widgetKind);
    configuration.kind = widgetKind;
    configuration.size = defaultSize(widgetKind);
    configuration.order = 0;
    configuration.isEnabled = true;
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    return configuration;
}

std::optional<MenuBarItemKind> MenuBarItemKind::fromPopupWidgetID(const UUID& id) {
    for (const auto& kind : allCases())
        if (idFor(kind.widgetKind) == id)
            return kind;
    return std::nullopt;
}

} // namespace harbex
