/*
 * Decides which apps sharing a display name are kept and what text tells the kept ones apart.
 * resolve() groups all candidates by name ignoring case, splits each group by vendor, drops the
 * weaker hidden bundles of each vendor by their primacy() score, and then labels what is left. The
 * groups hold pointers into the caller's vector, valid only during the call. Candidate ids must be
 * unique, since they key the result.
 */
#include "Dock/Launchpad/AppsFolderDuplicates.h"

#include "Foundation/UnicodeText.h"

#include <set>

namespace harbex::AppsFolderDuplicates {

namespace {

// The first two parts of the bundle identifier ("com.apple"); a bundle without
// one is a vendor of its own.
std::string vendorKey(const AppCandidate& candidate) {
    // "com.example.Editor" gives "com.example", and so does "com..example", because empty parts
    // are skipped. An identifier with only one part is treated like a missing one.
    std::vector<std::string> parts;
    if (candidate.bundleID) {
        const std::string lowered = UnicodeText::foldedCase(*candidate.bundleID);
        std::size_t start = 0;
        // start may equal the length after a trailing dot; substr then returns an empty text,
        // which is skipped.
        while (start <= lowered.size() && parts.size() < 2) {
            const auto dot = lowered.find('.', start);
            const std::string part = lowered.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (!part.empty())
                parts.push_back(part);
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
    }
    if (parts.size() >= 2)
        return parts[0] + "." + parts[1];
    return "id:" + candidate.id;
}

// Groups in first-seen order, members in input order.
template <class Key>
std::vector<std::vector<const AppCandidate*>> grouped(const std::vector<const AppCandidate*>& candidates, Key key) {
    // The linear search keeps first-seen order, which a map keyed by text would lose. Its cost
    // grows with the number of distinct keys.
    std::vector<std::string> keys;
    std::vector<std::vector<const AppCandidate*>> groups;
    for (const AppCandidate* candidate : candidates) {
        const std::string k = key(*candidate);
        std::size_t i = 0;
        while (i < keys.size() && keys[i] != k)
            ++i;
        if (i == keys.size()) {
            keys.push_back(k);
            groups.emplace_back();
        }
        groups[i].push_back(candidate);
    }
    return groups;
}

// Ignores case, and one repeated value is enough for false. Two empty values count as a repeat.
template <class Field>
bool allDifferent(const std::vector<const AppCandidate*>& candidates, Field field) {
    std::set<std::string> seen;
    for (const AppCandidate* candidate : candidates) {
        if (!seen.insert(UnicodeText::foldedCase(field(*candidate))).second)
            return false;
    }
    return true;
}

} // namespace

// The three large terms set the level and the small ones add up to 5, enough to outweigh one of
// them: a bundle missing one large term but having all the small ones scores 13, against 12 for
// one with just the three large.
int primacy(const AppCandidate& c) {
    return (c.hasInterface ? 4 : 0) + (!c.isAgent ? 4 : 0) + (!c.isBackgroundOnly ? 4 : 0) +
           (c.opensDocuments ? 2 : 0) + (c.handlesURLs ? 1 : 0) + (c.hasCategory ? 1 : 0) + (!c.isSystemHidden ? 1 : 0);
}

std::map<std::string, std::string> resolve(const std::vector<AppCandidate>& candidates) {
    std::map<std::string, std::string> result;
    std::vector<const AppCandidate*> all;
    for (const auto& candidate : candidates)
        all.push_back(&candidate);

    for (const auto& group : grouped(all, [](const AppCandidate& c) { return UnicodeText::foldedCase(c.name); })) {
        // A name nobody else uses is kept as it is, whatever the score or visibility.
        if (group.size() == 1) {
            result[group.front()->id] = group.front()->name;
            continue;
        }
        std::vector<const AppCandidate*> survivors;
        for (const auto& vendor : grouped(group, vendorKey)) {
            if (vendor.size() == 1) {
                survivors.push_back(vendor.front());
                continue;
            }
            const AppCandidate* best = vendor.front();
            // The first of equal scores becomes best, but that choice doesn't affect the outcome,
            // as the next loop keeps ties as well.
            for (const AppCandidate* candidate : vendor) {
                if (primacy(*candidate) > primacy(*best))
                    best = candidate;
            }
            // With scores 17, 9 and 17, both 17s stay and the 9 stays only if it is visible.
            // Dropped candidates never reach the result.
            for (const AppCandidate* candidate : vendor) {
                if (candidate == best || candidate->isVisible() || primacy(*candidate) >= primacy(*best))
                    survivors.push_back(candidate);
            }
        }
        if (survivors.size() == 1) {
            result[survivors.front()->id] = survivors.front()->name;
            continue;
        }
        // Judged over all survivors of the name, across vendors, so a label is used only where it
        // separates every one of them.
        const bool fileNamesDiffer = allDifferent(survivors, [](const AppCandidate& c) { return c.fileName; });
        const bool locationsDiffer = allDifferent(survivors, [](const AppCandidate& c) { return c.location; });
        for (const AppCandidate* candidate : survivors) {
            // Take two apps named "Editor", with file names "Editor" and "Editor 2" and different
            // locations. The second shows its file name; the first, whose file name adds nothing,
            // shows its location in brackets, or the plain name if the locations were the same.
            if (fileNamesDiffer &&
                UnicodeText::foldedCase(candidate->fileName) != UnicodeText::foldedCase(candidate->name))
                result[candidate->id] = candidate->fileName;
            else if (locationsDiffer)
                result[candidate->id] = candidate->name + " (" + candidate->location + ")";
            else
                result[candidate->id] = candidate->name;
        }
    }
    return result;
}

} // namespace harbex::AppsFolderDuplicates
