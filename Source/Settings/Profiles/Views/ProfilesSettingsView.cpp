/*
 * Builds the Profiles settings page: the profile list, the automatic switching rules, the
 * switching keys and the rule editor's sheet. ProfilesSettingsView puts them together from the
 * profile store and the switcher. A tap on a rule or on Add Rule loads a draft into state.editing,
 * which brings up the sheet; its controls write to that draft and call state.changed(). Save hands
 * a new rule list to the switcher, and Cancel drops the draft. Callbacks hold the state and the
 * switcher by reference, so both must outlive the views.
 */
#include "Settings/Profiles/Views/ProfilesSettingsView.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Layout/DockTint.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Profiles/ProfileAutoSwitch.h"
#include "Dock/Views/ProfileBadge.h"
#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopWords.h"
#include "Platform/HotKeys.h"
#include "Platform/PlatformWorld.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/DatePicker.h"
#include "UI/Services.h"

#include <cmath>

namespace harbex {

using namespace ui;

namespace {

View secondary(const std::string& text) {
    return Text(text).font(Font::callout()).foregroundStyle(Paint(Style::secondary));
}

// Keeps a drag model's rows in step with the list it shows.
template <class Id>
void follow(SettingsReorder<Id>& reorder, std::vector<Id> ids) {
    // Assigned only when the ids differ, so a rebuild with the same list leaves the drag model's
    // order alone.
    if (reorder.order != ids)
        reorder.order = std::move(ids);
}

std::vector<MenuItem> addProfileMenu() {
    std::vector<MenuItem> items;
    for (const auto& preset : ProfilesPage::presets()) {
        MenuItem item;
        item.title = preset.name;
        item.image = preset.symbol;
        // The preset is captured by copy, because the action runs after this loop has ended.
        item.action = [preset] { ProfileEditor::create(preset); };
        items.push_back(item);
    }
    items.push_back(MenuItem::separator());
    MenuItem blank;
    blank.title = "Blank";
    blank.image = "square.dashed";
    blank.action = [] { ProfileEditor::create(); };
    items.push_back(blank);
    return items;
}

std::vector<MenuItem> moreMenu(const DockProfile& profile, bool isActive, bool canRemove,
                               std::function<DockModel*()> model) {
    // The actions keep the id and not the profile, so they act on whatever the store holds under
    // that id when the item is chosen.
    const UUID id = profile.id;
    MenuItem switchTo;
    switchTo.title = "Switch to This Profile";
    switchTo.enabled = !isActive;
    switchTo.action = [id, model] {
        // Both the function and the model it returns may be missing while there is no dock; the
        // item then does nothing.
        if (DockModel* dock = model ? model() : nullptr)
            dock->switchProfile(id, true);
    };
    MenuItem duplicate;
    duplicate.title = "Duplicate";
    duplicate.action = [id] {
        // The editor opens on the copy, not on the original, and stays closed if no copy was made.
        if (const auto copy = DockProfileStore::shared().duplicate(id))
            ProfileEditor::edit(copy->id);
    };
    MenuItem remove;
    remove.title = "Remove Profile";
    // The page passes false when only one profile is left, so the last one can't be removed from
    // here.
    remove.enabled = canRemove;
    remove.action = [id] { DockProfileStore::shared().remove(id); };
    return {switchTo, duplicate, MenuItem::separator(), remove};
}

View profileRow(const DockProfile& profile, std::size_t index, bool isActive, bool hotKeys, bool canRemove, View handle,
                const std::function<DockModel*()>& model) {
    const UUID id = profile.id;
    // The menu is put together at the click, but from the values this row was built with. They are
    // captured by copy because the click comes after this function has returned.
    View more = Button(Symbol("ellipsis.circle"),
                       [profile, isActive, canRemove, model] {
                           Services::shared().menus().popUp(moreMenu(profile, isActive, canRemove, model),
                                                            Services::shared().pointer().location());
                       })
                    .help("More for " + profile.name)
                    .testId("profiles.more." + id.uuidString());
    View trailing = HStack(
        Alignment::center, 6,
        {Button("Edit\u2026", [id] { ProfileEditor::edit(id); }).testId("profiles.edit." + id.uuidString()), more});
    View label =
        SettingsRows::rowLabel(SettingsRows::Icon::custom(ProfileBadge(profile, 22, true)),
                               ProfilesPage::title(profile), ProfilesPage::subtitle(profile, index, isActive, hotKeys));
    // A double tap does the same as the Edit button, and both find the profile by its id.
    return SettingsRows::orderedRow(handle, label, trailing)
        .maxWidth(Alignment::leading)
        .onDoubleTap([id] { ProfileEditor::edit(id); })
        .testId("profiles.row." + id.uuidString());
}

View timePicker(const std::string& identity, int minutes, std::function<void(int)> write) {
    const Calendar calendar = Calendar::current();
    // The picker works on a full date, so the minutes are laid on today's midnight: 540 becomes
    // 32400 seconds after it. The day itself has no meaning here.
    const Date today = calendar.startOfDay(MainQueue::shared().now());
    const Date shown(today.secondsSince1970 + minutes * 60.0);
    return DatePicker(
        identity, shown,
        [write, calendar](Date picked) {
            // Only the hour and the minute are read back, so a picked 17:30 is written as 17 * 60
            // + 30 = 1050 whatever its date.
            const auto parts = calendar.components(picked);
            write(ProfileRuleDraft::minutes(parts.hour, parts.minute));
        },
        DatePickerElements::hourAndMinute);
}

// The rows of a rule's kind, with the footer that explains it.
struct KindRows {
    std::vector<View> rows;
    std::string footer;
};

View weekdayButtons(ProfilesPageState& state, const ProfileRuleDraft& draft) {
    std::vector<View> days;
    const auto& letters = ProfileRulesTexts::veryShortWeekdayNames();
    const auto& full = ProfileRulesTexts::weekdayNames();
    // The row starts on Monday and ends on Sunday, though the day numbers start with Sunday as 1.
    for (int day : {2, 3, 4, 5, 6, 7, 1}) {
        const bool on = draft.weekdays.contains(day);
        // Day numbers start at 1 and the name lists at 0 with Sunday, so day 2 reads index 1,
        // Monday.
        View look = Text(letters[static_cast<std::size_t>(day - 1)])
                        .font(Font::system(11, Weight::semibold))
                        .foregroundStyle(on ? Paint(Color::white) : Paint(Style::primary))
                        .frame(22, 22)
                        .background(Circle().fill(on ? Paint(Style::accent) : Paint(Style::primary).opacity(0.08)));
        // One-letter names can repeat, as the T of Tuesday and Thursday does in English, so the
        // full name goes into the help text and the day number into the test id.
        days.push_back(Button(look,
                              [&state, day] {
                                  // The draft is reached through state at the click and not
                                  // through the reference passed in, so the editor must still be
                                  // open then. This holds for the other controls of the sheet too.
                                  state.editing->toggleDay(day);
                                  state.changed();
                              })
                           .help(full[static_cast<std::size_t>(day - 1)])
                           .testId("rule.day." + std::to_string(day)));
    }
    return HStack(Alignment::center, 4, days);
}

KindRows scheduleRows(ProfilesPageState& state, const ProfileRuleDraft& draft) {
    KindRows kind;
    kind.rows.push_back(SettingsRows::labelledRow("Days", weekdayButtons(state, draft)));
    // From and Until are written one by one with no check against each other. A From of 1320 and
    // an Until of 360 is a valid rule from 22:00 to 6:00, and isValid looks only at the days.
    kind.rows.push_back(SettingsRows::labelledRow("From", timePicker("rule.from", draft.start, [&state](int m) {
                                                      state.editing->start = m;
                                                      state.changed();
                                                  })));
    kind.rows.push_back(SettingsRows::labelledRow("Until", timePicker("rule.until", draft.end, [&state](int m) {
                                                      state.editing->end = m;
                                                      state.changed();
                                                  })));
    kind.footer = "An Until earlier than From runs past midnight; the same time for both is the whole day.";
    return kind;
}

KindRows displayRows(ProfilesPageState& state, const ProfileRuleDraft& draft, ProfileAutoSwitch& switcher) {
    KindRows kind;
    // The list joins the displays connected now with the one the draft names, so a rule for an
    // unplugged display still shows its choice.
    const auto choices = draft.displayChoices(switcher.context().externalDisplays);
    // The entry for any display takes index 0, which shifts each named display up by one:
    // choices[0] is picker index 1.
    std::vector<std::string> labels{"Any External Display"};
    labels.insert(labels.end(), choices.begin(), choices.end());
    int selection = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // A draft without a name equals none of the choices, so the selection stays at 0, the
        // entry for any display.
        if (draft.displayName == choices[i])
            selection = static_cast<int>(i) + 1;
    }
    kind.rows.push_back(SettingsRows::labelledRow(
        "Display", Picker(
                       labels, selection,
                       [&state, choices](int index) {
                           // This undoes the shift: index 2 picks choices[1], and index 0 clears
                           // the name. The choices are captured by copy, so the index fits the
                           // list that was shown even if a display has come or gone since.
                           state.editing->displayName =
                               index <= 0 ? std::nullopt
                                          : std::optional<std::string>(choices[static_cast<std::size_t>(index - 1)]);
                           state.changed();
                       },
                       PickerStyle::menu)));
    kind.footer =
        "Applies while the display is connected (or, for Any, while any display besides the computer's own is).";
    return kind;
}

KindRows wifiRows(ProfilesPageState& state, const ProfileRuleDraft& draft, ProfileAutoSwitch& switcher) {
    KindRows kind;
    // Read once per build: the button fills in the name known when the row was drawn, and the same
    // value decides below whether a reason has to be shown.
    const auto current = switcher.context().network;
    kind.rows.push_back(HStack(Alignment::center, 8,
                               {Text("Network"),
                                TextField("Network name", draft.network,
                                          [&state](const std::string& t) {
                                              // The text is kept as typed, spaces included.
                                              // Trimming waits for isValid and trigger, so typing
                                              // is not disturbed by it.
                                              state.editing->network = t;
                                              state.changed();
                                          })
                                    .testId("rule.network"),
                                Button("Use Current", [&state, current] {
                                    // The button is disabled without a current network; the test
                                    // also keeps the empty optional from being read should the
                                    // action run anyway.
                                    if (current)
                                        state.editing->network = *current;
                                    state.changed();
                                }).disabled(!current)}));
    // The reason for a missing name is shown only while no network name is known. The Allow button
    // comes with it only while the permission can still be asked for; otherwise the text stands
    // alone.
    if (!current) {
        const auto status = ProfileRulesTexts::wifiStatus(switcher.locationStatus());
        if (status.offersAllow)
            kind.rows.push_back(HStack(Alignment::center, 8,
                                       {secondary(status.text).fixedSize(false, true).maxWidth(Alignment::leading),
                                        Button("Allow\u2026", [&switcher] {
                                            switcher.requestLocationAuthorization();
                                        }).testId("rule.allowLocation")}));
        else
            kind.rows.push_back(secondary(status.text).fixedSize(false, true));
    }
    kind.footer = "Applies while this computer is on the network. The name is matched whatever its capitals.";
    return kind;
}

KindRows kindRows(ProfilesPageState& state, const ProfileRuleDraft& draft, ProfileAutoSwitch& switcher) {
    // Only the rows of the chosen kind are built. The draft keeps the fields of the other kinds,
    // so switching the kind back and forth loses nothing before saving.
    switch (draft.kind) {
    case ProfileRuleDraft::Kind::schedule: return scheduleRows(state, draft);
    case ProfileRuleDraft::Kind::display: return displayRows(state, draft, switcher);
    case ProfileRuleDraft::Kind::wifi: return wifiRows(state, draft, switcher);
    }
    // Reached only if the kind holds a value outside the enum; the form then shows no rows for it.
    return {};
}

// Which profile the rule picks and the kind of rule, then the kind's own rows.
View ruleForm(ProfilesPageState& state, const ProfileRuleDraft& draft, const std::vector<UUID>& ids,
              const std::vector<std::string>& names, int chosen, const KindRows& kind) {
    using Kind = ProfileRuleDraft::Kind;
    // ids and names must run in the same order, since the picker shows the names and its index is
    // looked up in the ids. chosen is -1 when the draft's profile is not among them.
    return VStack(
        Alignment::leading, 16,
        {SettingsRows::section(
             "",
             {SettingsRows::labelledRow("Use Profile", Picker(
                                                           names, chosen,
                                                           [&state, ids](int index) {
                                                               // The bounds are tested before the lookup, so an
                                                               // index outside the list leaves the rule's profile
                                                               // as it was.
                                                               if (index >= 0 && index < static_cast<int>(ids.size()))
                                                                   state.editing->rule.profile =
                                                                       ids[static_cast<std::size_t>(index)];
                                                               state.changed();
                                                           },
                                                           PickerStyle::menu)
                                                           .testId("rule.profile")),
              SettingsRows::labelledRow("When", Picker({"Schedule", "Display", "Wi-Fi"}, static_cast<int>(draft.kind),
                                                       [&state](int index) {
                                                           // The index is cast straight to Kind, so the
                                                           // picker's labels must stay in the enum's order: 0
                                                           // schedule, 1 display, 2 Wi-Fi. A new kind needs its
                                                           // label at the matching place.
                                                           state.editing->kind = static_cast<Kind>(index);
                                                           state.changed();
                                                       }))}),
         SettingsRows::section("", kind.rows, kind.footer)});
}

View ruleEditorButtons(ProfilesPageState& state, ProfileAutoSwitch& switcher, bool isNew, bool valid) {
    return HStack(Alignment::center, 8,
                  {Spacer(8),
                   Button("Cancel",
                          [&state] {
                              // Dropping the draft is all that cancelling takes, because the edits
                              // were made to a copy and the switcher's rules were not touched.
                              state.editing.reset();
                              state.changed();
                          })
                       .keyboardShortcut(KeyboardShortcut{"escape", KeyModifier::none})
                       .testId("rule.cancel"),
                   Button(
                       isNew ? "Add Rule" : "Save",
                       [&state, &switcher] {
                           // The finished rule is taken out first, because the reset on the next
                           // line destroys the draft it comes from.
                           const ProfileRule rule = state.editing->saved();
                           state.editing.reset();
                           // The list is read at the click, so changes made to other rules since
                           // the sheet opened are kept. Whether the rule is replaced or appended
                           // depends on its id, not on isNew, which only picks the button's title.
                           switcher.setRules(ProfileRulesTexts::saving(switcher.rules(), rule));
                           state.changed(); // the sheet closes
                       },
                       ButtonStyle::borderedProminent)
                       .keyboardShortcut(KeyboardShortcut{"return", KeyModifier::none})
                       .disabled(!valid)
                       .testId("rule.save")})
        .padding(EdgeInsets{0, 20, 20, 20});
}

View ruleLabel(const ProfileRule& rule, const std::vector<DockProfile>& profiles, bool twelveHour) {
    const auto profile =
        std::find_if(profiles.begin(), profiles.end(), [&](const DockProfile& p) { return p.id == rule.profile; });
    const Color dot = profile == profiles.end() ? Color::gray : DockTint::profileColor(profile->color);
    const std::string name = profile == profiles.end() ? ProfileRulesTexts::deletedProfile : profile->name;
    return VStack(Alignment::leading, 1,
                  {HStack(Alignment::center, 6,
                          {Circle().fill(Paint(dot)).frame(8, 8),
                           Text(name).foregroundStyle(rule.isOn ? Paint(Style::primary) : Paint(Style::secondary))}),
                   Text(ProfileRulesTexts::describe(rule.trigger, twelveHour, ProfileRulesTexts::shortWeekdayNames()))
                       .font(Font::caption())
                       .foregroundStyle(Paint(Style::secondary))
                       .lineLimit(1)});
}

View ruleSwitches(ProfileAutoSwitch& switcher, const ProfileRule& rule) {
    // The id is captured by copy and the rules are read again when a control is used, so neither
    // action puts back an old list or relies on the rule reference after the row is built.
    const UUID ruleID = rule.id;
    return HStack(Alignment::center, 8,
                  {Toggle("", rule.isOn,
                          [&switcher, ruleID](bool on) {
                              switcher.setRules(ProfileRulesTexts::switching(switcher.rules(), ruleID, on));
                          })
                       .scaleEffect(0.75)
                       .help(rule.isOn ? "Turn this rule off" : "Turn this rule on"),
                   SettingsRows::removeButton("Remove this rule", [&switcher, ruleID] {
                       switcher.setRules(ProfileRulesTexts::removing(switcher.rules(), ruleID));
                   })});
}

// One rule of the list; a tap opens it in the editor.
View ruleRow(ProfilesPageState& state, ProfileAutoSwitch& switcher, const ProfileRule& rule,
             const std::vector<DockProfile>& profiles, bool twelveHour, std::size_t ruleCount, View handle) {
    View label = ruleLabel(rule, profiles, twelveHour);
    const UUID ruleID = rule.id;
    // The tap happens later, when the switcher's list may have been replaced, so the action keeps
    // its own copy of the rule and not the reference.
    const ProfileRule copy = rule;
    View trailing = ruleSwitches(switcher, rule);
    // The drag handle appears only from two rules on, as a single rule has nowhere to move.
    return SettingsRows::orderedRow(ruleCount >= 2 ? std::optional<View>(handle) : std::nullopt, label, trailing)
        .maxWidth(Alignment::leading)
        .background(Rectangle().fill(Paint(Color::clear)))
        .onTap([&state, copy] {
            const auto& list = DockProfileStore::shared().profiles.get();
            // The profile ids are collected at the tap, so a profile deleted since the row was
            // built counts as gone and load points the draft at the active one.
            std::vector<UUID> profileIDs;
            for (const auto& p : list)
                profileIDs.push_back(p.id);
            state.editing = ProfileRuleDraft::load(copy, profileIDs, DockProfileStore::shared().activeID.get());
            state.changed();
        })
        .help("Click to edit")
        .testId("rules.row." + ruleID.uuidString());
}

View addRuleButton(ProfilesPageState& state) {
    return Button("Add Rule",
                  [&state] {
                      const UUID active = DockProfileStore::shared().activeID.get();
                      std::vector<UUID> profileIDs;
                      for (const auto& p : DockProfileStore::shared().profiles.get())
                          profileIDs.push_back(p.id);
                      // The new rule goes through load like a stored one, so the draft's fields
                      // are filled the same way. It is not in the switcher's list until Save, so
                      // cancelling leaves nothing behind.
                      state.editing = ProfileRuleDraft::load(ProfileRulesTexts::newRule(active), profileIDs, active);
                      state.changed();
                  })
        .testId("profiles.auto");
}

View rulesFootnote(ProfileAutoSwitch& switcher) {
    return VStack(Alignment::leading, 4,
                  {secondary("The first rule that applies, from the top, picks the profile. Harbex switches when that "
                             "changes, so a profile you choose yourself stays until then. Shortcuts and other "
                             "automations, a Focus's included, can switch too by opening harbex://profile?name=Work."),
                   Text(ProfileRulesTexts::nowText(switcher.context()))
                       .font(Font::callout())
                       .foregroundStyle(Paint(Style::tertiary))})
        .padding(Edge::leading, 4);
}

// The profile keys, and where else the profile is switched.
View switchingSection(bool hotKeys) {
    const std::string statusMenuNote =
        "Switch profiles from Harbex's icon in " + DesktopWords::statusArea() + ", which ticks the one in use.";
    // Where the keys work only with Harbex in front, the footer says so before the note on the
    // status icon; elsewhere the note stands alone.
    return SettingsRows::anchor(
        "profiles.switching",
        SettingsRows::section(
            "Switching",
            {SettingsRows::anchor(
                "profiles.hotKeys",
                Toggle("Switch with " + DesktopWords::profileKeys("1\u20139"), hotKeys,
                       [](bool on) { DockSettings::profileHotKeys.set(*UserDefaults::standard(), on); })
                    .testId("profiles.hotKeys"))},
            HotKeys::shared().reach() == HotKeys::Reach::insideHarbex
                ? "This desktop offers no global shortcuts: the keys switch profiles only while Harbex is in front. " +
                      statusMenuNote
                : statusMenuNote));
}

View addProfileButton() {
    return Button(HStack(Alignment::center, 4, {Text("Add Profile"), Symbol("chevron.down").symbolSize(9)}),
                  [] { Services::shared().menus().popUp(addProfileMenu(), Services::shared().pointer().location()); })
        .testId("profiles.add");
}

} // namespace

