/*
 * Reads and writes the note's two settings and derives from its text the lines, age and counts
 * that the views show. Nothing is cached: note() and edited() read the settings on each call, and
 * the line functions work on the string they are given. The line count in details() is that of the
 * list passed in, so the caller's way of splitting decides it.
 */
#include "Widgets/Notes/QuickNote.h"

#include "Foundation/Calendar.h"
#include "Foundation/Graphemes.h"
#include "Foundation/UserDefaults.h"

#include <cmath>

namespace harbex::QuickNote {

namespace {

std::vector<std::string> pieces(const std::string& note) {
    std::vector<std::string> found;
    std::size_t start = 0;
    // The test includes the size itself, so a final line feed yields a last empty piece: "a\n"
    // gives "a" and "". An empty note gives one empty piece. After the last piece `start` is past
    // the size and the loop ends.
    while (start <= note.size()) {
        auto end = note.find('\n', start);
        if (end == std::string::npos)
            end = note.size();
        found.push_back(note.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

} // namespace

std::vector<std::string> tallLines(const std::string& note) {
    std::vector<std::string> lines;
    for (auto& piece : pieces(note))
        if (!piece.empty())
            lines.push_back(std::move(piece));
    return lines;
}

std::vector<std::string> wideLines(const std::string& note) {
    std::vector<std::string> lines;
    for (const auto& piece : pieces(note)) {
        auto begin = piece.find_first_not_of(" \t");
        if (begin == std::string::npos)
            continue;
        // This search can't fail, because a character other than a blank was found just above.
        auto end = piece.find_last_not_of(" \t");
        lines.push_back(piece.substr(begin, end - begin + 1));
    }
    return lines;
}

std::string details(const std::vector<std::string>& lines, double editedSeconds, Date now) {
    std::vector<std::string> parts;
    // A time of zero or less means no edit is known and adds no part. An age of 59 seconds reads
    // "Edited now"; from 60 on relativeAge() words it.
    if (editedSeconds > 0) {
        double age = now.secondsSince1970 - editedSeconds;
        // A time in the future counts as now.
        parts.push_back(age < 60 ? std::string("Edited now") : "Edited " + relativeAge(Date(editedSeconds), now));
    }
    // A single line isn't counted, so the result is empty when there is no edit time either.
    if (lines.size() > 1)
        parts.push_back(std::to_string(lines.size()) + " lines");
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : " \u00b7 ") + part;
    return joined;
}

std::size_t characterCount(const std::string& note) { return Graphemes::count(note); }

std::string characterCountText(const std::string& note) { return std::to_string(characterCount(note)) + " characters"; }

// A note never stored and a cleared one both come back as an empty string.
std::string note(const UserDefaults& defaults) { return WidgetSettings::quickNote.string(defaults).value_or(""); }

double edited(const UserDefaults& defaults) { return WidgetSettings::quickNoteEdited.doubleValue(defaults); }

void edit(UserDefaults& defaults, const std::string& text, Date now) {
    WidgetSettings::quickNote.set(defaults, PlistValue(text));
    WidgetSettings::quickNoteEdited.set(defaults, PlistValue(now.secondsSince1970));
}

// Stores an empty text rather than removing the key. As the edit time stays, details() still gives
// the age of the last edit for a cleared note.
void clear(UserDefaults& defaults) { WidgetSettings::quickNote.set(defaults, PlistValue(std::string())); }

} // namespace harbex::QuickNote
