#include "Settings/Dock/Views/DockColorChoice.h"

#include "Dock/Model/DockProfileStore.h"
#include "Dock/Views/DockTintSwatches.h"
#include "Dock/Views/Layout/DockTint.h"
#include "Dock/Views/Layout/HexColor.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Dock/Views/ColorPanelBridge.h"
#include "UI/Services.h"

#include <cctype>

namespace harbex {

using namespace ui;

namespace {

constexpr double swatchSize = 16; // points

std::string capitalised(std::string name) {
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

DockColorChoice::Choice profileChoice(ProfileColor color) {
    const std::string id(rawValue(color));
    return {id, capitalised(id), DockTint::plainSwatch(DockTint::profileColor(color), swatchSize)};
}

} // namespace

std::string DockColorChoice::selection() const { return SettingValue::text(key, "black"); }

std::string DockColorChoice::customHex() const { return UserDefaults::standard()->string(customKey).value_or(""); }

std::vector<DockColorChoice::Choice> DockColorChoice::fixed() const {
    std::vector<Choice> choices{{"white", "White", DockTint::plainSwatch(Color::white, swatchSize)},
                                {"black", "Black", DockTint::plainSwatch(Color::black, swatchSize)}};
    for (ProfileColor color : {ProfileColor::blue, ProfileColor::purple, ProfileColor::pink, ProfileColor::red, ProfileColor::orange,
                               ProfileColor::yellow, ProfileColor::green, ProfileColor::teal, ProfileColor::graphite})
        choices.push_back(profileChoice(color));
    const std::string current = selection();
    for (ProfileColor extra : {ProfileColor::indigo, ProfileColor::mint, ProfileColor::brown}) {
        if (current == rawValue(extra))
            choices.push_back(profileChoice(extra));
    }
    return choices;
}

std::vector<DockColorChoice::Choice> DockColorChoice::following() const {
    const DockProfile profile = DockProfileStore::shared().active();
    std::vector<Choice> choices{{"auto", "Automatic", DockTint::automaticSwatch(swatchSize)}};
    if (allowsNone)
        choices.push_back({"", "None", DockTint::noneSwatch(swatchSize)});
    choices.push_back({"accent", "Accent Color", DockTint::swatch(DockTint::color("accent", std::nullopt, profile).value_or(Color::blue), swatchSize)});
    choices.push_back({"profile", "Profile Color", DockTint::swatch(DockTint::profileColor(profile.color), swatchSize)});
    return choices;
}

DockColorChoice::Choice DockColorChoice::other() const {
    const auto custom = colorFromHex(customHex());
    if (selection() == "custom" && custom)
        return {"custom", "Other\u2026", DockTint::swatch(*custom, swatchSize)};
    return {"custom", "Other\u2026", DockTint::rainbowSwatch(swatchSize)};
}

std::vector<MenuItem> DockColorChoice::picker() const {
    const std::string current = selection();
    std::vector<MenuItem> items;
    const auto add = [&](const Choice& choice) {
        const DockColorChoice self = *this;
        items.push_back(MenuItem{choice.name, [self, id = choice.id] { self.choose(id); }}
                            .withPicture(choice.image)
                            .checked(choice.id == current));
    };
    for (const Choice& choice : fixed())
        add(choice);
    items.push_back(MenuItem::separator());
    for (const Choice& choice : following())
        add(choice);
    items.push_back(MenuItem::separator());
    add(other());
    return items;
}

void DockColorChoice::choose(const std::string& id) const {
    auto defaults = UserDefaults::standard();
    if (id != "custom") {
        defaults->set(key, id);
        return;
    }
    const std::string hex = customHex();
    if (colorFromHex(hex))
        defaults->set(key, std::string("custom"));
    ColorPanelBridge::shared().open(hex, [key = key, customKey = customKey](const std::string& picked) {
        auto defaults = UserDefaults::standard();
        defaults->set(customKey, picked);
        defaults->set(key, std::string("custom"));
    });
}

View DockColorChoice::body() const {
    const std::string current = selection();
    std::optional<Choice> shown;
    for (auto list : {fixed(), following(), std::vector<Choice>{other()}}) {
        for (const Choice& choice : list) {
            if (!shown && choice.id == current)
                shown = choice;
        }
    }
    // A stored text that names no tint stays as it is, shown by its own text.
    const std::string name = shown ? shown->name : current;
    const DockColorChoice self = *this;
    View label = HStack(Alignment::center, 6,
                        {shown ? Image(shown->image).resizable().frame(swatchSize, swatchSize) : EmptyView(), Text(name).lineLimit(1),
                         Symbol("chevron.down").symbolSize(9).foregroundStyle(Paint(Style::secondary))})
                     .padding(EdgeInsets{3, 8, 3, 8})
                     .background(RoundedRectangle(5).fill(Paint(Style::primary).opacity(0.07)));
    return HStack(Alignment::center, 8,
                  {Text("Background Tint"), Spacer(),
                   Button(label, [self] { Services::shared().menus().popUp(self.picker(), Point(0, 0)); })
                       .fixedSize()
                       .help("Background Tint")
                       .testId("dock.tint")});
}

} // namespace harbex
