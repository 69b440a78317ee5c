/*
 * Makes, parses and prints 16-byte identifiers. New ones are filled by the kernel's generator and
 * then stamped with version and variant bits; parse() and uuidString() convert between the bytes
 * and the dashed text.
 */
#include "Foundation/UUID.h"

#include "Foundation/Hex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace harbex {

namespace {

void fillRandom(UUID::Bytes& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from the first unfilled byte.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Without the kernel's generator an identifier could repeat; nothing can go on safely.
            std::perror("harbex: getrandom");
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
}

constexpr bool isDashPosition(std::size_t at) { return at == 8 || at == 13 || at == 18 || at == 23; }

} // namespace

UUID::UUID() {
    fillRandom(storage);
    // Only the high bits are replaced: 0xFF becomes 0x4F here and 0xBF in byte 8, which leaves 122
    // random bits.
    storage[6] = static_cast<std::uint8_t>((storage[6] & 0x0F) | 0x40); // version 4
    storage[8] = static_cast<std::uint8_t>((storage[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Bytes bytes{};
    std::size_t byte = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (isDashPosition(at)) {
            if (text[at] != '-')
                return std::nullopt;
            ++at;
            continue;
        }
        // The length check and the four dashes leave exactly 32 digits, so byte cannot run past
        // the 16 bytes. "E6" gives 14 << 4 | 6 = 230.
        const int high = hexDigitValue(text[at]);
        const int low = at + 1 < text.size() ? hexDigitValue(text[at + 1]) : -1;
        if (high < 0 || low < 0 || isDashPosition(at + 1))
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        at += 2;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < storage.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[storage[i] >> 4];
        text += digits[storage[i] & 0x0F];
    }
    return text;
}

} // namespace harbex
