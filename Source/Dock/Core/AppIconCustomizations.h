#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/Expected.h"
#include "Foundation/Json.h"
#include "UI/View.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The per-app icon customizations, stored as one JSON object under
// "appIconCustomizations"; the dock's views draw the picture and the tint
// (Dock/Views/DockTileImage.h). Imported pictures live in "Harbex/Icons" in
// Application Support.
class AppIconCustomizations {
public:
    static constexpr const char* didChange = "Harbex.appIconCustomizationsChanged";
    // Where a stored map with unreadable entries is kept before a save replaces it.

    AppIconCustomizations();

    static AppIconCustomizations& shared();
    static void resetShared();

    // By the path with links resolved and standardized; the default when none is stored.
    AppIconCustomization customization(const std::string& path) const;
    // Stores (or, with the default value, clears) and posts `didChange`.
    void set(const std::string& path, const AppIconCustomization& customization);

    // The folder of imported pictures.
    static std::string picturesFolder();
    // Only a bare "<UUID>.png" names a picture; anything else (a path, "..")
    // is refused so a stored name can never reach outside the folder.
    static bool isPictureName(const std::string& name);
    // The picture's file, or nothing for a name that is not a picture name.
    static std::optional<std::string> picturePath(const std::string& name);
    // Deletes the regular files directly in the pictures folder that no record names.
    void removeUnusedPictures() const;

    // Draws an icon (an encoded image) as a customization wants it; none when
    // it cannot. Drawing needs the image side of the application, which it
    // installs at start (AppIconRenderer::install); without it the dock's views
    // draw the picture and the tint themselves.
    using Renderer = std::function<std::shared_ptr<const ui::EncodedImage>(
        const std::shared_ptr<const ui::EncodedImage>& icon, const AppIconCustomization& customization)>;
    static void setRenderer(Renderer renderer);
    static const Renderer& renderer();

    static nlohmann::ordered_json encode(const AppIconCustomization& customization);
    static Expected<AppIconCustomization> decode(const nlohmann::ordered_json& json);

private:
    static void save(const std::map<std::string, AppIconCustomization>& all);

    // The app library's scan reads customizations on its own thread.
    mutable std::mutex lock;
    std::map<std::string, AppIconCustomization> stored;
};

} // namespace harbex
