#pragma once

// A date picker in the text-and-stepper style: the date's fields side by side,
// in the locale's order and with its punctuation (a 12-hour locale adds an
// AM/PM field), one of them selected at a time, changed with the stepper, the
// arrow keys, typed digits or the first letter of AM and PM. Never offers a
// date before its minimum. Free of Qt.

#include "Foundation/Calendar.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex::ui {

enum class DatePickerElements { date, hourAndMinute, dateAndTime };

// `identity` keeps the selected field across rebuilds; give each picker in a scene its own.
// `locale` is an ICU locale name; empty is the user's.
View DatePicker(const std::string& identity, Date value, std::function<void(Date)> onChange,
                DatePickerElements elements = DatePickerElements::date, std::optional<Date> minimum = std::nullopt,
                const Calendar& calendar = Calendar::current(), const std::string& locale = {});

} // namespace harbex::ui
