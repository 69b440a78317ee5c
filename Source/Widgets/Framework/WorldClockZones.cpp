/*
 * Turns the stored comma-joined city setting into a list of zone identifiers and back, and
 * supplies the names shown for them. Reading goes through zones(), which splits the text and keeps
 * the pieces isKnownZone() accepts. The edits work on a copy of such a list and end in joined(),
 * so the caller gets new text and its own list stays as it was. The sole state is the per-thread
 * answer cache in isKnownZone().
 */
#include "Widgets/Framework/WorldClockZones.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace harbex::WorldClockZones {

// Built at the first call and shared from then on. The names are not checked here;
// addableSuggestions() drops those the zone database lacks.
const std::vector<std::string>& suggestions() {
    static const std::vector<std::string> list{
        "America/Los_Angeles", "America/Denver",      "America/Chicago", "America/New_York", "America/Toronto",
        "America/Mexico_City", "America/Sao_Paulo",   "Europe/London",   "Europe/Paris",     "Europe/Berlin",
        "Europe/Madrid",       "Europe/Rome",         "Europe/Istanbul", "Europe/Moscow",    "Africa/Cairo",
        "Africa/Lagos",        "Africa/Johannesburg", "Asia/Riyadh",     "Asia/Baghdad",     "Asia/Dubai",
        "Asia/Tehran",         "Asia/Karachi",        "Asia/Kolkata",    "Asia/Bangkok",     "Asia/Singapore",
        "Asia/Shanghai",       "Asia/Hong_Kong",      "Asia/Seoul",      "Asia/Tokyo",       "Australia/Sydney",
        "Pacific/Auckland",
    };
    return list;
}

// Exact spelling counts: " Asia/Tokyo" with a leading space is a different identifier from
// "Asia/Tokyo", in the database and in the cache.
bool isKnownZone(const std::string& identifier) {
    if (identifier.empty())
        return false;
    // The zone database does not change while we run, and the world clock's card
    // asks about its zones at every rebuild: each thread keeps the answers.
    thread_local std::map<std::string, bool> known;
    if (const auto found = known.find(identifier); found != known.end())
        return found->second;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    icu::UnicodeString id;
    if (zone)
        zone->getID(id);
    // ICU answers an unrecognised identifier with its unknown zone, not with null, so the pointer
    // alone proves nothing and the resulting ID has to be compared.
    const bool answer = zone && id != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
    // Identifiers typed by a user are kept too, within a bound.
    if (known.size() >= 256)
        known.clear();
    known.emplace(identifier, answer);
    return answer;
}

std::vector<std::string> zones(std::string_view stored) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // The bound includes size() so that a trailing comma still ends cleanly: for "A," the second
    // pass starts at 2, reads an empty piece, finds no comma and breaks. Empty text makes one such
    // pass and gives an empty list.
    while (start <= stored.size()) {
        const auto comma = stored.find(',', start);
        const auto end = comma == std::string_view::npos ? stored.size() : comma;
        std::string piece(stored.substr(start, end - start));
        if (!piece.empty() && isKnownZone(piece))
            result.push_back(std::move(piece));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return result;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& zone : list) {
        if (!out.empty())
            out += ',';
        out += zone;
    }
    return out;
}

// Cuts at the last slash, so "America/Argentina/Buenos_Aires" becomes "Buenos Aires"; an
// identifier without a slash is used whole.
std::string cityName(std::string_view identifier) {
    const auto slash = identifier.rfind('/');
    std::string city(slash == std::string_view::npos ? identifier : identifier.substr(slash + 1));
    std::replace(city.begin(), city.end(), '_', ' ');
    return city;
}

std::string abbreviation(const std::string& identifier, Date when) {
    if (!isKnownZone(identifier))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("z"), icu::Locale::getUS(), status);
    if (U_FAILURE(status))
        return {};
    // The format takes ownership of the new zone, so nothing here deletes it.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    icu::UnicodeString text;
    // ICU counts dates in milliseconds. The moment matters because daylight saving changes the
    // name, as in EST and EDT.
    format.format(when.secondsSince1970 * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::vector<std::string> addableSuggestions(const std::vector<std::string>& list) {
    std::vector<std::string> result;
    for (const auto& id : suggestions())
        if (std::find(list.begin(), list.end(), id) == list.end() && isKnownZone(id))
            result.push_back(id);
    return result;
}

std::string adding(const std::vector<std::string>& list, const std::string& identifier) {
    auto copy = list;
    copy.push_back(identifier);
    return joined(copy);
}

// Erases every equal entry, since the list may hold duplicates.
std::string removing(const std::vector<std::string>& list, const std::string& identifier) {
    auto copy = list;
    copy.erase(std::remove(copy.begin(), copy.end(), identifier), copy.end());
    return joined(copy);
}

std::string moving(const std::vector<std::string>& list, const std::vector<std::size_t>& offsets,
                   std::size_t destination) {
    // As a set, a repeated offset counts once; offsets past the end match no index and are
    // ignored.
    const std::set<std::size_t> moved(offsets.begin(), offsets.end());
    std::vector<std::string> picked, rest;
    std::size_t before = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (moved.count(i)) {
            picked.push_back(list[i]);
            if (i < destination)
                ++before;
        } else {
            rest.push_back(list[i]);
        }
    }
    // Entries taken from before the destination shift it left. Moving offset 0 of A,B,C,D to 3
    // leaves B,C,D with before = 1, so A goes in at 2: B,C,A,D. A destination past the end is
    // clamped to an append.
    const std::size_t at = std::min(destination - std::min(before, destination), rest.size());
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), picked.begin(), picked.end());
    return joined(rest);
}

} // namespace harbex::WorldClockZones
