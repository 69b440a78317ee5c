/*
 * Gets an app's picture by one of two ways. For an app with a desktop entry, the entry's icon name
 * is resolved through the icon theme and the file's bytes are read from disk. For an app known by
 * its window, the X11 pixels are encoded as PNG when they are set, and the bytes wait in a
 * process-wide map under the app's path. Both ways end in a BundleIcon, so a caller can treat them
 * alike. The map and its mutex belong together: code that touches the map holds the mutex.
 */
#include "Platform/DesktopIcons.h"

#include "Foundation/FileSystem.h"
#include "Platform/DesktopApps.h"
#include "Platform/IconTheme.h"

#include <array>
#include <map>
#include <mutex>

namespace harbex::DesktopIcons {

namespace {

std::mutex& windowIconsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::vector<std::uint8_t>>& windowIcons() {
    static std::map<std::string, std::vector<std::uint8_t>> icons;
    return icons;
}

// Passing an earlier result as `crc` continues the sum over further bytes, because the inversion
// at the end is undone by the one at the start. The table is built once, on the first call.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// The length field counts the data alone, while the checksum covers the type letters and the data,
// so `start` is taken after the length is written. `type` must have at least four characters.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    putBigEndian(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(out.data() + start, out.size() - start));
}

std::optional<std::string> iconName(const std::string& desktopPath) {
    // The shared list answers first; the entry is read from disk when the list does not hold that
    // path.
    if (const DesktopApp* app = DesktopApps::shared()->appAtPath(desktopPath))
        return app->entry.icon;
    auto entry =
        DesktopEntry::read(desktopPath, DesktopEntry::idForRelativePath(FileSystem::lastPathComponent(desktopPath)));
    return entry ? entry->icon : std::nullopt;
}

} // namespace

std::optional<std::string> iconFile(const std::string& desktopPath, int size) {
    auto name = iconName(desktopPath);
    if (!name)
        return std::nullopt;
    return IconTheme::shared().lookup(*name, size);
}

std::vector<std::uint8_t> encodedPNG(const X11Icon& icon) {
    // The rows, each after its filter byte (none), in R G B A.
    std::vector<std::uint8_t> rows;
    rows.reserve(std::size_t(icon.height) * (std::size_t(icon.width) * 4 + 1));
    for (int y = 0; y < icon.height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < icon.width; ++x) {
            // A pixel is packed as A R G B from the top byte down: 0x80FF0000 is written as FF 00
            // 00 80.
            const std::uint32_t p = icon.pixels[std::size_t(y) * std::size_t(icon.width) + std::size_t(x)];
            rows.insert(rows.end(),
                        {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), std::uint8_t(p >> 24)});
        }
    }
    // A zlib stream of stored blocks: an icon is small, and this needs no compressor.
    std::vector<std::uint8_t> stream{0x78, 0x01};
    std::size_t at = 0;
    do {
        // A stored block's length has 16 bits. A 256 by 256 icon has 256 * 1025 = 262400 bytes of
        // rows, which makes four full blocks and a last one of 260.
        const std::size_t length = std::min<std::size_t>(65535, rows.size() - at);
        const bool last = at + length == rows.size();
        stream.push_back(last ? 1 : 0);
        // Length and complement go low byte first, unlike the big-endian numbers elsewhere in a
        // PNG.
        stream.insert(stream.end(), {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(~length),
                                     std::uint8_t(~length >> 8)});
        stream.insert(stream.end(), rows.begin() + std::ptrdiff_t(at), rows.begin() + std::ptrdiff_t(at + length));
        at += length;
    } while (at < rows.size());
    // The Adler-32 sum that ends a zlib stream, taken over the rows and not over the block
    // headers.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(stream, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, std::uint32_t(icon.width));
    putBigEndian(header, std::uint32_t(icon.height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter method, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", stream);
    putChunk(png, "IEND", {});
    return png;
}

void setWindowIcon(const std::string& appPath, const X11Icon& icon) {
    // encodedPNG indexes the pixels by width and height without checks, so a mismatched count must
    // stop here. An icon set earlier for the path then stays.
    if (icon.width <= 0 || icon.height <= 0 || icon.pixels.size() != std::size_t(icon.width) * std::size_t(icon.height))
        return;
    // Encoded before the lock is taken, so other threads do not wait for it.
    auto png = encodedPNG(icon);
    std::lock_guard lock(windowIconsMutex());
    windowIcons()[appPath] = std::move(png);
}

std::optional<BundleIcon> windowIcon(const std::string& appPath) {
    std::lock_guard lock(windowIconsMutex());
    auto found = windowIcons().find(appPath);
    if (found == windowIcons().end())
        return std::nullopt;
    return BundleIcon{appPath, found->second, "png"};
}

std::optional<BundleIcon> icon(const std::string& desktopPath, int size) {
    auto file = iconFile(desktopPath, size);
    if (!file)
        return std::nullopt;
    // An icon is small; a file far larger is not one worth reading.
    auto bytes = FileSystem::readFile(*file, 8 << 20);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return BundleIcon{*file, std::vector<std::uint8_t>(bytes->begin(), bytes->end()), FileSystem::pathExtension(*file)};
}

} // namespace harbex::DesktopIcons