View ProfileRuleEditor(ProfilesPageState& state, ProfileAutoSwitch& switcher, bool isNew) {
    // state.editing must hold a draft, as it is read without a test; ProfilesSettingsView checks
    // this before it calls.
    auto& draft = *state.editing;
    const auto& profiles = DockProfileStore::shared().profiles.get();
    std::vector<UUID> ids;
    std::vector<std::string> names;
    // Stays at -1 when the draft's profile is not in the store, for instance if it was removed
    // while the sheet was open.
    int chosen = -1;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        ids.push_back(profiles[i].id);
        names.push_back(profiles[i].name);
        if (profiles[i].id == draft.rule.profile)
            chosen = static_cast<int>(i);
    }
    const KindRows kind = kindRows(state, draft, switcher);
    // Worked out again on each build, so Save follows the edits: turning off the last day disables
    // it and turning one on enables it. It is also refused when the chosen profile no longer
    // exists.
    const bool valid = draft.isValid(ids);
    View form = ruleForm(state, draft, ids, names, chosen, kind);
    View buttons = ruleEditorButtons(state, switcher, isNew, valid);
    return VStack(Alignment::leading, 0, {form.padding(20), buttons})
        .frameWidth(440)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::windowBackground)))
        .shadow(Shadow{Color::black.opacity(0.25), 20, 0, 8})
        .testId("rule.editor");
}

