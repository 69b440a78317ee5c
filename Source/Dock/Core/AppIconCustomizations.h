#pragma once

#include <map>
#include <optional>
#include <string>

namespace harbex {

// One app's icon settings; the default value stands for no customization.
struct AppIconCustomization {
    std::optional<std::string> picture; // an image file shown instead of the icon
    bool shapesPicture = true;
    double hue = 0;
    double saturation = 1;
    double brightness = 0;
    std::optional<std::string> tint; // a colour as "#RRGGBB"
    double tintAmount = 0.7;

    bool operator==(const AppIconCustomization&) const = default;
};

// The per-app icon customizations, as data. Only what the dock draws through
// for now: the store lives in memory; the dock's views draw the picture and
// the tint (Dock/Views/DockTileImage.h).
class AppIconCustomizations {
public:
    static constexpr const char* didChange = "Harbex.appIconCustomizationsChanged";

    static AppIconCustomizations& shared();
    static void resetShared();

    // By the path with links resolved and standardized; the default when none is stored.
    AppIconCustomization customization(const std::string& path) const;
    // Stores (or, with the default value, clears) and posts `didChange`.
    void set(const std::string& path, const AppIconCustomization& customization);

private:
    std::map<std::string, AppIconCustomization> stored;
};

} // namespace harbex
