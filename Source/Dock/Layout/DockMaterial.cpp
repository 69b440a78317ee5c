/*
 * Reads which material is stored and handles each material's own group of settings. The table in
 * defaultValues serves both isDefault and reset, so a key added there is checked and restored
 * together. Reads and writes here go through the standard defaults, while migrate hands over to
 * DockDefaults.
 */
#include "Dock/Layout/DockMaterial.h"

#include "Dock/Core/DockDefaults.h"
#include "Dock/Core/DockSettings.h"
#include "Foundation/UserDefaults.h"

#include <optional>

namespace harbex {

namespace {

// Numbers compare by value whatever their kind, as stored numbers do: a
// registered 0.0 equals a reset 0, a stored false equals 0.
std::optional<double> numberValue(const PlistValue& value) {
    if (auto flag = value.asBool())
        return *flag ? 1.0 : 0.0;
    if (auto integer = value.asInteger())
        return static_cast<double>(*integer);
    return value.asReal();
}

bool sameObject(const PlistValue& a, const PlistValue& b) {
    const auto x = numberValue(a);
    const auto y = numberValue(b);
    // A number never equals something that is not one: 0 against "black" leaves y empty and gives
    // false. Only when neither side is a number does the plain comparison decide.
    if (x || y)
        return x && y && *x == *y;
    return a == b;
}

} // namespace

std::string_view rawValue(DockMaterial material) {
    switch (material) {
    case DockMaterial::liquid: return "liquid";
    case DockMaterial::frosted: return "frosted";
    case DockMaterial::solid: return "solid";
    }
    // Reached only by a value outside the enum; it gives the same fallback as current().
    return "frosted";
}

DockMaterial DockMaterials::current() {
    const auto text = DockSettings::dockMaterial.string(*UserDefaults::standard());
    if (text == "liquid")
        return DockMaterial::liquid;
    if (text == "solid")
        return DockMaterial::solid;
    return DockMaterial::frosted;
}

PlistValue::Dictionary DockMaterials::defaultValues(DockMaterial material) {
    switch (material) {
    case DockMaterial::liquid:
        return {{DockSettings::glassMode.name, "system"},
                {DockSettings::glassTint.name, 0},
                {DockSettings::liquidSpecular.name, false},
                {DockSettings::liquidSpecularAmount.name, 0.6}};
    case DockMaterial::frosted:
        return {{DockSettings::frostTint.name, "black"},
                {DockSettings::frostOpacity.name, 0.4},
                {DockSettings::frostSpecular.name, true},
                {DockSettings::frostSpecularAmount.name, 0.25}};
    case DockMaterial::solid:
        return {{DockSettings::solidColor.name, "black"},
                {DockSettings::solidOpacity.name, 0.5},
                {DockSettings::solidSpecular.name, false},
                {DockSettings::solidSpecularAmount.name, 0.6}};
    }
    return {};
}

bool DockMaterials::isDefault(DockMaterial material) {
    const auto defaults = UserDefaults::standard();
    for (const auto& [settingKey, value] : defaultValues(material)) {
        const auto current = defaults->object(settingKey);
        // A key without any value, stored or registered, counts as changed.
        if (!current || !sameObject(*current, value))
            return false;
    }
    return true;
}

void DockMaterials::reset(DockMaterial material) {
    const auto defaults = UserDefaults::standard();
    // The values are written out. Removing the keys instead would let the registered ones show
    // through, such as "auto" for a tint. Settings of the other two materials stay as they are.
    for (const auto& [settingKey, value] : defaultValues(material))
        defaults->set(settingKey, value);
}

void DockMaterials::migrate() { DockDefaults::migrateMaterial(); }

} // namespace harbex
