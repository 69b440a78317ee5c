/*
 * Reads an application bundle's Info.plist into optional fields and derives names, paths and icon
 * bytes from them. read() fills the path and the fields the other methods rely on, so it comes
 * first. For an icon, control runs from the name in the plist to a file on disk and then to its
 * content, which decides the format; an icon family is searched for a PNG. Absent values give
 * nullopt, while a failed read gives an error with a message.
 */
#include "Platform/AppBundle.h"

#include "Foundation/FileSystem.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopEntry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace harbex {

namespace {

// An empty string counts as absent, so displayedName() falls through to its next choice instead of
// showing a blank name.
std::optional<std::string> stringFor(const PlistValue& info, const char* key) {
    const PlistValue* value = info.find(key);
    if (!value)
        return std::nullopt;
    auto text = value->asString();
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

// The platform reads these flags from Booleans, numbers and "YES"/"1" strings alike.
bool flagFor(const PlistValue& info, const char* key) {
    const PlistValue* value = info.find(key);
    if (!value)
        return false;
    if (auto flag = value->asBool())
        return *flag;
    if (auto number = value->asInteger())
        return *number != 0;
    // Only the first character decides: "YES", "true" and "1" set the flag, while "NO", "0" and an
    // empty string do not.
    if (auto text = value->asString())
        return !text->empty() && (text->front() == 'Y' || text->front() == 'y' || text->front() == 'T' ||
                                  text->front() == 't' || text->front() == '1');
    return false;
}

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           bytes[3];
}

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool startsWithPNGSignature(const std::uint8_t* bytes, std::size_t size) {
    // The size test comes first so that memcmp does not read past a short buffer.
    return size >= pngSignature.size() && std::memcmp(bytes, pngSignature.data(), pngSignature.size()) == 0;
}

// A drawing: an SVG element near the start (after an XML declaration or comments).
bool isSVG(const std::vector<std::uint8_t>& bytes) {
    // The search stops after 1024 bytes, so a large file is not scanned whole.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1024));
    return head.find("<svg") != std::string_view::npos;
}

// The width in a PNG's IHDR chunk, which directly follows the signature.
std::uint32_t pngWidth(const std::uint8_t* bytes, std::size_t size) {
    // The width sits at offset 16, after 8 bytes of signature, 4 of chunk length and 4 of chunk
    // name. Width and height end at byte 24; a shorter buffer gives 0, which loses to a PNG with a
    // real width.
    if (size < 24)
        return 0;
    return bigEndian32(bytes + 16);
}

} // namespace

Expected<AppBundle> AppBundle::read(const std::string& bundlePath) {
    AppBundle bundle;
    bundle.path = bundlePath;
    // Keeping at least one character leaves a lone "/" intact; "/Apps/Foo.app//" becomes
    // "/Apps/Foo.app".
    while (bundle.path.size() > 1 && bundle.path.back() == '/')
        bundle.path.pop_back();

    const std::string infoPath = bundle.path + "/Contents/Info.plist";
    auto info = readPropertyListFile(infoPath);
    if (!info)
        return makeError("The bundle “" + bundle.path + "” has no readable Info.plist: " + info.error().message);
    if (!info->isDictionary())
        return makeError("The Info.plist of “" + bundle.path + "” is not a dictionary.");

    // From here on the fields are read from bundle.info, because *info has been moved from.
    bundle.info = std::move(*info);
    bundle.bundleIdentifier = stringFor(bundle.info, "CFBundleIdentifier");
    bundle.name = stringFor(bundle.info, "CFBundleName");
    bundle.displayName = stringFor(bundle.info, "CFBundleDisplayName");
    bundle.shortVersion = stringFor(bundle.info, "CFBundleShortVersionString");
    bundle.version = stringFor(bundle.info, "CFBundleVersion");
    bundle.executable = stringFor(bundle.info, "CFBundleExecutable");
    bundle.iconFile = stringFor(bundle.info, "CFBundleIconFile");
    bundle.category = stringFor(bundle.info, "LSApplicationCategoryType");
    bundle.isAgent = flagFor(bundle.info, "LSUIElement");
    bundle.isBackgroundOnly = flagFor(bundle.info, "LSBackgroundOnly");
    return bundle;
}

