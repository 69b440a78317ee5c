/*
 * Builds a date picker as a row of separately editable fields taken from the locale's date
 * pattern. The pattern is parsed into fields and the text between them, and each field becomes a
 * tappable label, with a pair of stepping arrows at the end. Taps, keys and accessibility actions
 * work on copies of one input value, which computes a new date and passes it to a single commit
 * step that applies the minimum and reports the change. The picker does not store the date: the
 * caller supplies it on each build. Only the selected field and the digits typed so far persist,
 * as state keyed by the picker's identity.
 */
#include "UI/DatePicker.h"

#include "Foundation/DatePatterns.h"
#include "UI/State.h"

#include <algorithm>
#include <vector>

namespace harbex::ui {

namespace {

// The two hour kinds step alike but read digits differently: hour takes the number as it is, while
// hour12 combines it with the current half of the day.
enum class FieldKind { year, month, day, hour, hour12, minute, dayPeriod };

struct Field {
    FieldKind kind;
    std::string pattern; // how ICU shows it ("MM", "h", "a")
    // Reaching this count moves the selection on; zero makes the field ignore digits.
    int digits = 2;      // typed digits that fill it (none for the day period)
};

// What the picker shows, left to right: a field, or text between fields.
struct Piece {
    int field = -1;        // index into the fields; -1 for text
    std::string text;      // text as it stands
    std::string formatted; // a pattern letter run the picker does not edit (an era): shown, never selected
};

// Fields keep the order of the pattern. A field's position here is also the number that the
// selection state, the pieces and the test ids use.
struct Form {
    std::vector<Field> fields;
    std::vector<Piece> pieces;
};

// Maps a run of one pattern letter to an editable field, folding related letters together: k is
// shown as H, and K as h. Letters without a field, such as an era or a weekday, give nullopt, and
// the run is then shown but cannot be selected.
std::optional<Field> fieldFor(char letter, int count) {
    switch (letter) {
    case 'y':
    case 'u':
    case 'Y': return Field{FieldKind::year, "y", 4};
    case 'M':
    // A numeric month gets at least two letters, so M becomes MM, while longer runs such as MMM
    // keep their length and show a name. Digits typed into a named month still count as the
    // month's number.
    case 'L': return Field{FieldKind::month, std::string(std::size_t(std::max(count, 2)), letter), 2};
    case 'd': return Field{FieldKind::day, count >= 2 ? "dd" : "d", 2};
    case 'H':
    case 'k': return Field{FieldKind::hour, count >= 2 ? "HH" : "H", 2};
    case 'h':
    case 'K': return Field{FieldKind::hour12, count >= 2 ? "hh" : "h", 2};
    case 'm': return Field{FieldKind::minute, "mm", 2};
    case 'a':
    case 'b':
    case 'B': return Field{FieldKind::dayPeriod, "a", 0};
    default: return std::nullopt;
    }
}

// The fields and the text between them, read from the locale's own pattern.
Form formOf(DatePickerElements elements, const std::string& locale) {
    // In an ICU skeleton, j asks for the hour in the locale's preferred cycle, which is what
    // brings in a day period field for 12-hour locales.
    const char* skeleton = elements == DatePickerElements::date            ? "yMMdd"
                           : elements == DatePickerElements::hourAndMinute ? "jmm"
                                                                           : "yMMddjmm";
    std::string pattern = localizedDatePattern(skeleton, locale);
    // Without a pattern from the locale, a fixed numeric 24-hour one keeps the picker usable.
    if (pattern.empty())
        pattern = elements == DatePickerElements::date            ? "y-MM-dd"
                  : elements == DatePickerElements::hourAndMinute ? "HH:mm"
                                                                  : "y-MM-dd HH:mm";
    Form form;
    // Appends to the last piece if that is plain text and starts a new piece otherwise, so
    // neighbouring literals end up in one label. For "d 'de' MMMM" the pieces are the day, " de "
    // and the month.
    auto text = [&](const std::string& more) {
        if (form.pieces.empty() || form.pieces.back().field >= 0 || !form.pieces.back().formatted.empty())
            form.pieces.push_back(Piece{});
        form.pieces.back().text += more;
    };
    // The loop header does not advance i, so every branch must move it past what it consumed.
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            // Quoted text; two quotes are one quote, inside quotes or out.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                text("'");
                i += 2;
                continue;
            }
            std::string quoted;
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] == '\'' && i + 1 < pattern.size() && pattern[i + 1] == '\'')
                    quoted += pattern[++i];
                else if (pattern[i] == '\'')
                    break;
                else
                    quoted += pattern[i];
            }
            // Steps over the closing quote. If the quote was never closed, i ends up beyond the
            // size and the loop stops.
            ++i;
            text(quoted);
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::size_t run = i;
            while (run < pattern.size() && pattern[run] == c)
                ++run;
            const int count = int(run - i);
            if (auto field = fieldFor(c, count)) {
                // The index is taken before the field is appended, so it names the field added on
                // the next line.
                form.pieces.push_back(Piece{int(form.fields.size()), {}, {}});
                form.fields.push_back(std::move(*field));
            } else {
                form.pieces.push_back(Piece{-1, {}, pattern.substr(i, run - i)});
            }
            i = run;
            continue;
        }
        // Multi-byte UTF-8 characters arrive here one byte at a time, and merging into a single
        // piece puts them back together.
        text(std::string(1, c));
        ++i;
    }
    return form;
}

