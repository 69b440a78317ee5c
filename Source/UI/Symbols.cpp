/*
 * Turns symbol names into glyphs of the icon font, and collects the names that a piece of source
 * text uses. Lookups go through one table that is fixed at compile time: glyph() searches it,
 * codepoint() narrows its answer, and knownNames() lists its keys. Beside them stand two helpers
 * for drawing, one that finds the font file on disk and one that gives the stroke change for a
 * weight. The scan at the end works on text alone: patterns find calls and members, and the
 * literals in them are returned as written, without a look into the table.
 */
#include "UI/Symbols.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <regex>
#include <utility>

namespace harbex::ui::symbols {

namespace {

// Sorted by name; codepoints of MaterialIcons-Regular, with the font's own
// name of each glyph after it. The font has no sun behind a cloud and no folder
// with a question mark: those are drawn from two glyphs.
constexpr std::array<std::pair<std::string_view, Glyph>, 274> table{{
    {"airplane", {0xE539}},                                 // flight
    {"airpods", {0xE311}},                                  // headset
    {"airpodsmax", {0xE310}},                               // headphones
    {"airpodspro", {0xE311}},                               // headset
    {"alarm.fill", {0xE855}},                               // alarm
    {"antenna.radiowaves.left.and.right", {0xE1A7}},        // bluetooth
    {"antenna.radiowaves.left.and.right.slash", {0xE1A9}},  // bluetooth_disabled
    {"app", {0xE5C3}},                                      // apps
    {"app.badge", {0xE5C3}},                                // apps
    {"app.fill", {0xE5C3}},                                 // apps
    {"apple.logo", {0xE320}},                               // laptop_mac
    {"applewatch", {0xE334}},                               // watch
    {"apps.iphone", {0xE5C3}},                              // apps
    {"archivebox", {0xE149}},                               // archive
    {"arrow.clockwise", {0xE5D5}},                          // refresh
    {"arrow.counterclockwise", {0xE042}},                   // replay
    {"arrow.down", {0xE5DB}},                               // arrow_downward
    {"arrow.down.circle", {0xF181}},                        // arrow_circle_down
    {"arrow.down.circle.fill", {0xF181}},                   // arrow_circle_down
    {"arrow.down.right.and.arrow.up.left", {0xF1CF}},       // close_fullscreen
    {"arrow.left", {0xE5C4}},                               // arrow_back
    {"arrow.left.and.right", {0xE8D4}},                     // swap_horiz
    {"arrow.right", {0xE5C8}},                              // arrow_forward
    {"arrow.triangle.2.circlepath", {0xE627}},              // sync
    {"arrow.up", {0xE5D8}},                                 // arrow_upward
    {"arrow.up.and.down", {0xE8D5}},                        // swap_vert
    {"arrow.up.arrow.down", {0xE8D5}},                      // swap_vert
    {"arrow.up.circle", {0xF182}},                          // arrow_circle_up
    {"arrow.up.circle.fill", {0xF182}},                     // arrow_circle_up
    {"arrow.up.right.square", {0xE89E}},                    // open_in_new
    {"arrow.uturn.backward", {0xE166}},                     // undo
    {"arrow.uturn.forward", {0xE15A}},                      // redo
    {"arrowtriangle.down.fill", {0xE5C5}},                  // arrow_drop_down
    {"arrowtriangle.up.fill", {0xE5C7}},                    // arrow_drop_up
    {"asterisk", {0xE1EB}},                                 // emergency
    {"backward.fill", {0xE020}},                            // fast_rewind
    {"battery.0", {0xEBDC}},                                // battery_0_bar
    {"battery.0percent", {0xEBDC}},                         // battery_0_bar
    {"battery.100", {0xE1A4}},                              // battery_full
    {"battery.100.bolt", {0xE1A3}},                         // battery_charging_full
    {"battery.100percent", {0xE1A4}},                       // battery_full
    {"battery.25", {0xEBE0}},                               // battery_2_bar
    {"battery.25percent", {0xEBE0}},                        // battery_2_bar
    {"battery.50", {0xEBE2}},                               // battery_4_bar
    {"battery.50percent", {0xEBE2}},                        // battery_4_bar
    {"battery.75", {0xEBD4}},                               // battery_5_bar
    {"battery.75percent", {0xEBD4}},                        // battery_5_bar
    {"bell", {0xE7F5}},                                     // notifications_none
    {"bell.fill", {0xE7F4}},                                // notifications
    {"bitcoinsign.circle.fill", {0xEBC5}},                  // currency_bitcoin
    {"bolt", {0xEA0B}},                                     // bolt
    {"bolt.fill", {0xEA0B}},                                // bolt
    {"book", {0xE865}},                                     // book
    {"book.fill", {0xE865}},                                // book
    {"bookmark", {0xE867}},                                 // bookmark_border
    {"bookmark.fill", {0xE866}},                            // bookmark
    {"brain.head.profile", {0xEA4A}},                       // psychology
    {"briefcase", {0xE943}},                                // work_outline
    {"briefcase.fill", {0xE8F9}},                           // work
    {"bubble.left.and.bubble.right", {0xE0BF}},             // forum
    {"bubble.left.and.bubble.right.fill", {0xE0BF}},        // forum
    {"bubble.left.and.text.bubble.right", {0xE8AF}},        // question_answer
    {"cable.connector.horizontal", {0xE8BE}},               // settings_ethernet
    {"calendar", {0xE935}},                                 // calendar_today
    {"camera", {0xE412}},                                   // photo_camera
    {"camera.fill", {0xE412}},                              // photo_camera
    {"camera.viewfinder", {0xE3B4}},                        // center_focus_strong
    {"cart.fill", {0xE8CC}},                                // shopping_cart
    {"chart.bar", {0xE26B}},                                // bar_chart
    {"chart.bar.fill", {0xE26B}},                           // bar_chart
    {"chart.line.uptrend.xyaxis", {0xE8E5}},                // trending_up
    {"chart.line.uptrend.xyaxis.circle.fill", {0xE6E1}},    // show_chart
    {"checklist", {0xE6B1}},                                // checklist
    {"checkmark", {0xE5CA}},                                // check
    {"checkmark.circle", {0xE92D}},                         // check_circle_outline
    {"checkmark.circle.fill", {0xE86C}},                    // check_circle
    {"chevron.down", {0xE5CF}},                             // expand_more
    {"chevron.left", {0xE5CB}},                             // chevron_left
    {"chevron.right", {0xE5CC}},                            // chevron_right
    {"chevron.up", {0xE5CE}},                               // expand_less
    {"circle", {0xE836}},                                   // radio_button_unchecked
    {"circle.dotted", {0xE836}},                            // radio_button_unchecked
    {"circle.fill", {0xEF4A}},                              // circle
    {"circle.hexagongrid.circle.fill", {0xEB39}},           // hexagon
    {"clock", {0xE8B5}},                                    // schedule
    {"clock.arrow.circlepath", {0xE889}},                   // history
    {"cloud", {0xE2C2}},                                    // cloud_queue
    {"cloud.bolt.rain.fill", {0xEBDB}},                     // thunderstorm
    {"cloud.drizzle.fill", {0xE3EA}},                       // grain
    {"cloud.fill", {0xE2BD}},                               // cloud
    {"cloud.fog.fill", {0xE818}},                           // foggy
    {"cloud.heavyrain.fill", {0xF1AD}},                     // umbrella
    {"cloud.moon.fill", {0xEA46}},                          // nights_stay
    {"cloud.rain", {0xF1AD}},                               // umbrella
    {"cloud.rain.fill", {0xF1AD}},                          // umbrella
    {"cloud.snow.fill", {0xE810}},                          // cloudy_snowing
    {"cloud.sun", {0xE2C2, false, 0xE430}},                 // cloud_queue in front of wb_sunny
    {"cloud.sun.fill", {0xE2BD, false, 0xE430}},            // cloud in front of wb_sunny
    {"command", {0xEAE7}},                                  // keyboard_command_key
    {"cpu", {0xE322}},                                      // memory
    {"cpu.fill", {0xE322}},                                 // memory
    {"cross.case", {0xF109}},                               // medical_services
    {"cup.and.saucer", {0xE541}},                           // local_cafe
    {"cup.and.saucer.fill", {0xE541}},                      // local_cafe
    {"cursorarrow.click.2", {0xE323}},                      // mouse
    {"desktopcomputer", {0xE30C}},                          // desktop_windows
    {"doc", {0xE873}},                                      // description
    {"doc.on.clipboard", {0xE14F}},                         // content_paste
    {"doc.on.clipboard.fill", {0xE14F}},                    // content_paste
    {"doc.on.doc", {0xE14D}},                               // content_copy
    {"doc.text", {0xE873}},                                 // description
    {"dock.rectangle", {0xE30C}},                           // desktop_windows
    {"dollarsign.circle", {0xE263}},                        // monetization_on
    {"dot.radiowaves.left.and.right", {0xE1A7}},            // bluetooth
    {"drop.fill", {0xE798}},                                // water_drop
    {"ellipsis", {0xE5D3}},                                 // more_horiz
    {"ellipsis.circle", {0xE5D3}},                          // more_horiz
    {"exclamationmark.circle", {0xE001}},                   // error_outline
    {"exclamationmark.circle.fill", {0xE000}},              // error
    {"exclamationmark.icloud", {0xE2C1}},                   // cloud_off
    {"exclamationmark.triangle", {0xF083}},                 // warning_amber
    {"exclamationmark.triangle.fill", {0xE002}},            // warning
    {"externaldrive", {0xE1DB}},                            // storage
    {"eye", {0xE8F4}},                                      // visibility
    {"eye.fill", {0xE8F4}},                                 // visibility
    {"eye.slash", {0xE8F5}},                                // visibility_off
    {"eye.slash.fill", {0xE8F5}},                           // visibility_off
    {"film", {0xE8DA}},                                     // theaters
    {"film.fill", {0xE8DA}},                                // theaters
    {"folder", {0xE2C7}},                                   // folder
    {"folder.badge.plus", {0xE2CC}},                        // create_new_folder
    {"folder.badge.questionmark", {0xE2C7, false, 0xE887}}, // folder in front of help: the font has no such folder
    {"folder.fill", {0xE2C7}},                              // folder
    {"forward.end.fill", {0xE044}},                         // skip_next
    {"forward.fill", {0xE01F}},                             // fast_forward
    {"gamecontroller", {0xEA28}},                           // sports_esports
    {"gamecontroller.fill", {0xEA28}},                      // sports_esports
    {"gauge", {0xE9E4}},                                    // speed
    {"gauge.with.dots.needle.33percent", {0xE9E4}},         // speed
    {"gearshape", {0xE8B8}},                                // settings
    {"gearshape.2", {0xE8B8}},                              // settings
    {"gearshape.fill", {0xE8B8}},                           // settings
    {"globe", {0xE80B}},                                    // public
    {"graduationcap", {0xE80C}},                            // school
    {"graduationcap.fill", {0xE80C}},                       // school
    {"hammer", {0xEA59}},                                   // hardware
    {"hammer.fill", {0xEA59}},                              // hardware
    {"hand.raised", {0xE925}},                              // pan_tool
    {"hand.raised.fill", {0xE925}},                         // pan_tool
    {"headphones", {0xE310}},                               // headphones
    {"heart", {0xE87E}},                                    // favorite_border
    {"heart.fill", {0xE87D}},                               // favorite
    {"hifispeaker", {0xE32D}},                              // speaker
    {"hourglass", {0xE88C}},                                // hourglass_full
    {"house", {0xE88A}},                                    // home
    {"house.fill", {0xE88A}},                               // home
    {"info.circle", {0xE88F}},                              // info_outline
    {"info.circle.fill", {0xE88E}},                         // info
    {"internaldrive", {0xE1DB}},                            // storage
    {"ipad", {0xE331}},                                     // tablet_mac
    {"iphone", {0xE325}},                                   // phone_iphone
    {"keyboard", {0xE312}},                                 // keyboard
    {"laptopcomputer", {0xE31E}},                           // laptop
    {"leaf", {0xEA35}},                                     // eco
    {"leaf.fill", {0xEA35}},                                // eco
    {"line.3.horizontal", {0xE5D2}},                        // menu
    {"line.3.horizontal.decrease", {0xE152}},               // filter_list
    {"link", {0xE157}},                                     // link
    {"list.bullet", {0xE896}},                              // list
    {"list.clipboard", {0xE85D}},                           // assignment
    {"location", {0xE569}},                                 // near_me
    {"location.slash", {0xF1EF}},                           // near_me_disabled
    {"lock", {0xE899}},                                     // lock_outline
    {"lock.fill", {0xE897}},                                // lock
    {"lock.shield", {0xEF3D}},                              // admin_panel_settings
    {"macwindow", {0xE069}},                                // web_asset
    {"magicmouse", {0xE323}},                               // mouse
    {"magnifyingglass", {0xE8B6}},                          // search
    {"mappin", {0xE55F}},                                   // place
    {"mappin.slash", {0xE0C7}},                             // location_off
    {"memorychip", {0xE30D}},                               // developer_board
    {"menubar.rectangle", {0xE069}},                        // web_asset
    {"minus", {0xE15B}},                                    // remove
    {"minus.circle.fill", {0xE15C}},                        // remove_circle
    {"moon", {0xEF44}},                                     // bedtime
    {"moon.fill", {0xEF44}},                                // bedtime
    {"moon.stars.fill", {0xEA46}},                          // nights_stay
    {"music.note", {0xE405}},                               // music_note
    {"network", {0xE80B}},                                  // public
    {"newspaper", {0xEB81}},                                // newspaper
    {"note.text", {0xE26C}},                                // notes
    {"paintbrush", {0xE3AE}},                               // brush
    {"paintpalette.fill", {0xE40A}},                        // palette
    {"pause.fill", {0xE034}},                               // pause
    {"pencil", {0xE3C9}},                                   // edit
    {"person", {0xE7FF}},                                   // person_outline
    {"person.2.crop.square.stack.fill", {0xE7EF}},          // group
    {"person.2.fill", {0xE7EF}},                            // group
    {"person.crop.circle", {0xE853}},                       // account_circle
    {"person.crop.square.fill", {0xE851}},                  // account_box
    {"person.fill", {0xE7FD}},                              // person
    {"photo", {0xE3F4}},                                    // image
    {"pin", {0xF10D}},                                      // push_pin
    {"pin.fill", {0xF10D}},                                 // push_pin
    {"play.circle", {0xE039}},                              // play_circle_outline
    {"play.circle.fill", {0xE038}},                         // play_circle_filled
    {"play.fill", {0xE037}},                                // play_arrow
    {"plus", {0xE145}},                                     // add
    {"plus.app", {0xE146}},                                 // add_box
    {"plus.circle", {0xE148}},                              // add_circle_outline
    {"plus.circle.fill", {0xE147}},                         // add_circle
    {"popcorn", {0xE02C}},                                  // movie
    {"power", {0xE8AC}},                                    // power_settings_new
    {"poweron", {0xE15B}},                                  // remove
    {"powerplug.fill", {0xE63C}},                           // power
    {"questionmark", {0xEB8B}},                             // question_mark
    {"questionmark.circle", {0xE8FD}},                      // help_outline
    {"questionmark.circle.fill", {0xE887}},                 // help
    {"rectangle.3.group.fill", {0xE1BD}},                   // widgets
    {"rectangle.and.hand.point.up.left", {0xE913}},         // touch_app
    {"rectangle.fill.on.rectangle.fill", {0xE14D}},         // content_copy
    {"rectangle.grid.1x2", {0xE8E9}},                       // view_agenda
    {"rectangle.grid.2x2", {0xE9B0}},                       // grid_view
    {"rectangle.on.rectangle", {0xE3E0}},                   // filter_none
    {"sidebar.left", {0xF114, true}},                       // view_sidebar
    {"slider.horizontal.3", {0xE429}},                      // tune
    {"sparkle", {0xE3E4}},                                  // flare
    {"sparkles", {0xE65F}},                                 // auto_awesome
    {"speaker.slash.fill", {0xE04F}},                       // volume_off
    {"speaker.wave.2", {0xE050}},                           // volume_up
    {"speaker.wave.2.fill", {0xE050}},                      // volume_up
    {"sportscourt", {0xEA26}},                              // sports_basketball
    {"square.and.arrow.up", {0xE6B8}},                      // ios_share
    {"square.and.pencil", {0xE3C9}},                        // edit
    {"square.dashed", {0xE3C2}},                            // crop_free
    {"square.grid.2x2", {0xE9B0}},                          // grid_view
    {"square.grid.2x2.fill", {0xE9B0}},                     // grid_view
    {"square.grid.3x3", {0xE3EC}},                          // grid_on
    {"square.grid.3x3.fill", {0xE5C3}},                     // apps
    {"square.grid.4x3.fill", {0xE42A}},                     // view_comfy
    {"square.stack.3d.up.fill", {0xE53B}},                  // layers
    {"star", {0xE83A}},                                     // star_border
    {"star.fill", {0xE838}},                                // star
    {"stopwatch", {0xE425}},                                // timer
    {"sun.max", {0xE430}},                                  // wb_sunny
    {"sun.max.fill", {0xE430}},                             // wb_sunny
    {"sun.min", {0xE1AD}},                                  // brightness_low
    {"switch.2", {0xE9F6}},                                 // toggle_on
    {"terminal", {0xEB8E}},                                 // terminal
    {"terminal.fill", {0xEB8E}},                            // terminal
    {"thermometer", {0xF076}},                              // thermostat
    {"thermometer.high", {0xE1FF}},                         // device_thermostat
    {"thermometer.low", {0xE1FF}},                          // device_thermostat
    {"thermometer.medium", {0xE1FF}},                       // device_thermostat
    {"thermometer.slash", {0xF076}},                        // thermostat
    {"timer", {0xE425}},                                    // timer
    {"trash", {0xE92E}},                                    // delete_outline
    {"trash.empty", {0xE92E}},                              // delete_outline
    {"trash.fill", {0xE872}},                               // delete
    {"trash.full", {0xE872}},                               // delete
    {"tray", {0xE156}},                                     // inbox
    {"tray.and.arrow.down", {0xE168}},                      // move_to_inbox
    {"tray.full", {0xE156}},                                // inbox
    {"wand.and.stars", {0xE663}},                           // auto_fix_high
    {"waveform", {0xE1B8}},                                 // graphic_eq
    {"waveform.path", {0xE1B8}},                            // graphic_eq
    {"waveform.path.ecg", {0xEAA2}},                        // monitor_heart
    {"waveform.path.ecg.rectangle", {0xEAA2}},              // monitor_heart
    {"wifi", {0xE63E}},                                     // wifi
    {"wifi.slash", {0xE648}},                               // wifi_off
    {"wrench.and.screwdriver", {0xF10B}},                   // handyman
    {"xmark", {0xE5CD}},                                    // close
    {"xmark.circle", {0xE888}},                             // highlight_off
    {"xmark.circle.fill", {0xE5C9}},                        // cancel
}};

// glyph() searches by halving, so a row out of place could make names unfindable without any
// error; this stops the build instead. The order is by character code with a prefix first: "app",
// "app.badge", "app.fill", then "apple.logo", since a dot comes before letters. Digits come before
// letters as well. The array's size has to change along with the rows: with too few rows the rest
// hold empty names, which sort before the last real one and fail this check too. Two equal names
// side by side would pass, though, and only the first would be found.
static_assert(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }),
              "the symbol table must stay sorted by name");

} // namespace

