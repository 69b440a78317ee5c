/*
 * Checks how the dock's look is worked out: colours read from and written as hex text, tint names
 * turned into colours, and the light or dark scheme and surface that follow from a glass style.
 * The later tests cover the stored material and slot settings and the published shared style. Much
 * of this depends on state shared by the whole process: the current system appearance, the
 * standard user defaults and the shared dock appearance. Tests that change such state put it back,
 * so they can run in any order.
 */
#include "Dock/Core/DockDefaults.h"
#include "Dock/Layout/DockMaterial.h"
#include "Dock/Layout/DockSlotInput.h"
#include "Dock/Layout/DockTint.h"
#include "Foundation/UserDefaults.h"
#include "Look/DockAppearance.h"
#include "Look/DockGlassStyle.h"
#include "Look/DockGlassSurface.h"
#include "Look/HexColor.h"
#include "Look/SystemAppearance.h"
#include "Support/TemporaryFolder.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace harbex {
namespace {

// A failed ASSERT_TRUE returns from this helper alone, so the dereferences below are guarded while
// the calling test carries on. Components are compared within 1e-9 because tints come out of
// floating-point arithmetic, and `what` names the case, since a failure reports a line in here and
// not the caller's.
void expectColor(const std::optional<Color>& actual, const Color& expected, const char* what) {
    ASSERT_TRUE(actual.has_value()) << what;
    EXPECT_NEAR(actual->redComponent, expected.redComponent, 1e-9) << what;
    EXPECT_NEAR(actual->greenComponent, expected.greenComponent, 1e-9) << what;
    EXPECT_NEAR(actual->blueComponent, expected.blueComponent, 1e-9) << what;
    EXPECT_NEAR(actual->alpha, expected.alpha, 1e-9) << what;
}

TEST(HexColor, AcceptsSixDigitsOnly) {
    const Color indigo(0x5E / 255.0, 0x5C / 255.0, 0xE6 / 255.0);
    // Either letter case, surrounding spaces and more than one leading hash are accepted.
    for (const char* text : {"#5E5CE6", "5e5ce6", "  #5E5CE6  ", "##5E5CE6", "#5e5CE6 "})
        expectColor(colorFromHex(text), indigo, text);
    // "+E5CE6" and "0x5E5C" are six characters long, so a length check followed by a lenient
    // number parser would let them through; each character has to be a hex digit. Eight digits are
    // refused rather than read as a colour with alpha, and a leading tab is not trimmed as spaces
    // are.
    for (const char* text : {"", "#", "#5E5CE", "5E5CE", "#5E5CE6FF", "#5E5CE6F", "#5E5CG6", "#5E 5CE6", "+E5CE6",
                             "0x5E5C", "#FFF", "\t#5E5CE6"})
        EXPECT_EQ(colorFromHex(text), std::nullopt) << text;
}

TEST(HexColor, WritesTruncatedComponents) {
    EXPECT_EQ(hexString(*colorFromHex("#5E5CE6")), "#5E5CE6");
    // 0.5 × 255 is 127.5, which truncates to 127, or 7F; rounding would give 80.
    EXPECT_EQ(hexString(Color(0.5, 0.5, 0.5)), "#7F7F7F");
    // 0.999 × 255 is 254.745, hence FE and not FF.
    EXPECT_EQ(hexString(Color(1, 0, 0.999)), "#FF00FE");
    EXPECT_EQ(hexString(Color(1, 1, 1, 0.3)), "#FFFFFF"); // the alpha is not written
    // Components outside 0 to 1 are clamped before they are written: 1.2 becomes FF and -0.1
    // becomes 00.
    EXPECT_EQ(hexString(Color(1.2, -0.1, 0)), "#FF0000");
    // Every byte survives the trip.
    for (int byte = 0; byte < 256; ++byte) {
        // Since writing truncates, a product landing just below the whole number would lose one
        // step, which is why each byte is tried. The comparison is exact, so the parser has to
        // arrive at the same double as byte / 255.0.
        const Color grey(byte / 255.0, byte / 255.0, byte / 255.0);
        ASSERT_EQ(colorFromHex(hexString(grey)), grey) << byte;
    }
}

// The system's look as a test wants it, restored afterwards.
class DockTints : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so a changed appearance does not leak into
    // later tests.
    void TearDown() override { SystemAppearance::current() = saved; }
    void setDark(bool dark) { SystemAppearance::current().isDark = dark; }