// The default covers both hour kinds. The day period would also land there, so callers handle it
// beforehand: stepping switches halves instead, and digits are not accepted for it.
Calendar::Component componentOf(FieldKind kind) {
    switch (kind) {
    case FieldKind::year: return Calendar::Component::year;
    case FieldKind::month: return Calendar::Component::month;
    case FieldKind::day: return Calendar::Component::day;
    case FieldKind::minute: return Calendar::Component::minute;
    default: return Calendar::Component::hour;
    }
}

// The date with one field set to `value`, the day kept inside its month.
std::optional<Date> withField(const Calendar& calendar, Date date, Calendar::Component component, int value) {
    DateComponents c = calendar.components(date);
    switch (component) {
    case Calendar::Component::year: c.year = std::clamp(value, 1, 9999); break;
    case Calendar::Component::month: c.month = std::clamp(value, 1, 12); break;
    // Only the lower bound is applied here; the upper one depends on the month and follows below.
    case Calendar::Component::day: c.day = std::max(1, value); break;
    case Calendar::Component::hour: c.hour = std::clamp(value, 0, 23); break;
    case Calendar::Component::minute: c.minute = std::clamp(value, 0, 59); break;
    default: break;
    }
    // A new year or month can make the old day too large: 31 January with the month set to 2
    // becomes 28 or 29 February. The month's length is looked up from its first day, because the
    // 31st may not exist in it.
    if (component != Calendar::Component::day) {
        DateComponents first = c;
        first.day = 1;
        if (const auto month = calendar.date(first))
            c.day = std::min(c.day, calendar.numberOfDaysInMonth(*month));
    } else if (const auto month = calendar.date(DateComponents{c.year, c.month, 1})) {
        c.day = std::min(c.day, calendar.numberOfDaysInMonth(*month));
    }
    // Edits work in whole minutes, so setting a field to the number it already shows still changes
    // a date that carried seconds.
    c.second = 0;
    c.nanosecond = 0;
    return calendar.date(c);
}

// The same time of day on the other side of noon, on the same day.
std::optional<Date> otherHalfOfDay(const Calendar& calendar, Date date) {
    // Adding 12 modulo 24 works both ways: 15 becomes 3, and 3 becomes 15.
    return withField(calendar, date, Calendar::Component::hour, (calendar.components(date).hour + 12) % 24);
}

const char* fieldName(FieldKind kind) {
    switch (kind) {
    case FieldKind::year: return "Year";
    case FieldKind::month: return "Month";
    case FieldKind::day: return "Day";
    case FieldKind::hour:
    case FieldKind::hour12: return "Hour";
    case FieldKind::minute: return "Minute";
    case FieldKind::dayPeriod: return "AM/PM";
    }
    return "";
}

// Lowers ASCII letters only and leaves other bytes alone, so UTF-8 text stays intact.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Coordinates are fractions with y growing downward: the upward triangle has its tip at 0.15 and
// its base at 0.85.
View triangle(bool up) {
    using Op = PathElement::Op;
    return up ? Path({{Op::move, {{0.5, 0.15}}},
                      {Op::line, {{0.95, 0.85}}},
                      {Op::line, {{0.05, 0.85}}},
                      {Op::close, {}}})
              : Path({{Op::move, {{0.05, 0.15}}},
                      {Op::line, {{0.95, 0.15}}},
                      {Op::line, {{0.5, 0.85}}},
                      {Op::close, {}}});
}

