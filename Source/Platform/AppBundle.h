#pragma once

#include "Foundation/Expected.h"
#include "Foundation/PropertyList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A bundle's icon as encoded bytes. Decoding into an image is the UI layer's job;
// the format says which decoder: "png", "svg" for a drawing, or "icns" for an
// icon family without a PNG entry.
struct BundleIcon {
    std::string path;                // the icon file in the bundle
    std::vector<std::uint8_t> bytes; // the encoded image
    std::string format;              // "png", "svg" or "icns"
};

// An application bundle read from disk: a "Name.app" folder with
// "Contents/Info.plist" (XML or binary), an executable in "Contents/MacOS" and
// its resources in "Contents/Resources".
class AppBundle {
public:
    // Fails when the folder has no readable Info.plist whose root is a dictionary.
    static Expected<AppBundle> read(const std::string& bundlePath);

    std::string path; // as given, without a trailing slash
    PlistValue info;  // the whole Info.plist

    std::optional<std::string> bundleIdentifier; // "CFBundleIdentifier"
    std::optional<std::string> name;             // "CFBundleName"
    std::optional<std::string> displayName;      // "CFBundleDisplayName"
    std::optional<std::string> shortVersion;     // "CFBundleShortVersionString"
    std::optional<std::string> version;          // "CFBundleVersion" (the build)
    std::optional<std::string> executable;       // "CFBundleExecutable"
    std::optional<std::string> iconFile;         // "CFBundleIconFile", with or without its extension
    std::optional<std::string> category;         // "LSApplicationCategoryType"
    bool isAgent = false;                        // "LSUIElement": no dock tile, no menu bar
    bool isBackgroundOnly = false;               // "LSBackgroundOnly"

    // The name a user sees: the display name, else the bundle name, else the
    // folder's name without ".app".
    std::string displayedName() const;
    // "Contents/MacOS/<executable>" when the Info.plist names one.
    std::optional<std::string> executablePath() const;
    // The icon file that exists: the name as given, else with ".icns", ".png" or ".svg".
    std::optional<std::string> iconPath() const;
    // The icon's bytes. An icon family that holds PNG entries gives its largest
    // PNG, so that no ICNS decoder is needed.
    Expected<BundleIcon> icon() const;
};

// Whether a path (or file URL) names an app: a bundle ("….app"), or a desktop
// entry ("….desktop") of type Application, which is how Linux describes one.
bool isApplicationPath(const std::string& path);

// The largest PNG entry of an ICNS icon family, when it has one.
std::optional<std::vector<std::uint8_t>> largestPNGInIconFamily(const std::vector<std::uint8_t>& icns);

} // namespace harbex