// Finds the first row whose name is not less than the one asked for, then checks that it is really
// that name. With 274 rows this takes about nine comparisons. A missing name lands on its
// successor: "bolt.slash" stops at "book", differs from it and gives nothing. The match is exact,
// so case counts and a variant does not fall back to its base name; each spelling needs a row of
// its own, even where several share a glyph, as "bolt" and "bolt.fill" do.
std::optional<Glyph> glyph(std::string_view name) {
    const auto found = std::lower_bound(table.begin(), table.end(), name,
                                        [](const auto& entry, std::string_view key) { return entry.first < key; });
    // The test for the end has to come first. A name that sorts after the last row leaves the
    // iterator past the table, where there is no row to compare with. An empty name stops at the
    // first row and fails the second test.
    if (found == table.end() || found->first != name)
        return std::nullopt;
    // The row is copied into the result, so the caller holds nothing that points into the table.
    return found->second;
}

// A shorter form of glyph() for callers that need a single character; 0 means that the name is
// unknown. The other values of the row are dropped here: for "cloud.sun" this gives the cloud,
// 0xE2C2, and not the sun behind it, 0xE430. Code that draws such a symbol whole has to call
// glyph().
char32_t codepoint(std::string_view name) {
    const auto found = glyph(name);
    return found ? found->codepoint : 0;
}

