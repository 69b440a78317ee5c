/*
 * Converts, normalizes, folds and compares UTF-8 text by way of ICU, which does this work on
 * UTF-16. The public functions return early for plain ASCII where they can; otherwise they convert
 * with utf16(), chain the helpers for normalizing and folding, and convert back with utf8(). The
 * comparisons give -1, 0 or 1, and the collated one falls back to canonical order when ICU fails.
 */
#include "Foundation/UnicodeText.h"

#include <memory>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace harbex::UnicodeText {

std::u16string utf16(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no buffer this call only measures. It reports an overflow error, and ICU functions do
    // nothing when handed a failed status, so the status is reset before the real call.
    u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr, &status);
    std::u16string out(std::size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length, &length, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr, &status);
    // The buffer has no room for a terminating NUL, which ICU reports as a warning; U_FAILURE is
    // false for warnings, so the text is still returned.
    return U_FAILURE(status) ? std::u16string() : out;
}

std::string utf8(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &status);
    std::string out(std::size_t(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &status);
    return U_FAILURE(status) ? std::string() : out;
}

namespace {

bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

std::u16string normalized(const UNormalizer2* normalizer, const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = unorm2_normalize(normalizer, text.data(), int32_t(text.size()), nullptr, 0, &status);
    std::u16string out(std::size_t(length), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(normalizer, text.data(), int32_t(text.size()), out.data(), length, &status);
    // On failure the text goes on as it came, so a caller loses the normalization but not the
    // text.
    return U_FAILURE(status) ? text : out;
}

std::u16string caseFolded(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // Folding can lengthen text, as "ß" becomes "ss", so the length is measured and not taken from
    // the input.
    int32_t length = u_strFoldCase(nullptr, 0, text.data(), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    std::u16string out(std::size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(out.data(), length, text.data(), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_FAILURE(status) ? text : out;
}

const UNormalizer2* nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be closed.
    return unorm2_getNFCInstance(&status);
}

const UNormalizer2* nfdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_getNFDInstance(&status);
}

// One collator per thread: ICU collators are not safe to share while comparing.
UCollator* finderCollator() {
    struct Closer {
        void operator()(UCollator* collator) const { ucol_close(collator); }
    };
    // The lambda runs once per thread. If it fails, the null result is kept too, and that thread
    // compares canonically from then on.
    thread_local std::unique_ptr<UCollator, Closer> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open("", &status);
        if (U_SUCCESS(status))
            ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        return std::unique_ptr<UCollator, Closer>(U_SUCCESS(status) ? made : nullptr);
    }();
    return collator.get();
}

} // namespace

std::string nfc(std::string_view utf8) {
    // ASCII is already in NFC, so ICU is not needed.
    if (isASCII(utf8))
        return std::string(utf8);
    return UnicodeText::utf8(normalized(nfcNormalizer(), utf16(utf8)));
}

std::string foldedCase(std::string_view utf8) {
    if (isASCII(utf8)) {
        std::string out(utf8);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    // The inner normalization makes equivalent spellings fold alike; the outer one is needed
    // because folding can leave text that is no longer composed.
    return UnicodeText::utf8(normalized(nfcNormalizer(), caseFolded(normalized(nfcNormalizer(), utf16(utf8)))));
}

std::string foldedForSearch(std::string_view utf8) {
    if (isASCII(utf8))
        return foldedCase(utf8);
    // Decomposing splits "é" into "e" and a combining accent, so that the loop can drop the accent
    // alone.
    std::u16string decomposed = normalized(nfdNormalizer(), caseFolded(utf16(utf8)));
    std::u16string kept;
    kept.reserve(decomposed.size());
    for (int32_t i = 0; i < int32_t(decomposed.size());) {
        UChar32 c;
        const int32_t start = i;
        // Reads one code point and moves i past it, by two units for a surrogate pair, so the
        // append below never splits a pair.
        U16_NEXT(decomposed.data(), i, int32_t(decomposed.size()), c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        kept.append(decomposed, std::size_t(start), std::size_t(i - start));
    }
    return UnicodeText::utf8(normalized(nfcNormalizer(), kept));
}

int compareCanonically(std::string_view a, std::string_view b) {
    // Comparing UTF-16 units instead would put surrogate pairs before U+E000 to U+FFFF and break
    // code-point order.
    const std::string left = nfc(a);
    const std::string right = nfc(b);
    // UTF-8 byte order is code-point order.
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareInFinderOrder(std::string_view a, std::string_view b) {
    UCollator* collator = finderCollator();
    if (!collator)
        return compareCanonically(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    if (U_FAILURE(status))
        return compareCanonically(a, b);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace harbex::UnicodeText