    // Initialised while the fixture is constructed, before the test body can change anything.
    // GoogleTest builds a new fixture for each test.
    SystemAppearance saved = SystemAppearance::current();
    DockProfile profile{.id = UUID::random(), .name = "Work", .symbol = "briefcase", .color = ProfileColor::orange};
};

TEST_F(DockTints, NamesGiveColours) {
    setDark(false);
    // The accent differs from the profile's orange, so mixing up "accent" and "profile" would
    // show.
    SystemAppearance::current().accent = Color::purple;
    expectColor(DockTint::color("auto", std::nullopt, profile), Color::white, "auto light");
    expectColor(DockTint::color("black", std::nullopt, profile), Color::black, "black light");
    expectColor(DockTint::color("white", std::nullopt, profile), Color::white, "white light");
    expectColor(DockTint::color("accent", std::nullopt, profile), Color::purple, "accent light");
    expectColor(DockTint::color("profile", std::nullopt, profile), Color::orange, "profile light");
    expectColor(DockTint::color("green", std::nullopt, profile), Color::green, "green light");
    expectColor(DockTint::color("graphite", std::nullopt, profile), Color::gray, "graphite light");
    expectColor(DockTint::color("custom", "#102030", profile), Color::rgb255(0x10, 0x20, 0x30), "custom");
    // No colour is returned for an empty or unknown name, or for "custom" without a valid hex
    // text; nothing is substituted. Names are case-sensitive, so "Green" is unknown.
    EXPECT_EQ(DockTint::color("", std::nullopt, profile), std::nullopt);
    EXPECT_EQ(DockTint::color("custom", std::nullopt, profile), std::nullopt);
    EXPECT_EQ(DockTint::color("custom", "#12345", profile), std::nullopt);
    EXPECT_EQ(DockTint::color("chartreuse", std::nullopt, profile), std::nullopt);
    EXPECT_EQ(DockTint::color("Green", std::nullopt, profile), std::nullopt);

    setDark(true);
    expectColor(DockTint::color("auto", std::nullopt, profile), Color::black, "auto dark");
    expectColor(DockTint::color("black", std::nullopt, profile), Color::black, "black dark");
    expectColor(DockTint::color("white", std::nullopt, profile), Color::white, "white dark");
    // The expected value comes from adapted() itself, so this only shows that a named colour goes
    // through the adaptation. The next test checks its numbers.
    expectColor(DockTint::color("green", std::nullopt, profile), DockTint::adapted(Color::green), "green dark");
    // Custom colours are the user's exact choice, dark or not.
    expectColor(DockTint::color("custom", "#102030", profile), Color::rgb255(0x10, 0x20, 0x30), "custom dark");
}

TEST_F(DockTints, DarkModeDarkensAndDesaturates) {
    setDark(true);
    // The accent #0A84FF: hue 211.8°, saturation 0.961, brightness 1.
    SystemAppearance::current().accent = Color::rgb255(0x0A, 0x84, 0xFF);
    const auto accent = DockTint::color("accent", std::nullopt, profile);
    ASSERT_TRUE(accent);
    // In hue, saturation and brightness terms, brightness is the largest component and saturation
    // is (largest - smallest) / largest.
    const double brightness = std::max({accent->redComponent, accent->greenComponent, accent->blueComponent});
    const double low = std::min({accent->redComponent, accent->greenComponent, accent->blueComponent});
    EXPECT_NEAR(brightness, 0.42, 1e-9);
    // 245 is 0xFF - 0x0A, the accent's largest byte less its smallest, so 245 / 255 is the
    // original saturation; dark mode keeps 95 % of it.
    EXPECT_NEAR((brightness - low) / brightness, (245.0 / 255.0) * 0.95, 1e-9);
    // The hue stays: blue is the largest, red the smallest, in the same proportion.
    EXPECT_NEAR((accent->greenComponent - low) / (brightness - low), (0x84 - 0x0A) / 245.0, 1e-9);

    // Brightness 0.5 × 0.42 gives 0.21. Saturation 0.5 × 0.95 gives 0.475, so the two lower
    // components become 0.21 × 0.525 = 0.11025. The alpha of 0.4 turns into 1 in dark mode, while
    // light mode returns the colour with its alpha untouched.
    const Color halfRed(0.5, 0.25, 0.25, 0.4);
    expectColor(DockTint::adapted(halfRed), Color(0.21, 0.21 * (1 - 0.475), 0.21 * (1 - 0.475), 1), "adapted");
    setDark(false);
    expectColor(DockTint::adapted(halfRed), halfRed, "light leaves it");
}

