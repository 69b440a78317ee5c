#include "UI/Symbols.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

namespace harbex::ui::symbols {

namespace {

// Sorted by name; codepoints of MaterialIcons-Regular.
constexpr std::array<std::pair<std::string_view, char32_t>, 120> table{{
    {"app.badge", 0xE5C3},
    {"apps.iphone", 0xE5C3},
    {"archivebox", 0xE149},
    {"arrow.clockwise", 0xE5D5},
    {"arrow.counterclockwise", 0xE166},
    {"arrow.down", 0xE5DB},
    {"arrow.down.circle", 0xF181},
    {"arrow.left", 0xE5C4},
    {"arrow.right", 0xE5C8},
    {"arrow.triangle.2.circlepath", 0xE627},
    {"arrow.up", 0xE5D8},
    {"arrow.up.circle", 0xF182},
    {"arrow.up.right.square", 0xE89E},
    {"asterisk", 0xE1EB},
    {"battery.0", 0xE1A3},
    {"battery.100", 0xE1A4},
    {"battery.100.bolt", 0xE1A3},
    {"battery.25", 0xEBE3},
    {"battery.50", 0xEBE2},
    {"battery.75", 0xEBD2},
    {"bell", 0xE7F4},
    {"bell.fill", 0xE7F4},
    {"bolt", 0xEA0B},
    {"bolt.fill", 0xEA0B},
    {"book", 0xE865},
    {"bookmark", 0xE866},
    {"briefcase", 0xE8F9},
    {"briefcase.fill", 0xE8F9},
    {"calendar", 0xE935},
    {"camera", 0xE412},
    {"camera.viewfinder", 0xE3B4},
    {"chart.bar", 0xE26B},
    {"chart.bar.fill", 0xE26B},
    {"chart.line.uptrend.xyaxis", 0xE8E5},
    {"checkmark", 0xE5CA},
    {"checkmark.circle", 0xE86C},
    {"checkmark.circle.fill", 0xE86C},
    {"chevron.down", 0xE5CF},
    {"chevron.left", 0xE5CB},
    {"chevron.right", 0xE5CC},
    {"chevron.up", 0xE5CE},
    {"circle", 0xEF4A},
    {"clock", 0xE8B5},
    {"cloud", 0xE2BD},
    {"cloud.rain", 0xF1AD},
    {"cloud.sun", 0xE42D},
    {"command", 0xEAE2},
    {"cpu", 0xE322},
    {"desktopcomputer", 0xE30C},
    {"doc", 0xE873},
    {"doc.on.clipboard", 0xE14F},
    {"doc.on.doc", 0xE14D},
    {"doc.text", 0xE873},
    {"dock.rectangle", 0xE30C},
    {"ellipsis", 0xE5D3},
    {"ellipsis.circle", 0xE5D3},
    {"exclamationmark.triangle", 0xE002},
    {"exclamationmark.triangle.fill", 0xE002},
    {"eye", 0xE8F4},
    {"eye.slash", 0xE8F5},
    {"folder", 0xE2C7},
    {"folder.fill", 0xE2C7},
    {"gauge", 0xE9E4},
    {"gearshape", 0xE8B8},
    {"gearshape.fill", 0xE8B8},
    {"globe", 0xE80B},
    {"hand.raised", 0xE925},
    {"heart", 0xE87D},
    {"heart.fill", 0xE87D},
    {"house", 0xE88A},
    {"house.fill", 0xE88A},
    {"info.circle", 0xE88E},
    {"keyboard", 0xE312},
    {"laptopcomputer", 0xE31E},
    {"link", 0xE157},
    {"list.bullet", 0xE896},
    {"location", 0xE55C},
    {"lock", 0xE897},
    {"lock.fill", 0xE897},
    {"magnifyingglass", 0xE8B6},
    {"memorychip", 0xE30D},
    {"minus", 0xE15B},
    {"moon", 0xEF44},
    {"moon.fill", 0xEF44},
    {"music.note", 0xE405},
    {"network", 0xE80B},
    {"note.text", 0xE26C},
    {"paintbrush", 0xE3AE},
    {"pause.fill", 0xE034},
    {"pencil", 0xE3C9},
    {"person", 0xE7FD},
    {"person.crop.circle", 0xE853},
    {"photo", 0xE3F4},
    {"pin", 0xF10D},
    {"pin.fill", 0xF10D},
    {"play.fill", 0xE037},
    {"plus", 0xE145},
    {"power", 0xE8AC},
    {"questionmark", 0xEB8B},
    {"questionmark.circle", 0xE8FD},
    {"rectangle.grid.2x2", 0xE9B0},
    {"sparkles", 0xE65F},
    {"speaker.wave.2", 0xE050},
    {"speaker.wave.2.fill", 0xE050},
    {"square.and.arrow.up", 0xE80D},
    {"star", 0xE838},
    {"star.fill", 0xE838},
    {"sun.max", 0xE430},
    {"switch.2", 0xE9F6},
    {"terminal", 0xEB8E},
    {"thermometer", 0xF076},
    {"trash", 0xE872},
    {"trash.fill", 0xE872},
    {"tray", 0xE156},
    {"tray.full", 0xE156},
    {"wifi", 0xE63E},
    {"wifi.slash", 0xE648},
    {"xmark", 0xE5CD},
    {"xmark.circle", 0xE5C9},
    {"xmark.circle.fill", 0xE5C9},
}};

static_assert(std::is_sorted(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; }),
              "the symbol table must stay sorted by name");

} // namespace

char32_t codepoint(std::string_view name) {
    const auto found = std::lower_bound(table.begin(), table.end(), name,
                                        [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (found == table.end() || found->first != name)
        return 0;
    return found->second;
}

std::vector<std::string_view> knownNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : table)
        names.push_back(entry.first);
    return names;
}

std::string fontPath() {
    for (const char* path : {"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
                             "/usr/share/fonts/truetype/material-icons/MaterialIcons-Regular.ttf"}) {
        std::error_code error;
        if (std::filesystem::exists(path, error))
            return path;
    }
    return {};
}

} // namespace harbex::ui::symbols
