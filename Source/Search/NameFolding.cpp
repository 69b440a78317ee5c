/*
 * Turns names into the forms they are compared in. Pure ASCII text takes a byte-wise path, while
 * the rest goes through UTF-16 and ICU and comes back as UTF-8. The functions share no mutable
 * state, so the listing threads of a walk can fold names at the same time, each into its own
 * buffer.
 */
#include "Search/NameFolding.h"

#include "Foundation/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <vector>

namespace harbex {

namespace {

bool isASCII(std::string_view text) {
    // Unsigned, because a signed char holds bytes from 0x80 up as negative numbers, which would
    // pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::u16string normalized(const UNormalizer2* form, const std::u16string& text) {
    // A form ICU could not load is null; that step is then skipped and the others still run.
    if (!form)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = unorm2_normalize(form, text.data(), int32_t(text.size()), nullptr, 0, &status);
    std::u16string out(std::size_t(length), u'\0');
    // The measuring call reports a buffer overflow by design, and ICU functions return at once
    // when handed a failed status, so it is cleared before the real call.
    status = U_ZERO_ERROR;
    unorm2_normalize(form, text.data(), int32_t(text.size()), out.data(), length, &status);
    if (U_FAILURE(status))
        return text;
    return out;
}

// Measured first because folding can lengthen text: "ß" becomes "ss".
std::u16string caseFolded(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(nullptr, 0, text.data(), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    std::u16string out(std::size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(out.data(), length, text.data(), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text;
    return out;
}

} // namespace

std::string repairedUTF8(std::string_view bytes) {
    if (isASCII(bytes))
        return std::string(bytes);
    return UnicodeText::utf8(UnicodeText::utf16(bytes));
}

// Gives the same result as foldName, but ASCII names reuse the capacity of `out`.
void foldNameInto(std::string_view utf8, std::string& out) {
    if (!isASCII(utf8)) {
        out = foldName(utf8);
        return;
    }
    out.assign(utf8);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

std::string foldName(std::string_view utf8) {
    // Nearly every name on a disk is ASCII; this path keeps a full walk fast.
    if (isASCII(utf8))
        return asciiLower(utf8);

    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);

    // Compatibility decomposition takes the width away and splits letters from
    // their accents; folding then drops case, and the marks go last.
    std::u16string text = normalized(nfkd, caseFolded(normalized(nfkd, UnicodeText::utf16(utf8))));
    std::u16string stripped;
    stripped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        std::size_t start = i;
        U16_NEXT(text.data(), i, text.size(), c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        // Copies the whole code point, which is two units for a surrogate pair.
        stripped.append(text, start, i - start);
    }
    // Composes what is still split, such as Hangul syllables; "É" has become plain "e" by now.
    return UnicodeText::utf8(normalized(nfc, stripped));
}

// Unlike foldName, keeps accents and width.
std::string lowercased(std::string_view utf8) {
    if (isASCII(utf8))
        return asciiLower(utf8);
    std::u16string text = UnicodeText::utf16(utf8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(nullptr, 0, text.data(), int32_t(text.size()), "", &status);
    std::u16string out(std::size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strToLower(out.data(), length, text.data(), int32_t(text.size()), "", &status);
    if (U_FAILURE(status))
        return asciiLower(utf8);
    return UnicodeText::utf8(out);
}

} // namespace harbex
