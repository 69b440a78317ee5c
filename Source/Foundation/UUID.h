#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// A 128-bit universally unique identifier. Its text is the canonical
// upper-case form "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A fresh random (version 4) identifier, as a new UUID is everywhere in the product.
    UUID();
    constexpr explicit UUID(const Bytes& bytes) : storage(bytes) {}

    static UUID random() { return UUID(); }
    // Accepts 8-4-4-4-12 hexadecimal digits in either case, nothing else.
    static std::optional<UUID> parse(std::string_view text);

    const Bytes& bytes() const { return storage; }
    std::string uuidString() const;

    constexpr auto operator<=>(const UUID&) const = default;
    constexpr bool operator==(const UUID&) const = default;

private:
    Bytes storage{};
};

} // namespace harbex

template <>
struct std::hash<harbex::UUID> {
    std::size_t operator()(const harbex::UUID& uuid) const noexcept {
        // The bytes are random already; folding them is enough.
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        for (int i = 0; i < 8; ++i) {
            high = high << 8 | uuid.bytes()[static_cast<std::size_t>(i)];
            low = low << 8 | uuid.bytes()[static_cast<std::size_t>(i + 8)];
        }
        return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ull));
    }
};