View ProfileRulesSection(ProfilesPageState& state, ProfileAutoSwitch& switcher) {
    const auto& rules = switcher.rules();
    std::vector<UUID> ids;
    for (const auto& rule : rules)
        ids.push_back(rule.id);
    // The drag model must have the current ids before the list below is built from it, or added
    // rules would be missing and removed ones would linger.
    follow(state.ruleOrder, ids);
    state.ruleOrder.onMove = [&switcher](const std::set<std::size_t>& from, std::size_t to) {
        // The offsets count rows as shown, which is also the order of the rules. With rules A, B,
        // C, moving row 0 to destination 3 gives B, C, A, and so changes which rule is tried
        // first.
        switcher.setRules(ProfilesPage::moved(switcher.rules(), from, to));
    };
    const auto& profiles = DockProfileStore::shared().profiles.get();
    // The cached answer spares asking ICU for a pattern generator on each build.
    const bool twelveHour = ProfileRulesTexts::cachedTwelveHour();
    std::vector<View> rows;
    if (rules.empty())
        rows.push_back(secondary("No rules yet. Add one to switch to a profile at set times, when a display is "
                                 "connected or on a Wi-Fi network."));
    else
        rows.push_back(SettingsRows::reorderableList<UUID>(
            state.ruleOrder, 40, 0, [](const UUID& id) { return id.uuidString(); },
            [&](const UUID& id, View handle) {
                // The drag model hands back only an id, so the rule is looked up again; an id with
                // no rule gets an empty view.
                const auto rule =
                    std::find_if(rules.begin(), rules.end(), [&](const ProfileRule& r) { return r.id == id; });
                if (rule == rules.end())
                    return EmptyView();
                return ruleRow(state, switcher, *rule, profiles, twelveHour, rules.size(), std::move(handle));
            }));
    View add = addRuleButton(state);
    return VStack(
               Alignment::leading, 6,
               {SettingsRows::anchor("profiles.auto",
                                     SettingsRows::sectionHeader("Automatic Switching", add).padding(Edge::leading, 4)),
                VStack(Alignment::leading, 0, rows)
                    .paddingHorizontal(12)
                    .paddingVertical(6)
                    .maxWidth(Alignment::leading)
                    .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04))),
                rulesFootnote(switcher)})
        // While the section shows, the switcher keeps its context fresh even without rules.
        .onAppear([&switcher] {
            // The flag is set before evaluate, so that call already runs with the section counted
            // as showing.
            switcher.isShowingRules = true;
            switcher.evaluate();
        })
        .onDisappear([&switcher] { switcher.isShowingRules = false; });
}