// What the picker's taps and keys work on. Each handler keeps a copy of its own,
// as the views they sit in outlive the call that made them.
struct DatePickerInput {
    // The date as of the build that made this copy. Steps and comparisons start from it, so a
    // handler sees a new date only once the picker is built again with it.
    Date value;
    std::function<void(Date)> onChange;
    std::optional<Date> minimum;
    std::vector<Field> fields;
    Calendar calendar;
    std::string where; // the locale
    // Index into fields, or -1 while none is selected; keys then act on the first field.
    State<int> selected;
    // Digits entered so far in the selected field. Whatever moves the selection must clear them,
    // or they would run into the next field's number.
    State<std::string> typed;

    void commit(std::optional<Date> date) const;
    std::optional<Date> stepped(FieldKind kind, int by) const;
    void step(int by) const;
    bool keyPressed(const KeyPress& press) const;
    bool selectionMoved(const KeyPress& press) const;
    bool dayPeriodTyped(const KeyPress& press, int index) const;
    void digitTyped(const KeyPress& press, int index) const;
};

// Every change goes through here: never before the minimum, and only when it changes the date.
void DatePickerInput::commit(std::optional<Date> date) const {
    if (!date || !onChange)
        return;
    // A date that is too early is raised to the minimum before the comparison with the current
    // value. Stepping down from the minimum therefore reports nothing.
    if (minimum && *date < *minimum)
        date = minimum;
    if (*date != value)
        onChange(*date);
}

// The day period has just two values, so either direction switches to the other half and the
// amount is ignored.
std::optional<Date> DatePickerInput::stepped(FieldKind kind, int by) const {
    return kind == FieldKind::dayPeriod ? otherHalfOfDay(calendar, value)
                                        : std::optional(calendar.adding(componentOf(kind), by, value));
}

// With no field selected, this selects and steps the first one. There must be at least one field,
// as the index is used unchecked. Half-typed digits are dropped, since the step replaces what they
// were building.
void DatePickerInput::step(int by) const {
    const int index = std::max(0, selected.value());
    if (selected.value() < 0)
        selected.set(index);
    typed.set({});
    commit(stepped(fields[std::size_t(index)].kind, by));
}

// Returns whether the key was used. Stepping, moving and escape are tried first, because they mean
// the same in every field; what remains depends on the kind of the field.
bool DatePickerInput::keyPressed(const KeyPress& press) const {
    if (press.key == "upArrow" || press.key == "downArrow") {
        step(press.key == "upArrow" ? 1 : -1);
        return true;
    }
    if (press.key == "leftArrow" || press.key == "rightArrow" || press.key == "tab")
        return selectionMoved(press);
    if (press.key == "escape" && selected.value() >= 0) {
        selected.set(-1);
        typed.set({});
        return true;
    }
    const int index = std::max(0, selected.value());
    const Field& field = fields[std::size_t(index)];
    if (field.kind == FieldKind::dayPeriod && !press.characters.empty())
        return dayPeriodTyped(press, index);
    if (press.characters.size() == 1 && press.characters[0] >= '0' && press.characters[0] <= '9' && field.digits > 0) {
        digitTyped(press, index);
        return true;
    }
    return false;
}

bool DatePickerInput::selectionMoved(const KeyPress& press) const {
    const int count = int(fields.size());
    // Starting from -1, right arrow or tab lands on field 0. With three fields, tab on index 2 is
    // declined and leaves the state as it was, while right arrow is used up and stays on 2.
    const int by = press.key == "leftArrow" || (press.key == "tab" && press.modifiers == KeyModifier::shift) ? -1 : 1;
    if (press.key == "tab" && (selected.value() + by < 0 || selected.value() + by >= count))
        return false; // tab leaves the picker at its ends
    selected.set(std::clamp(selected.value() + by, 0, count - 1));
    typed.set({});
    return true;
}

// The first letter of AM or PM (in the locale's words) chooses that half of the day.
bool DatePickerInput::dayPeriodTyped(const KeyPress& press, int index) const {
    const std::string letter = lowered(press.characters.substr(0, 1));
    // The other half is tried first. At 15:00, "a" matches AM and moves to 3:00; at 9:00 it
    // matches only the current half, so the key is used up without a change. A letter matching
    // neither is declined.
    const auto other = otherHalfOfDay(calendar, value);
    if (!other || lowered(calendar.format(*other, "a", where)).rfind(letter, 0) != 0)
        return lowered(calendar.format(value, "a", where)).rfind(letter, 0) == 0;
    selected.set(index);
    commit(other);
    return true;
}