TEST(DockGlassStyle, ContentSchemeFollowsLuminanceThenAppearance) {
    using S = DockColorScheme;
    struct Case {
        const char* name;
        DockGlassStyle style;
        S scheme;
    };
    // Solid and frosted are set as opposites here, so a case tests one of the two rules at a time.
    auto style = [](bool solid, std::optional<Color> color, bool dark) {
        DockGlassStyle s;
        s.solid = solid;
        s.frosted = !solid;
        s.color = color;
        s.dark = dark;
        return s;
    };
    const Color grey(0.5, 0.5, 0.5);
    // A solid colour has one threshold: above 0.6 the content is light, otherwise dark. A frosted
    // one decides only below 0.3 or above 0.75, and between them, limits included, the appearance
    // does. Where the colour should decide, the dark flag is set against the expected result, so
    // wrongly following the appearance would fail. Without a colour the appearance decides, even
    // for a solid style.
    const Case cases[] = {
        {"solid white", style(true, Color::white, true), S::light},
        {"solid black", style(true, Color::black, false), S::dark},
        {"solid at 0.6 is dark", style(true, Color(0.6, 0.6, 0.6), false), S::dark},
        {"solid just past 0.6", style(true, Color(0.61, 0.61, 0.61), true), S::light},
        {"frosted grey, dark", style(false, grey, true), S::dark},
        {"frosted grey, light", style(false, grey, false), S::light},
        {"frosted near black", style(false, Color(0.29, 0.29, 0.29), false), S::dark},
        {"frosted at 0.3 follows", style(false, Color(0.3, 0.3, 0.3), false), S::light},
        {"frosted near white", style(false, Color(0.76, 0.76, 0.76), true), S::light},
        {"frosted at 0.75 follows", style(false, Color(0.75, 0.75, 0.75), true), S::dark},
        // Green weighs most, blue least.
        {"frosted light green", style(false, Color(0.2, 1, 0.2), true), S::light},
        {"frosted green follows", style(false, Color(0, 1, 0), true), S::dark},
        {"frosted blue", style(false, Color(0, 0, 1), false), S::dark},
        {"no colour, dark", style(false, std::nullopt, true), S::dark},
        {"no colour, light", style(true, std::nullopt, false), S::light},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.style.contentScheme(), c.scheme) << c.name;

    // The tests here start from a default style and set just the fields they are about, so they
    // lean on these initial values.
    const DockGlassStyle initial;
    EXPECT_EQ(initial.tint, 0);
    EXPECT_EQ(initial.color, std::nullopt);
    EXPECT_EQ(initial.opacity, 1);
    EXPECT_FALSE(initial.solid || initial.frosted);
    EXPECT_TRUE(initial.followsSystemTint);
    EXPECT_EQ(initial.specular, 0);
    EXPECT_TRUE(initial.dark);
}

