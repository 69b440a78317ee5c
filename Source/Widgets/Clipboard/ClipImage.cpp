/*
 * Reads an image's width and height from its header structures without decoding a pixel.
 * decodeClipImage picks the reader by type identifier, and each reader checks the length before it
 * touches a byte and answers none when a check fails.
 */
#include "Widgets/Clipboard/ClipImage.h"

#include <cstdint>
#include <cstring>

namespace harbex {

namespace {

// Reads four bytes from `at` without a bounds check; pngSize has already made sure of 33.
std::uint32_t bigEndian32(const Bytes& data, std::size_t at) {
    return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) | (std::uint32_t(data[at + 2]) << 8) |
           std::uint32_t(data[at + 3]);
}

std::optional<ClipImageSize> pngSize(const Bytes& data) {
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type...
    if (data.size() < 33 || std::memcmp(data.data(), signature, 8) != 0)
        return std::nullopt;
    if (bigEndian32(data, 8) != 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto width = bigEndian32(data, 16), height = bigEndian32(data, 20);
    // PNG allows sizes from 1 to 2^31 - 1.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return std::nullopt;
    return ClipImageSize{double(width), double(height)};
}

// The first two bytes set the byte order for later reads, and the offset at byte 4 leads to the
// first directory, whose entries are walked for tags 256 (width) and 257 (height).
std::optional<ClipImageSize> tiffSize(const Bytes& data) {
    if (data.size() < 8)
        return std::nullopt;
    bool little = data[0] == 'I' && data[1] == 'I';
    bool big = data[0] == 'M' && data[1] == 'M';
    if (!little && !big)
        return std::nullopt;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(data[at]) | (std::uint32_t(data[at + 1]) << 8)
                      : (std::uint32_t(data[at]) << 8) | std::uint32_t(data[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42)
        return std::nullopt;
    std::size_t directory = u32(4);
    if (directory + 2 > data.size())
        return std::nullopt;
    std::uint32_t entries = u16(directory), width = 0, height = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::size_t at = directory + 2 + i * 12;
        if (at + 12 > data.size())
            return std::nullopt;
        std::uint32_t tag = u16(at), fieldType = u16(at + 2);
        // Type 3 is a 16-bit value held in the first two bytes of the field. In a big-endian file
        // 00 64 00 00 must read as 100; four bytes would give 6553600.
        std::uint32_t value = fieldType == 3 ? u16(at + 8) : u32(at + 8);
        if (tag == 256)
            width = value;
        if (tag == 257)
            height = value;
    }
    // A missing tag leaves its zero, so it fails here too.
    if (width == 0 || height == 0)
        return std::nullopt;
    return ClipImageSize{double(width), double(height)};
}

} // namespace

std::optional<ClipImageSize> decodeClipImage(const std::string& type, const Bytes& data) {
    if (type == PasteboardType::png)
        return pngSize(data);
    if (type == PasteboardType::tiff)
        return tiffSize(data);
    return std::nullopt;
}

} // namespace harbex
