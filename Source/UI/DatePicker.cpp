#include "UI/DatePicker.h"

#include "UI/State.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace harbex::ui {

namespace {

struct Field {
    Calendar::Component component;
    int digits;
    std::string separatorAfter;
};

std::vector<Field> fieldsOf(DatePickerElements elements) {
    std::vector<Field> fields;
    if (elements != DatePickerElements::hourAndMinute)
        fields.insert(fields.end(), {{Calendar::Component::year, 4, "-"}, {Calendar::Component::month, 2, "-"},
                                     {Calendar::Component::day, 2, ""}});
    if (elements != DatePickerElements::date) {
        if (!fields.empty())
            fields.back().separatorAfter = "  ";
        fields.insert(fields.end(), {{Calendar::Component::hour, 2, ":"}, {Calendar::Component::minute, 2, ""}});
    }
    return fields;
}

int valueOf(const DateComponents& c, Calendar::Component component) {
    switch (component) {
    case Calendar::Component::year: return c.year;
    case Calendar::Component::month: return c.month;
    case Calendar::Component::day: return c.day;
    case Calendar::Component::hour: return c.hour;
    case Calendar::Component::minute: return c.minute;
    default: return 0;
    }
}

// The date with one field set to `value`, the day kept inside its month.
std::optional<Date> withField(const Calendar& calendar, Date date, Calendar::Component component, int value) {
    DateComponents c = calendar.components(date);
    switch (component) {
    case Calendar::Component::year: c.year = std::clamp(value, 1, 9999); break;
    case Calendar::Component::month: c.month = std::clamp(value, 1, 12); break;
    case Calendar::Component::day: c.day = std::max(1, value); break;
    case Calendar::Component::hour: c.hour = std::clamp(value, 0, 23); break;
    case Calendar::Component::minute: c.minute = std::clamp(value, 0, 59); break;
    default: break;
    }
    if (component != Calendar::Component::day) {
        DateComponents first = c;
        first.day = 1;
        if (const auto month = calendar.date(first))
            c.day = std::min(c.day, calendar.numberOfDaysInMonth(*month));
    } else if (const auto month = calendar.date(DateComponents{c.year, c.month, 1})) {
        c.day = std::min(c.day, calendar.numberOfDaysInMonth(*month));
    }
    c.second = 0;
    c.nanosecond = 0;
    return calendar.date(c);
}

std::string padded(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

View triangle(bool up) {
    using Op = PathElement::Op;
    return up ? Path({{Op::move, {{0.5, 0.15}}}, {Op::line, {{0.95, 0.85}}}, {Op::line, {{0.05, 0.85}}}, {Op::close, {}}})
              : Path({{Op::move, {{0.05, 0.15}}}, {Op::line, {{0.95, 0.15}}}, {Op::line, {{0.5, 0.85}}}, {Op::close, {}}});
}

} // namespace

View DatePicker(const std::string& identity, Date value, std::function<void(Date)> onChange, DatePickerElements elements,
                std::optional<Date> minimum, const Calendar& calendar) {
    const std::vector<Field> fields = fieldsOf(elements);
    const State<int> selected = State<int>::at(identity + "#field", -1);
    const State<std::string> typed = State<std::string>::at(identity + "#typed", std::string());
    const DateComponents shown = calendar.components(value);

    // Every change goes through here: never before the minimum, and only when it changes the date.
    auto commit = [value, onChange, minimum](std::optional<Date> date) {
        if (!date || !onChange)
            return;
        if (minimum && *date < *minimum)
            date = minimum;
        if (*date != value)
            onChange(*date);
    };
    auto step = [=](int by) {
        const int index = std::max(0, selected.value());
        if (selected.value() < 0)
            selected.set(index);
        typed.set({});
        commit(calendar.adding(fields[std::size_t(index)].component, by, value));
    };

    std::vector<View> row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        const bool isSelected = selected.value() == int(i);
        row.push_back(Text(padded(valueOf(shown, field.component), field.digits))
                          .foregroundStyle(isSelected ? Paint(Color::white) : Paint(Style::primary))
                          .padding(EdgeInsets{1, 2, 1, 2})
                          .background(RoundedRectangle(3).fill(isSelected ? Paint(Style::accent) : Paint(Color::clear)))
                          .onTap([selected, typed, i] {
                              selected.set(int(i));
                              typed.set({});
                          })
                          .testId(identity + "." + std::to_string(i)));
        if (!field.separatorAfter.empty())
            row.push_back(Text(field.separatorAfter).foregroundStyle(Style::secondary));
    }
    row.push_back(VStack(Alignment::center, 2, {
                      triangle(true).fill(Style::secondary).frame(7, 5).frame(13, 8).onTap([step] { step(1); })
                          .testId(identity + ".up"),
                      triangle(false).fill(Style::secondary).frame(7, 5).frame(13, 8).onTap([step] { step(-1); })
                          .testId(identity + ".down"),
                  })
                      .padding(Edge::leading, 4));

    auto keys = [=](const KeyPress& press) {
        const int count = int(fields.size());
        if (press.key == "upArrow" || press.key == "downArrow") {
            step(press.key == "upArrow" ? 1 : -1);
            return true;
        }
        if (press.key == "leftArrow" || press.key == "rightArrow" || press.key == "tab") {
            const int by = press.key == "leftArrow" || (press.key == "tab" && press.modifiers == KeyModifier::shift) ? -1 : 1;
            if (press.key == "tab" && (selected.value() + by < 0 || selected.value() + by >= count))
                return false; // tab leaves the picker at its ends
            selected.set(std::clamp(selected.value() + by, 0, count - 1));
            typed.set({});
            return true;
        }
        if (press.key == "escape" && selected.value() >= 0) {
            selected.set(-1);
            typed.set({});
            return true;
        }
        if (press.characters.size() == 1 && press.characters[0] >= '0' && press.characters[0] <= '9') {
            // Digits fill the selected field; a full field moves on to the next.
            const int index = std::max(0, selected.value());
            const Field& field = fields[std::size_t(index)];
            std::string digits = typed.value() + press.characters;
            commit(withField(calendar, value, field.component, std::stoi(digits)));
            if (int(digits.size()) >= field.digits) {
                digits.clear();
                selected.set(std::min(index + 1, count - 1));
            } else {
                selected.set(index);
            }
            typed.set(digits);
            return true;
        }
        return false;
    };

    return HStack(Alignment::center, 0, std::move(row))
        .font(Font::system(13, Weight::medium).monospacedDigits())
        .onKeyPress(keys)
        .id(identity);
}

} // namespace harbex::ui
