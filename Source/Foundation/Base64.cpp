/*
 * Converts between bytes and Base64 text with the "+" and "/" alphabet and "=" padding. Both
 * directions pack a group into one 24-bit number, three bytes on one side and four 6-bit values on
 * the other. decode() is strict: spaces, line breaks, missing padding or a foreign character make
 * it return nothing.
 */
#include "Foundation/Base64.h"

#include <array>

namespace harbex::Base64 {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += alphabet[n >> 18 & 63];
        text += alphabet[n >> 12 & 63];
        text += alphabet[n >> 6 & 63];
        text += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte fills two characters, the second padded with zero bits: 0x4D gives the values 19
    // and 16, hence "TQ==".
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16;
        text += alphabet[n >> 18 & 63];
        text += alphabet[n >> 12 & 63];
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8;
        text += alphabet[n >> 18 & 63];
        text += alphabet[n >> 12 & 63];
        text += alphabet[n >> 6 & 63];
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    // Empty text passes this test and decodes to an empty vector, not to a failure.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // valueOf() rejects "=" with -1.
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[static_cast<std::size_t>(k)] = 0;
                continue;
            }
            // Nothing but "=" may follow a "=", so "TQ=A" fails.
            if (padding > 0)
                return std::nullopt;
            v[static_cast<std::size_t>(k)] = valueOf(c);
            if (v[static_cast<std::size_t>(k)] < 0)
                return std::nullopt;
        }
        const std::uint32_t n =
            std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
        bytes.push_back(static_cast<std::uint8_t>(n >> 16));
        // Each "=" stands for one byte fewer: "TQ==" yields only 0x4D.
        if (padding < 2)
            bytes.push_back(static_cast<std::uint8_t>(n >> 8 & 0xFF));
        if (padding < 1)
            bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
    }
    return bytes;
}

} // namespace harbex::Base64
