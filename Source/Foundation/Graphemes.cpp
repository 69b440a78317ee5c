/*
 * Counts and cuts UTF-8 text by user-perceived characters, using ICU's character break iterator.
 * Both public functions pass a callback to one walk, which hands them byte offsets; if ICU fails,
 * the callback never runs, so the count is 0 and a nonzero prefix limit keeps the whole text.
 */
#include "Foundation/Graphemes.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace harbex::Graphemes {

namespace {

// Walks the clusters of `utf8`, calling `visit(endByteOffset)` after each one
// until it returns false.
template <class Visit>
void walk(std::string_view utf8, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the UTF-8 bytes in place, so boundaries come back as byte offsets that can
    // cut the view directly.
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) {
        utext_close(text);
        return;
    }
    clusters->setText(text, status);
    if (U_SUCCESS(status)) {
        clusters->first();
        for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE; end = clusters->next())
            if (!visit(static_cast<std::size_t>(end)))
                break;
    }
    clusters.reset();
    utext_close(text);
}

} // namespace

std::size_t count(std::string_view utf8) {
    std::size_t clusters = 0;
    walk(utf8, [&](std::size_t) {
        ++clusters;
        return true;
    });
    return clusters;
}

std::string prefix(std::string_view utf8, std::size_t limit) {
    // Needed because the callback below runs after a cluster and would keep the first one.
    if (limit == 0)
        return {};
    std::size_t seen = 0;
    // Stays at the full length when the text has fewer than `limit` clusters.
    std::size_t cut = utf8.size();
    walk(utf8, [&](std::size_t end) {
        if (++seen < limit)
            return true;
        cut = end;
        return false;
    });
    return std::string(utf8.substr(0, cut));
}

} // namespace harbex::Graphemes