// Copies the keys in table order, so the list comes out sorted. The views point at string
// literals, which last as long as the program, so they may be kept after the vector is gone.
std::vector<std::string_view> knownNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : table)
        names.push_back(entry.first);
    // The vector is built anew on every call; a caller that asks often can keep the first one, as
    // the table is constant.
    return names;
}

// Tries the known install places in order and returns the first that exists, so the earlier path
// wins when both are there. The result is an empty string when neither exists, and a caller has to
// test for that before loading. Only existence is checked, not that the file can be read or holds
// a font.
std::string fontPath() {
    for (const char* path : {"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
                             "/usr/share/fonts/truetype/material-icons/MaterialIcons-Regular.ttf"}) {
        // With an error code passed in, a path that cannot be examined, for instance because a
        // directory above it is closed to the user, counts as absent and the loop goes on to the
        // next one. The overload without it would throw. The code itself is not read, since the
        // reason makes no difference here.
        std::error_code error;
        if (std::filesystem::exists(path, error))
            return path;
    }
    // No font was found; an empty string is the only sign of it.
    return {};
}

// Gives the distance, in ems, by which each edge of a stroke moves: outwards when positive,
// inwards when negative. A stroke has two edges, so its width changes by twice the value. Black
// gives 0.083 + 2 × 0.034 = 0.151 em, ultra-light 0.083 − 2 × 0.026 = 0.031 em. Since the unit is
// the em, the value has to be multiplied by the font size: bold at 20 points moves each edge by
// 0.018 × 20 = 0.36 points.
double weightOffset(Weight weight) {
    // The font's strokes are about 0.083 em wide; these widen or narrow them
    // step by step, from about 0.03 em at ultra-light to about 0.15 em at black.
    switch (weight) {
    // The thinnest step still has to leave some stroke standing: at −0.0415, half of 0.083, the
    // two edges would meet and the lines would vanish.
    case Weight::ultraLight: return -0.026;
    case Weight::thin: return -0.020;
    case Weight::light: return -0.011;
    // The font is drawn as it is at this weight, so the values must go below zero before this case
    // and above it after.
    case Weight::regular: return 0;
    case Weight::medium: return 0.006;
    case Weight::semibold: return 0.012;
    case Weight::bold: return 0.018;
    case Weight::heavy: return 0.026;
    case Weight::black: return 0.034;
    }
    // Reached only by a value outside the cases above, which then draws like regular. The switch
    // has no default on purpose of this line: compilers that check switches over enums can then
    // point out a weight that was added without a case.
    return 0;
}