View ProfilesSettingsView(ProfilesPageState& state, const ProfilesPageServices& services) {
    // The value read here is not used; edits that call state.changed() pass no other data to this
    // function.
    state.revision.get();
    auto& store = DockProfileStore::shared();
    const auto& profiles = store.profiles.get();
    std::vector<UUID> ids;
    for (const auto& p : profiles)
        ids.push_back(p.id);
    // As with the rules, the drag model must match the store before the list is built from it.
    follow(state.profileOrder, ids);
    state.profileOrder.onMove = [](const std::set<std::size_t>& from, std::size_t to) { ProfilesPage::move(from, to); };
    const bool hotKeys = SettingValue::flag(DockSettings::profileHotKeys);
    const UUID active = store.activeID.get();
    const auto model = services.model;
    View list = SettingsRows::reorderableList<UUID>(
        state.profileOrder, 44, 0, [](const UUID& id) { return id.uuidString(); },
        [&profiles, active, hotKeys, model](const UUID& id, View handle) {
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                // The position found here also becomes the row's index, so the second profile, at
                // 1, shows key 2, and a drag changes the key. Remove is offered only while more
                // than one profile exists.
                if (profiles[i].id == id)
                    return profileRow(profiles[i], i, id == active, hotKeys, profiles.size() > 1, handle, model);
            }
            return EmptyView();
        });
    View add = addProfileButton();
    std::vector<View> sections{
        VStack(
            Alignment::leading, 6,
            {SettingsRows::anchor("profiles.list", SettingsRows::sectionHeader("Available Profiles", add)
                                                       .padding(Edge::leading, 4)
                                                       .testId("profiles.list")),
             list.paddingHorizontal(12)
                 .paddingVertical(4)
                 .maxWidth(Alignment::leading)
                 .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04))),
             secondary("Edit\u2026 opens a profile's look and its Dock in the profile editor. Drag a profile to change "
                       "its place in " +
                       std::string(PlatformWorld::isDesktop() ? "Harbex's menu" : "the menu bar") + " and its " +
                       DesktopWords::profileKeys("") + " shortcut.")
                 .padding(Edge::leading, 4)}),
    };
    // Without a switcher there is nothing to hold or apply rules, so the section is left out and
    // the sheet below can't open.
    if (services.switcher)
        sections.push_back(ProfileRulesSection(state, *services.switcher));
    sections.push_back(switchingSection(hotKeys));
    View page = VStack(Alignment::leading, 20, sections).padding(20).maxWidth(Alignment::leading);
    // The page keeps its place in the tree whether or not the sheet is over it:
    // a page that moved would leave and come back, and the switching section
    // would stop keeping the switcher's context fresh.
    View dim = EmptyView(), sheet = EmptyView();
    if (state.editing && services.switcher) {
        const UUID editingID = state.editing->rule.id;
        const auto& rules = services.switcher->rules();
        // A draft is new when no stored rule has its id. This is worked out on each build and not
        // remembered, so the button reads Save for a rule that came from the list and Add Rule for
        // one that did not.
        const bool isNew =
            std::none_of(rules.begin(), rules.end(), [&](const ProfileRule& r) { return r.id == editingID; });
        dim = Rectangle().fill(Paint(Color::black.opacity(0.12)));
        sheet = ProfileRuleEditor(state, *services.switcher, isNew).padding(Edge::top, 40);
    }
    // The three places are filled on every build, with empty views for the dimming and the sheet
    // while no rule is being edited.
    return ZStack(Alignment::top, {page, dim, sheet});
}

} // namespace harbex