// Digits fill the selected field; a full field moves on to the next.
void DatePickerInput::digitTyped(const KeyPress& press, int index) const {
    const Field& field = fields[std::size_t(index)];
    std::string digits = typed.value() + press.characters;
    // The text stays short enough for stoi, because it is cleared once the field is full, at four
    // digits at most.
    int number = std::stoi(digits);
    // In the afternoon, typing 1 gives 13 and then 12 gives 12; in the morning, 12 gives 0.
    if (field.kind == FieldKind::hour12) // 12 is the first hour of its half of the day
        number = number % 12 + (calendar.components(value).hour >= 12 ? 12 : 0);
    // Each digit commits at once, with partial numbers clamped: for a month, 0 first gives 1, and
    // 05 then gives 5.
    commit(withField(calendar, value, componentOf(field.kind), number));
    if (int(digits.size()) >= field.digits) {
        digits.clear();
        selected.set(std::min(index + 1, int(fields.size()) - 1));
    } else {
        selected.set(index);
    }
    typed.set(digits);
}

// Screen readers step each field on its own, as the arrow keys do once it is selected.
std::function<void()> fieldAdjuster(const DatePickerInput& input, FieldKind kind, int by) {
    // Captures the input by value and goes through commit, so the minimum holds here too.
    // Selection and typed digits are left untouched.
    return [input, kind, by] { input.commit(input.stepped(kind, by)); };
}

View datePickerField(const DatePickerInput& input, const std::string& identity, std::size_t i) {
    const bool isSelected = input.selected.value() == int(i);
    // The label is always formatted from the date, so typed digits appear only through the date
    // they produce.
    const std::string shown = input.calendar.format(input.value, input.fields[i].pattern, input.where);
    const FieldKind kind = input.fields[i].kind;
    return Text(shown)
        .foregroundStyle(isSelected ? Paint(Color::white) : Paint(Style::primary))
        .padding(EdgeInsets{1, 2, 1, 2})
        .background(RoundedRectangle(3).fill(isSelected ? Paint(Style::accent) : Paint(Color::clear)))
        .onTap([selected = input.selected, typed = input.typed, i] {
            selected.set(int(i));
            typed.set({});
        })
        .accessibilityRole(AccessibilityRole::slider)
        .accessibilityLabel(fieldName(kind))
        .accessibilityValue(shown)
        .accessibilityAdjustable(fieldAdjuster(input, kind, 1), fieldAdjuster(input, kind, -1))
        .testId(identity + "." + std::to_string(i));
}

// Both arrows act on the selected field through step. The tap handler is attached after the larger
// frame, which gives the small triangles a bigger target.
View datePickerArrows(const DatePickerInput& input, const std::string& identity) {
    return VStack(Alignment::center, 2,
                  {
                      triangle(true)
                          .fill(Style::secondary)
                          .frame(7, 5)
                          .frame(13, 8)
                          .onTap([input] { input.step(1); })
                          .testId(identity + ".up"),
                      triangle(false)
                          .fill(Style::secondary)
                          .frame(7, 5)
                          .frame(13, 8)
                          .onTap([input] { input.step(-1); })
                          .testId(identity + ".down"),
                  })
        .padding(Edge::leading, 4)
        .accessibilityHidden(); // screen readers step the fields themselves
}

} // namespace

View DatePicker(const std::string& identity, Date value, std::function<void(Date)> onChange,
                DatePickerElements elements, std::optional<Date> minimum, const Calendar& calendar,
                const std::string& locale) {
    // Resolved once, so the pattern, the field labels and the AM/PM letters all come from the same
    // locale.
    const std::string where = locale.empty() ? currentLocaleIdentifier() : locale;
    const Form form = formOf(elements, where);
    // Initialised by position, so the order must match the members of DatePickerInput. The
    // calendar is copied in, which lets handlers outlive the reference passed here.
    const DatePickerInput input{value,
                                onChange,
                                minimum,
                                form.fields,
                                calendar,
                                where,
                                State<int>::at(identity + "#field", -1),
                                State<std::string>::at(identity + "#typed", std::string())};

    std::vector<View> row;
    for (const Piece& piece : form.pieces) {
        if (piece.field < 0) {
            const std::string shown =
                piece.formatted.empty() ? piece.text : calendar.format(value, piece.formatted, where);
            row.push_back(Text(shown).foregroundStyle(Style::secondary).accessibilityHidden()); // punctuation: not read
            continue;
        }
        row.push_back(datePickerField(input, identity, std::size_t(piece.field)));
    }
    row.push_back(datePickerArrows(input, identity));
    return HStack(Alignment::center, 0, std::move(row))
        .font(Font::system(13, Weight::medium).monospacedDigits())
        .onKeyPress([input](const KeyPress& press) { return input.keyPressed(press); })
        .id(identity);
}

} // namespace harbex::ui