namespace {

// The text of a call's arguments, from just after its opening parenthesis to the
// matching closing one (string literals may hold parentheses).
std::string_view argumentsAt(std::string_view text, std::size_t open) {
    // Starts at 1 because the call's own opening parenthesis lies just before the given position.
    // In Symbol(pick("a)"), 2) the scan starts after "Symbol(", goes to 2 at the parenthesis of
    // pick, passes over the one inside the quotes, returns to 1 after pick's arguments and reaches
    // 0 at the last character. The result is pick("a)"), 2 without the outer parentheses.
    int depth = 1;
    bool inString = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash inside a literal takes the next character with it, so an escaped quote
            // does not end the string. Without this step the scan would take the rest of the
            // literal for code and count its parentheses.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            // From here to the closing quote parentheses are plain text and leave the depth alone.
            inString = true;
        } else if (c == '(') {
            // Nested calls and grouped expressions belong to the arguments, so each one opened has
            // to be closed again before the outer call can end.
            ++depth;
        } else if (c == ')' && --depth == 0) {
            // Both ends are left out: the text begins after the opening parenthesis and stops
            // before the closing one, so a call without arguments gives an empty view. The view
            // points into the caller's text and is valid only as long as that is.
            return text.substr(open, i - open);
        }
    }
    // The text ended before the call was closed, as in a fragment cut off in the middle.
    // Everything up to the end then counts as arguments. A start equal to the text's length is
    // allowed and gives an empty view.
    return text.substr(open);
}