TEST(DockGlassSurface, StyleChoosesTheSurface) {
    using K = DockGlassSurface::Kind;
    // Solid is considered first but needs a colour. Without one the choice passes to frosted if
    // that is set, and to liquid otherwise.
    DockGlassStyle solid;
    solid.solid = true;
    EXPECT_EQ(DockGlassSurface::kind(solid), K::liquid); // no colour: falls through
    solid.color = Color::black;
    EXPECT_EQ(DockGlassSurface::kind(solid), K::solid);
    DockGlassStyle frosted;
    frosted.frosted = true;
    EXPECT_EQ(DockGlassSurface::kind(frosted), K::frosted);
    frosted.solid = true; // a solid style without colour but frosted set draws frost
    EXPECT_EQ(DockGlassSurface::kind(frosted), K::frosted);

    // The window background used below is read from the current appearance, so it is pinned to
    // dark here and restored once the tints are checked.
    const SystemAppearance saved = SystemAppearance::current();
    SystemAppearance::current().isDark = true;
    DockGlassStyle liquid;
    // The comma expression assigns the tint and then passes the same style on. A tint up to and
    // including 0.05 draws nothing.
    for (double tint : {0.0, 0.04, 0.05})
        EXPECT_EQ(DockGlassSurface::liquidTint((liquid.tint = tint, liquid)), std::nullopt) << tint;
    liquid.tint = 0.06;
    expectColor(DockGlassSurface::liquidTint(liquid), SystemAppearance::current().windowBackground().opacity(0.03),
                "window background");
    // With a colour set, that colour replaces the window background, and the opacity follows a
    // different scale: 0.5 gives 0.29, whereas 0.06 gave 0.03 without one.
    liquid.color = Color::red;
    liquid.tint = 0.5;
    expectColor(DockGlassSurface::liquidTint(liquid), Color::red.opacity(0.29), "coloured");
    SystemAppearance::current() = saved;

    // nextafter yields the largest double below 0.5, which pins the change to exactly 0.5: clear
    // below it, regular from it on.
    liquid.tint = std::nextafter(0.5, 0);
    EXPECT_EQ(DockGlassSurface::glassVariant(liquid), DockGlassSurface::GlassVariant::clear);
    liquid.tint = 0.5;
    EXPECT_EQ(DockGlassSurface::glassVariant(liquid), DockGlassSurface::GlassVariant::regular);

    // The opacity is one and a half times the input, capped at 1, a limit reached at two thirds.
    EXPECT_NEAR(DockGlassSurface::specularOpacity(0.4), 0.6, 1e-12);
    EXPECT_EQ(DockGlassSurface::specularOpacity(2.0 / 3.0), 1);
    EXPECT_EQ(DockGlassSurface::specularOpacity(1), 1);
    EXPECT_EQ(DockGlassSurface::effectMaterial(DockColorScheme::dark), DockGlassSurface::EffectMaterial::hudWindow);
    EXPECT_EQ(DockGlassSurface::effectMaterial(DockColorScheme::light), DockGlassSurface::EffectMaterial::popover);
}

// A fresh installation: an empty HOME and in-memory settings with the dock's
// registered defaults.
class DockMaterials : public ::testing::Test {
protected:
    // The in-memory store has to become the standard one before the defaults are registered,
    // because the tests expect to find them there.
    void SetUp() override {
        UserDefaults::setStandard(UserDefaults::inMemory(UserDefaults::applicationDomain));
        DockDefaults::registerDefaults();
    }
    void TearDown() override { UserDefaults::resetStandard(); }

    // As a member it exists before SetUp runs and goes away after TearDown, so the temporary home
    // covers the whole test.
    testing::TemporaryHome home;
};

TEST_F(DockMaterials, CurrentReadsTheCaseNameElseFrosted) {
    // The harbex:: prefix is needed: inside these tests the bare name means the fixture class,
    // which shares its name with the code under test.
    EXPECT_EQ(harbex::DockMaterials::current(), DockMaterial::frosted);
    struct Case {
        PlistValue stored;
        DockMaterial material;
    };
    // The match is exact, so "Liquid" falls back to frosted, as do an unknown name and a value
    // that is not text.
    const Case cases[] = {{"liquid", DockMaterial::liquid},   {"solid", DockMaterial::solid},
                          {"frosted", DockMaterial::frosted}, {"Liquid", DockMaterial::frosted},
                          {"glass", DockMaterial::frosted},   {3, DockMaterial::frosted}};
    for (const auto& c : cases) {
        UserDefaults::standard()->set("dockMaterial", c.stored);
        EXPECT_EQ(harbex::DockMaterials::current(), c.material);
    }
}

