/*
 * Builds the tint row from two stored settings, one holding the tint's id and one the custom
 * colour's text. body() reads the stored id, looks it up in the sections from picker() and shows
 * the match on the button; a click in the menu goes to choose(), which writes the settings back.
 * The struct itself holds only the setting keys and one option, so the settings stay the single
 * source of the current choice.
 */
#include "Settings/Dock/Views/DockColorChoice.h"

#include "Dock/Layout/DockTint.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Views/DockTintSwatches.h"
#include "Foundation/UserDefaults.h"
#include "Look/HexColor.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Dock/Views/ColorPanelBridge.h"
#include "UI/State.h"

#include <cctype>

namespace harbex {

using namespace ui;

namespace {

constexpr double swatchSize = 16; // points

std::string capitalised(std::string name) {
    // The cast matters because toupper is undefined for negative char values.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The colour's raw value serves as the stored id and, capitalised, as the name: "teal" is shown as
// "Teal".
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
    for (ProfileColor color :
         {ProfileColor::blue, ProfileColor::purple, ProfileColor::pink, ProfileColor::red, ProfileColor::orange,
          ProfileColor::yellow, ProfileColor::green, ProfileColor::teal, ProfileColor::graphite})
        choices.push_back(profileChoice(color));
    // At most one of the three extras can match, so the list has eleven choices, or twelve while
    // "mint", for example, is stored.
    const std::string current = selection();
    for (ProfileColor extra : {ProfileColor::indigo, ProfileColor::mint, ProfileColor::brown}) {
        if (current == rawValue(extra))
            choices.push_back(profileChoice(extra));
    }
    return choices;
}

std::vector<DockColorChoice::Choice> DockColorChoice::following() const {
    // Read once, so that the accent and profile swatches describe the same profile.
    const DockProfile profile = DockProfileStore::shared().active();
    std::vector<Choice> choices{{"auto", "Automatic", DockTint::automaticSwatch(swatchSize)}};
    if (allowsNone)
        choices.push_back({"", "None", DockTint::noneSwatch(swatchSize)});
    // Blue stands in when the accent tint yields no colour.
    choices.push_back(
        {"accent", "Accent Color",
         DockTint::swatch(DockTint::color("accent", std::nullopt, profile).value_or(Color::blue), swatchSize)});
    choices.push_back(
        {"profile", "Profile Color", DockTint::swatch(DockTint::profileColor(profile.color), swatchSize)});
    return choices;
}

DockColorChoice::Choice DockColorChoice::other() const {
    // The rainbow also covers a custom text that does not parse, so the entry has a swatch in
    // either case. Id and name do not change between the two.
    const auto custom = colorFromHex(customHex());
    if (selection() == "custom" && custom)
        return {"custom", "Other\u2026", DockTint::swatch(*custom, swatchSize)};
    return {"custom", "Other\u2026", DockTint::rainbowSwatch(swatchSize)};
}

std::vector<std::vector<DockColorChoice::Choice>> DockColorChoice::picker() const {
    return {fixed(), following(), {other()}};
}

void DockColorChoice::choose(const std::string& id) const {
    auto defaults = UserDefaults::standard();
    // An ordinary tint replaces only the tint setting. The custom colour's text is kept, so
    // "Other…" can return to it later.
    if (id != "custom") {
        defaults->set(key, id);
        return;
    }
    const std::string hex = customHex();
    // A custom colour that parses is selected at once, before anything is picked. Otherwise the
    // old tint stays in force until the first pick, so closing the panel without picking changes
    // nothing.
    if (colorFromHex(hex))
        defaults->set(key, std::string("custom"));
    // The keys are copied because the panel keeps this receiver after the call, possibly longer
    // than this struct lives.
    ColorPanelBridge::shared().open(hex, [key = key, customKey = customKey](const std::string& picked) {
        auto defaults = UserDefaults::standard();
        // The colour is stored before the tint switches to "custom", so whoever reacts to the
        // switch already finds the new colour.
        defaults->set(customKey, picked);
        defaults->set(key, std::string("custom"));
    });
}

View DockColorChoice::body() const {
    const std::string current = selection();
    const auto sections = picker();
    std::optional<Choice> shown;
    for (const auto& section : sections) {
        for (const Choice& choice : section) {
            // The first match wins. A stored "indigo" is found too, because fixed() adds it while
            // it is current.
            if (!shown && choice.id == current)
                shown = choice;
        }
    }
    // The open flag is kept per setting key, so the rows for "frostTint" and "solidColor" open
    // independently.
    const auto open = State<bool>::at("dock.tint.open." + key, false);
    // A stored text that names no tint stays as it is, shown by its own text.
    const std::string name = shown ? shown->name : current;
    View label =
        HStack(Alignment::center, 6,
               {shown ? Image(shown->image).resizable().frame(swatchSize, swatchSize) : EmptyView(),
                Text(name).lineLimit(1), Symbol("chevron.down").symbolSize(9).foregroundStyle(Paint(Style::secondary))})
            .padding(EdgeInsets{3, 8, 3, 8})
            .background(RoundedRectangle(5).fill(Paint(Style::primary).opacity(0.07)));
    View button = Button(label, [open] { open.set(!*open); }).fixedSize().help("Background Tint").testId("dock.tint");
    if (*open) {
        // The buttons' actions run after body() has returned, so they hold a copy and not this.
        const DockColorChoice self = *this;
        std::vector<View> rows;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // A divider goes between sections only: three sections get two.
            if (i > 0)
                rows.push_back(Divider().padding(EdgeInsets{3, 0, 3, 0}));
            for (const Choice& choice : sections[i]) {
                // The checkmark is present in every row and merely transparent when not chosen,
                // which keeps swatches and names aligned.
                rows.push_back(Button(HStack(Alignment::center, 6,
                                             {Symbol("checkmark").symbolSize(10).opacity(choice.id == current ? 1 : 0),
                                              Image(choice.image).resizable().frame(swatchSize, swatchSize),
                                              Text(choice.name).lineLimit(1), Spacer(8)})
                                          .padding(EdgeInsets{2, 8, 2, 8}),
                                      [self, open, id = choice.id] {
                                          // The menu is closed first, so it is already marked
                                          // closed when "Other…" brings up the colour panel.
                                          open.set(false);
                                          self.choose(id);
                                      })
                                   .testId("dock.tint." + (choice.id.empty() ? std::string("none") : choice.id)));
            }
        }
        View menu = VStack(Alignment::leading, 0, rows)
                        .padding(EdgeInsets{5, 0, 5, 0})
                        .frameWidth(180)
                        .background(RoundedRectangle(7).fill(Paint(Style::windowBackground)))
                        .overlay(Alignment::center, RoundedRectangle(7).strokeBorder(Paint(Style::separator), 0.5))
                        .shadow(Shadow{Color::black.opacity(0.25), 10, 0, 4})
                        .testId("dock.tint.menu");
        // Opens in place under the button: the rows below make room for it.
        return VStack(Alignment::trailing, 4,
                      {HStack(Alignment::center, 8, {Text("Background Tint"), Spacer(), button}),
                       menu.padding(EdgeInsets{0, 0, 6, 0})});
    }
    return HStack(Alignment::center, 8, {Text("Background Tint"), Spacer(), button});
}

} // namespace harbex
