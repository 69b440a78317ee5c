/*
 * Turns battery readings into the texts, colours and ring fractions the widget shows, and splits a
 * device list into pages. Results are built from the arguments alone, with no state kept between
 * calls. items sends the computer, when its MacBattery is known, to the mac builders and other
 * devices to accessoryItems; ring makes the level items for both. headerNames puts richer texts in
 * front of those from names. macLevelItem, macStateItem and detailNames test the power state in
 * one order (fully charged, charging, plugged in, on battery), so a change to one concerns the
 * others.
 */
#include "Widgets/Batteries/BatteryWidget.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

namespace harbex {

namespace {

// The result points into device.levels, so it is valid only while the device lives and its levels
// stay unchanged. Null means that no level has the label; if several have it, the first wins.
const DeviceBattery::Level* firstLabelled(const DeviceBattery& device, const char* label) {
    for (const auto& level : device.levels) {
        if (level.label == label)
            return &level;
    }
    return nullptr;
}

std::string percentText(int percent) { return std::to_string(percent) + "%"; }

// A null level still gives a ring, at fraction 0 with a dash as its value, so an item keeps its
// place when the reading is missing.
BatteryWidget::MediumItem ring(std::string id, std::vector<std::string> labels, const DeviceBattery::Level* level,
                               bool charging) {
    BatteryWidget::MediumItem item;
    item.id = std::move(id);
    item.labels = std::move(labels);
    item.hasRing = true;
    if (level) {
        item.values = {percentText(level->percent)};
        // Dividing by 100.0 keeps the fraction: 45 becomes 0.45, where an integer division would
        // give 0.
        item.fraction = level->percent / 100.0;
        item.color = BatteryColor::forLevel(level->percent, charging);
        item.valueColor = BatteryColor::primary();
        item.detail = {charging ? "Charging" : "Connected"};
    } else {
        item.values = {"—"};
        item.fraction = 0;
        item.color = charging ? BatteryColor::green() : BatteryColor::primary(0.22);
        item.valueColor = BatteryColor::primary(0.6);
        item.detail = {"No level"};
    }
    return item;
}

bool isMac(const DeviceBattery& device) { return device.id == "mac"; }

} // namespace

// Charging is tested first, so a charging device at 5 % is green, not red. The limits then run
// upwards: 10 gives red, 11 and 20 give orange, 21 gives primary.
BatteryColor BatteryColor::forLevel(int percent, bool isCharging) {
    if (isCharging)
        return green();
    if (percent <= 10)
        return {Tint::red, 1};
    if (percent <= 20)
        return {Tint::orange, 1};
    return primary();
}

BatteryWidget::Layout BatteryWidget::layout(double width, double height) {
    // The floor of 1 keeps a zero size from becoming the divisor. A size exactly on a limit gets
    // the wider layout: 300 by 100 has the ratio 3 and is large.
    double shorter = std::max(1.0, std::min(width, height));
    double ratio = std::max(width, height) / shorter;
    if (ratio < 1.5)
        return Layout::small;
    if (ratio < 3)
        return Layout::medium;
    return Layout::large;
}

std::vector<std::vector<DeviceBattery>> BatteryWidget::groups(const std::vector<DeviceBattery>& devices) {
    std::vector<std::vector<DeviceBattery>> result;
    // An empty list has to leave here: it would make pages 0, which is the divisor of the size
    // below.
    if (devices.empty())
        return result;
    // Both divisions round up. Nine devices need (9 + 3) / 4 = 3 pages and get (9 + 2) / 3 = 3 on
    // each, rather than 4, 4 and 1.
    std::size_t pages = (devices.size() + 3) / 4;
    std::size_t size = (devices.size() + pages - 1) / pages;
    // The end is clamped because the last page may be short: with 5 devices and a size of 3, the
    // second page runs from 3 to 5, not to 6.
    for (std::size_t start = 0; start < devices.size(); start += size)
        result.emplace_back(devices.begin() + start, devices.begin() + std::min(devices.size(), start + size));
    return result;
}

std::vector<std::string> BatteryWidget::pageIDs(const std::vector<DeviceBattery>& devices, Layout layout) {
    std::vector<std::string> ids;
    if (layout != Layout::large) {
        for (const auto& device : devices)
            ids.push_back(device.id);
        return ids;
    }
    // The number in a group id is an index into what groups returns for the same list. It marks a
    // position, not which devices are on that page.
    auto grouped = groups(devices);
    for (std::size_t index = 0; index < grouped.size(); ++index)
        ids.push_back("group:" + std::to_string(index));
    return ids;
}

// "Ana's AirPods Pro" gives the full name, then "AirPods Pro", then "AirPods". The full name is a
// candidate from the start, so the result is never empty.
std::vector<std::string> BatteryWidget::names(const DeviceBattery& device) {
    if (isMac(device))
        return {"This Computer", "Computer"};
    std::vector<std::string> candidates{device.name};
    // An owner's possessive ("Ana’s AirPods Pro") is the first to go.
    static const std::regex possessive("^\\S+(’|')s\\s+");
    std::smatch match;
    std::string base = device.name;
    // Without a possessive, base stays the full name and the words below are taken from that.
    if (std::regex_search(device.name, match, possessive)) {
        base = match.suffix().str();
        candidates.push_back(base);
    }
    std::vector<std::string> words;
    std::istringstream stream(base);
    for (std::string word; std::getline(stream, word, ' ');) {
        // Repeated spaces produce empty words, which would upset the count and could become a
        // candidate.
        if (!word.empty())
            words.push_back(word);
    }
    // With just two words the pair would only repeat base, so a third is required: "Desk Mouse
    // Pro" adds "Desk Mouse" and then "Desk".
    if (words.size() > 2)
        candidates.push_back(words[0] + " " + words[1]);
    if (!words.empty())
        candidates.push_back(words[0]);
    // A one-word name is also its own first word and arrives twice. Later duplicates are dropped
    // and the order is kept.
    std::vector<std::string> unique;
    for (auto& candidate : candidates) {
        if (std::find(unique.begin(), unique.end(), candidate) == unique.end())
            unique.push_back(std::move(candidate));
    }
    return unique;
}

namespace {

// The computer's level ring, its detail saying what the power does with it.
BatteryWidget::MediumItem macLevelItem(const DeviceBattery& device, const MacBattery& battery) {
    const DeviceBattery::Level* level = device.levels.empty() ? nullptr : &device.levels.front();
    BatteryWidget::MediumItem main = ring("battery", {"Battery"}, level, battery.isCharging);
    // Replaces the detail set by ring, which can tell only charging from not charging. Without a
    // level, ring's "No level" stays.
    if (level) {
        if (battery.isFullyCharged)
            main.detail = {"Charged"};
        else if (battery.isCharging)
            main.detail = {"Charging"};
        else if (battery.isPluggedIn)
            main.detail = {"Not charging"};
        else
            main.detail = {"In use"};
    }
    return main;
}

// On power, charging or on battery, with the time left or the watts where there is no time.
BatteryWidget::MediumItem macStateItem(const MacBattery& battery) {
    BatteryWidget::MediumItem state;
    state.id = "state";
    state.color = BatteryColor::primary();
    state.valueColor = BatteryColor::primary();
    // The tests below ask whether a time is known, not whether it is above zero, so a known 0
    // still shows as a duration.
    const auto& minutes = battery.minutesRemaining;
    if (battery.isFullyCharged) {
        state.labels = {"On power"};
        state.values = {"Charged"};
    } else if (battery.isCharging) {
        state.labels = {"Charging"};
        // A known time wins over the watts; with neither, the value repeats the label.
        if (minutes)
            state.values = {MacBattery::duration(*minutes) + " to full", MacBattery::duration(*minutes)};
        else if (!battery.batteryWatts)
            state.values = {"Charging"};
        else
            state.values = {"+" + BatteryRules::watts(*battery.batteryWatts)};
        state.valueColor = BatteryColor::green();
    } else if (battery.isPluggedIn) {
        state.labels = {"On power"};
        state.values = {battery.powerInWatts ? BatteryRules::watts(*battery.powerInWatts) : "Connected"};
    } else {
        state.labels = {"On battery"};
        if (minutes)
            state.values = {MacBattery::duration(*minutes) + " left", MacBattery::duration(*minutes)};
        else if (!battery.systemWatts)
            state.values = {"—"};
        else
            state.values = {"Using " + BatteryRules::watts(*battery.systemWatts),
                            BatteryRules::watts(*battery.systemWatts)};
    }
    return state;
}

// maximumCapacity must hold a value, since it is read here without a test; items checks it before
// calling.
BatteryWidget::MediumItem macHealthItem(const MacBattery& battery) {
    BatteryWidget::MediumItem health;
    health.id = "health";
    health.labels = {"Health"};
    std::string capacity = std::to_string(*battery.maximumCapacity) + "%";
    if (battery.cycleCount)
        health.values = {capacity + " · " + std::to_string(*battery.cycleCount) + " cycles", capacity};
    else
        health.values = {capacity};
    health.color = BatteryColor::primary();
    health.valueColor = BatteryColor::primary();
    return health;
}

// An accessory: both earbuds' rings, or its one ring beside its status.
std::vector<BatteryWidget::MediumItem> accessoryItems(const DeviceBattery& device) {
    const auto* left = firstLabelled(device, "L");
    const auto* right = firstLabelled(device, "R");
    // One earbud's level is enough to get two rings. The missing side passes a null level, which
    // ring shows as a dash.
    if (!left && !right) {
        const DeviceBattery::Level* first = device.levels.empty() ? nullptr : &device.levels.front();
        BatteryWidget::MediumItem state;
        state.id = "state";
        state.labels = {"Status"};
        state.values = {device.isCharging ? "Charging" : "Connected"};
        state.valueColor = device.isCharging ? BatteryColor::green() : BatteryColor::primary();
        state.color = BatteryColor::primary();
        return {ring("battery", {"Battery"}, first, device.isCharging), state};
    }
    return {ring("left", {"Left", "L"}, left, device.isCharging),
            ring("right", {"Right", "R"}, right, device.isCharging)};
}

} // namespace

std::vector<BatteryWidget::MediumItem> BatteryWidget::items(const DeviceBattery& device,
                                                            const std::optional<MacBattery>& battery, bool large) {
    // Without a MacBattery the computer is treated like an accessory, from its DeviceBattery
    // alone.
    if (!isMac(device) || !battery)
        return accessoryItems(device);
    std::vector<MediumItem> result{macLevelItem(device, *battery), macStateItem(*battery)};
    if (large && battery->maximumCapacity)
        result.push_back(macHealthItem(*battery));
    return result;
}

std::vector<std::string> BatteryWidget::headerNames(const DeviceBattery& device,
                                                    const std::optional<MacBattery>& battery) {
    auto plain = names(device);
    if (isMac(device) && battery) {
        std::vector<std::string> parts;
        // A charging power of 0.05 W or less is not worth naming; the charger's power is tried
        // next, and then the consumption.
        if (battery->isCharging && battery->batteryWatts && *battery->batteryWatts > 0.05) {
            auto w = BatteryRules::watts(*battery->batteryWatts);
            parts = {"Charging at " + w, w};
        } else if (battery->isPluggedIn && battery->powerInWatts) {
            auto w = BatteryRules::watts(*battery->powerInWatts);
            parts = {w + " from the charger", w};
        } else {
            std::optional<double> used = battery->systemWatts;
            // The battery's own flow stands in for a missing system reading. Its sign is dropped,
            // so -8 counts as 8 W in use.
            if (!used && battery->batteryWatts)
                used = std::fabs(*battery->batteryWatts);
            if (used)
                parts = {"Using " + BatteryRules::watts(*used), BatteryRules::watts(*used)};
        }
        // When no watts are known, parts is empty and only the plain names come back.
        std::vector<std::string> result;
        for (const auto& part : parts)
            result.push_back("This Computer · " + part);
        result.insert(result.end(), plain.begin(), plain.end());
        return result;
    }
    if (const auto* caseLevel = firstLabelled(device, "Case")) {
        std::vector<std::string> result;
        // The names with the case level all come before those without it. "Desk Buds" with its
        // case at 80 gives "Desk Buds · Case 80%", "Desk · Case 80%", "Desk Buds", "Desk".
        for (const auto& name : plain)
            result.push_back(name + " · Case " + percentText(caseLevel->percent));
        result.insert(result.end(), plain.begin(), plain.end());
        return result;
    }
    return plain;
}

std::vector<std::string> BatteryWidget::detailNames(const DeviceBattery& device,
                                                    const std::optional<MacBattery>& battery) {
    if (isMac(device) && battery) {
        const auto& minutes = battery->minutesRemaining;
        if (battery->isFullyCharged)
            return {"Charged"};
        if (battery->isCharging) {
            if (minutes)
                return {MacBattery::duration(*minutes) + " to full", MacBattery::duration(*minutes)};
            return {"Charging"};
        }
        // Returning here keeps a known time from being shown as time "left" while the computer is
        // plugged in.
        if (battery->isPluggedIn)
            return {"On power"};
        if (minutes)
            return {MacBattery::duration(*minutes) + " left", MacBattery::duration(*minutes)};
        return {"On battery"};
    }
    // The case is tested before the charging state, so an accessory with a "Case" level shows that
    // level even while it charges.
    if (const auto* caseLevel = firstLabelled(device, "Case"))
        return {"Case " + percentText(caseLevel->percent), percentText(caseLevel->percent)};
    if (device.isCharging)
        return {"Charging"};
    if (device.levels.empty())
        return {"No level"};
    return {"Connected"};
}

} // namespace harbex