TEST_F(DockMaterials, ResetRestoresTheMaterialsOwnDefaults) {
    // Registered tints follow the appearance ("auto"); a reset gives black.
    EXPECT_TRUE(harbex::DockMaterials::isDefault(DockMaterial::liquid));
    EXPECT_FALSE(harbex::DockMaterials::isDefault(DockMaterial::frosted));
    EXPECT_FALSE(harbex::DockMaterials::isDefault(DockMaterial::solid));

    const auto defaults = UserDefaults::standard();
    // Settings of two materials are changed together, to show that resetting frosted leaves the
    // liquid tint alone.
    defaults->set("frostOpacity", 0.9);
    defaults->set("frostCustomColor", "#123456");
    defaults->set("glassTint", 0.7);
    harbex::DockMaterials::reset(DockMaterial::frosted);
    // True although the custom colour still differs, so that key takes no part in the comparison.
    EXPECT_TRUE(harbex::DockMaterials::isDefault(DockMaterial::frosted));
    EXPECT_EQ(defaults->string("frostTint"), "black");
    EXPECT_EQ(defaults->doubleValue("frostOpacity"), 0.4);
    EXPECT_EQ(defaults->string("frostCustomColor"), "#123456");           // custom colours are never reset
    EXPECT_FALSE(harbex::DockMaterials::isDefault(DockMaterial::liquid)); // other materials keep theirs

    harbex::DockMaterials::reset(DockMaterial::liquid);
    EXPECT_TRUE(harbex::DockMaterials::isDefault(DockMaterial::liquid));
    EXPECT_EQ(defaults->doubleValue("glassTint"), 0);

    // Numbers compare by value; a text is not a number.
    defaults->set("glassTint", 0.0);
    // An integer 0 next to the floating-point 0.0 above: both match the default of zero, but the
    // text "0" below does not.
    defaults->set("liquidSpecular", 0);
    EXPECT_TRUE(harbex::DockMaterials::isDefault(DockMaterial::liquid));
    defaults->set("glassTint", "0");
    EXPECT_FALSE(harbex::DockMaterials::isDefault(DockMaterial::liquid));
}

TEST_F(DockMaterials, SlotSettingsReadTheirKeys) {
    auto settings = DockSlotSettings::current();
    EXPECT_EQ(settings.mode, DockMode::replace);
    EXPECT_FALSE(settings.mirrorMacDock); // not registered: off when absent
    EXPECT_TRUE(settings.showLauncher);

    // Each key gets a value other than the one read above, so a key that is not read would show.
    // The settings are a copy, hence the second call to current() after the writes.
    const auto defaults = UserDefaults::standard();
    defaults->set("dockMode", "widgetsOnly");
    defaults->set("mirrorMacDock", true);
    defaults->set("showLauncher", false);
    settings = DockSlotSettings::current();
    EXPECT_EQ(settings.mode, DockMode::widgetsOnly);
    EXPECT_TRUE(settings.mirrorMacDock);
    EXPECT_FALSE(settings.showLauncher);
}

TEST(DockAppearance, SharedGlassIsPublished) {
    // The shared appearance outlives a test, so it is reset before and after.
    DockAppearance::resetShared();
    EXPECT_EQ(DockAppearance::shared().glass.get(), DockGlassStyle{});
    // Declared before the subscription and so destroyed after it, because the callback writes here
    // by reference, including any change the final reset publishes.
    std::optional<DockGlassStyle> heard;
    auto subscription = DockAppearance::shared().glass.observeDidChange([&](const DockGlassStyle& s) { heard = s; });
    DockGlassStyle solid;
    solid.solid = true;
    solid.color = Color::black;
    DockAppearance::shared().glass = solid;
    EXPECT_EQ(heard, solid);
    DockAppearance::resetShared();
}

} // namespace
} // namespace harbex
