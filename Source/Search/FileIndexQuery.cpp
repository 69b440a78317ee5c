/*
 * Splits a typed line at spaces and sorts each piece by its prefix into one of the query's four
 * collections; a piece with none of the known prefixes is a word.
 */
#include "Search/FileIndexQuery.h"

#include "Search/NameFolding.h"

namespace harbex {

FileIndexQuery::FileIndexQuery(std::string_view text) {
    std::size_t at = 0;
    while (at <= text.size()) {
        auto space = text.find(' ', at);
        if (space == std::string_view::npos)
            space = text.size();
        auto piece = text.substr(at, space - at);
        at = space + 1;
        if (piece.empty())
            continue;
        std::string lower = lowercased(piece);
        // Prefixes are matched in lower case. "ext:.JPG,,png" gives "jpg" and "png": dots at
        // either end are trimmed and empty parts dropped.
        if (lower.starts_with("ext:")) {
            std::string_view rest = std::string_view(lower).substr(4);
            std::size_t from = 0;
            while (from <= rest.size()) {
                auto comma = rest.find(',', from);
                if (comma == std::string_view::npos)
                    comma = rest.size();
                auto part = rest.substr(from, comma - from);
                from = comma + 1;
                while (!part.empty() && part.front() == '.')
                    part.remove_prefix(1);
                while (!part.empty() && part.back() == '.')
                    part.remove_suffix(1);
                if (!part.empty())
                    extensions.emplace(part);
            }
        } else if (lower.starts_with("kind:")) {
            kinds.emplace(lower.substr(5));
        } else if (lower.starts_with("in:")) {
            // The fragment is cut from the piece as typed, not from `lower`, so foldName gets the
            // same kind of input as for words.
            inside.push_back(foldName(piece.substr(3)));
        } else {
            words.push_back(foldName(piece));
        }
    }
}

} // namespace harbex