bool isApplicationPath(const std::string& path) {
    const std::string plain = path.starts_with("file://") ? path.substr(7) : path;
    const std::string extension = FileSystem::pathExtension(plain);
    if (extension == "app")
        return true;
    if (extension != "desktop")
        return false;
    // The lookup comes first, so an entry found there is accepted without its file being read
    // here.
    if (DesktopApps::shared()->appAtPath(plain))
        return true;
    // An entry outside the data folders (a file the user dragged from elsewhere) is read for its type.
    auto entry = DesktopEntry::read(plain, FileSystem::lastPathComponent(plain));
    return entry && entry->type == "Application";
}

std::string AppBundle::displayedName() const {
    if (displayName)
        return *displayName;
    if (name)
        return *name;
    std::string folder = FileSystem::lastPathComponent(path);
    if (folder.ends_with(".app"))
        folder.resize(folder.size() - 4);
    return folder;
}

std::optional<std::string> AppBundle::executablePath() const {
    if (!executable)
        return std::nullopt;
    return path + "/Contents/MacOS/" + *executable;
}

std::optional<std::string> AppBundle::iconPath() const {
    if (!iconFile)
        return std::nullopt;
    const std::string base = path + "/Contents/Resources/" + *iconFile;
    // The order settles which file wins when several exist: for "Icon", "Icon.icns" is taken
    // before "Icon.png".
    for (const char* suffix : {"", ".icns", ".png", ".svg"}) {
        const std::string candidate = base + suffix;
        if (FileSystem::isRegularFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

Expected<BundleIcon> AppBundle::icon() const {
    auto file = iconPath();
    if (!file)
        return makeError("The bundle “" + path + "” has no icon file.");
    auto contents = FileSystem::readFile(*file);
    if (!contents)
        return contents.error();

    BundleIcon icon;
    icon.path = *file;
    icon.bytes.assign(contents->begin(), contents->end());
    // Content decides the format, not the extension, so a PNG stored as "Icon.icns" is still
    // reported as "png".
    if (startsWithPNGSignature(icon.bytes.data(), icon.bytes.size())) {
        icon.format = "png";
        return icon;
    }
    if (isSVG(icon.bytes)) {
        icon.format = "svg";
        return icon;
    }
    // Checked before the search because nullopt from largestPNGInIconFamily() would not tell a
    // foreign file, which is an error, from a family without a PNG, which is returned as "icns".
    if (icon.bytes.size() < 8 || std::memcmp(icon.bytes.data(), "icns", 4) != 0)
        return makeError("The icon “" + *file + "” is neither a PNG, a drawing nor an icon family.");
    if (auto png = largestPNGInIconFamily(icon.bytes)) {
        icon.bytes = std::move(*png);
        icon.format = "png";
        return icon;
    }
    icon.format = "icns";
    return icon;
}

std::optional<std::vector<std::uint8_t>> largestPNGInIconFamily(const std::vector<std::uint8_t>& icns) {
    if (icns.size() < 8 || std::memcmp(icns.data(), "icns", 4) != 0)
        return std::nullopt;
    // The smaller of the declared length and the real size bounds the walk, so a truncated file is
    // not overrun and bytes after the family are ignored.
    const std::size_t total = std::min<std::size_t>(bigEndian32(icns.data() + 4), icns.size());
    std::size_t offset = 8;
    const std::uint8_t* best = nullptr;
    std::size_t bestSize = 0;
    std::uint32_t bestWidth = 0;
    while (offset + 8 <= total) {
        const std::uint32_t length = bigEndian32(icns.data() + offset + 4);
        // An entry's length includes its 8-byte header: 108 means 100 bytes of data and a step of
        // 108. A length below 8 would make size wrap around, and 0 would stall the loop. A bad
        // entry ends the walk but keeps the best PNG found before it.
        if (length < 8 || offset + length > total)
            break;
        const std::uint8_t* data = icns.data() + offset + 8;
        const std::size_t size = length - 8;
        if (startsWithPNGSignature(data, size)) {
            const std::uint32_t width = pngWidth(data, size);
            // The strict comparison keeps the first of equally wide PNGs; testing best lets a
            // first PNG of width 0 count too.
            if (!best || width > bestWidth) {
                best = data;
                bestSize = size;
                bestWidth = width;
            }
        }
        offset += length;
    }
    if (!best)
        return std::nullopt;
    return std::vector<std::uint8_t>(best, best + bestSize);
}

} // namespace harbex