// Appends the contents of every string literal in the text, in order, whatever part it plays
// there. That is how a choice is covered: on ? "eye" : "eye.slash" adds both names. It also means
// that a literal in another argument, or in a call nested in the arguments, is added, so the list
// can hold strings that are not symbol names.
void addLiterals(std::string_view text, std::vector<std::string>& names) {
    // Between the quotes stands either a character that is neither quote nor backslash, or a
    // backslash with the character after it, so an escaped quote stays inside the literal. The
    // group leaves out the quotes but keeps escapes as they were typed. Being static, the pattern
    // is compiled once, on first use.
    static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    // The iterator type used here walks a std::string, and its matches refer to that string's
    // characters. The copy therefore needs a name and has to outlive the loop.
    const std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), literal); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
}

} // namespace

// Makes three passes over the text: calls, members, then menu images. The result is grouped by
// pass, not in source order, and keeps duplicates: withImage(Symbol("star")) gives "star" twice,
// once for each call, because the search for the next call goes on right after the opening
// parenthesis of the last. The text is not parsed as C++; a new function or member that takes a
// symbol name is noticed only once its name is in one of the patterns.
std::vector<std::string> namesUsedIn(std::string_view sourceText) {
    std::vector<std::string> names;
    // One string serves all three passes and the views cut from it, so it must stay unchanged
    // until the last of them is done.
    const std::string text(sourceText);
    // Calls that take a symbol name, however the argument is spelled
    // (a literal, a choice between literals, over several lines).
    static const std::regex call(R"re(\b(?:Symbol|withImage|setSymbol|symbolIcon)\s*\()re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        // The match ends with the opening parenthesis, blanks before it included, so its end is
        // where the arguments begin. For Symbol("star") at the start of the text that is 0 + 7 =
        // 7, the position of the first quote. Positions count from the start of the whole text,
        // also for later matches.
        const std::size_t open = std::size_t(it->position() + it->length());
        // A declaration such as setSymbol(const std::string& symbol) matches the call pattern as
        // well but adds nothing, since there is no literal between its parentheses.
        addLiterals(argumentsAt(text, open), names);
    }
    // Members named for a symbol (symbol, systemImage, symbolName) given a literal
    // after an equals sign, a colon or an opening brace.
    static const std::regex member(R"re(\b(?:symbol|systemImage|symbolName)\s*(?:=|:|\{)\s*"([^"]*)")re");
    // Takes .symbol = "star", systemImage: "star" and symbolName{"star"} alike. The literal has to
    // follow the sign directly, with only blanks or line breaks between, so a comparison, symbol
    // == "star", is not taken: after the first equals sign comes another and not a quote. Names
    // that merely start the same way, such as symbol_, do not match either.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), member); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    // A menu row's image given a literal.
    static const std::regex image(R"re(\.image\s*=\s*"([^"]*)")re");
    // The leading dot is part of the pattern, so a local variable called image is left alone while
    // row.image = "gear" and a designated initializer are both found.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), image); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    // Empty literals are kept too. A caller that checks the names against the table has to expect
    // strings that are no symbols, and should drop duplicates itself if they matter.
    return names;
}

} // namespace harbex::ui::symbols
