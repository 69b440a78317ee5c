#pragma once

#include "Dock/Core/AppIconCustomizations.h"
#include "Foundation/Color.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

// One opening of the icon editor for one app: the record being edited, its
// preview, and what the buttons do. Every change is stored at once, so every
// icon follows the edit; Cancel puts back what the app had at the opening.
// Main thread only.
class AppIconEditor {
public:
    static constexpr double width = 600; // points; the window's content is exactly this
    static constexpr double height = 520;

    struct Preset {
        std::string title;
        AppIconCustomization customization;
    };

    // `appIcon` is the app's own icon, which every preview is drawn from.
    // `close` shuts the window; Done and Cancel call it.
    AppIconEditor(std::string path, std::string name, std::shared_ptr<const ui::EncodedImage> appIcon,
                  std::function<void()> close = nullptr);

    const std::string path;
    const std::string name;
    const AppIconCustomization original;

    const AppIconCustomization& customization() const { return edited; }
    const std::shared_ptr<const ui::EncodedImage>& preview() const { return previewImage; }
    // Draws the preview again and stores the record for the app.
    void setCustomization(const AppIconCustomization& customization);

    // "Original", "Mono", "Tinted": each keeps the edited picture and its shape.
    std::vector<Preset> presets() const;
    std::shared_ptr<const ui::EncodedImage> thumbnail(const AppIconCustomization& customization) const;

    // The switch "Tint": on keeps a tint or starts from the accent colour.
    void setTintOn(bool on);
    // "#RRGGBB" text for the colour; anything else is ignored.
    void setTintHex(const std::string& text);
    // The colour the colour well shows: the tint, or the accent colour when it doesn't read.
    Color tintColor() const;
    void useAppIcon();
    void resetToOriginal();
    bool canReset() const { return !(edited == AppIconCustomization{}); }
    // Asks for a picture with the open panel and imports it.
    void choosePicture();
    // Done (true) or Cancel (false, which stores the original again); both
    // close the window and prune the pictures folder.
    void finish(bool done);

    // The window's title: "Customize “Name” Icon".
    std::string title() const;

    void setClose(std::function<void()> action) { close = std::move(action); }
    // Called after every change the view shows (the window redraws).
    std::function<void()> changed;

private:
    std::shared_ptr<const ui::EncodedImage> appIcon;
    std::function<void()> close;
    AppIconCustomization edited;
    std::shared_ptr<const ui::EncodedImage> previewImage;
};

// The one editor window. Opening it for an app closes an editor already open
// (that editor's changes stay stored); the app's icon comes from the workspace.
namespace AppIconEditorWindow {
void show(const std::string& path, const std::string& name);
// The open editor, or none.
AppIconEditor* editor();
bool isOpen();
void closeForTesting();
} // namespace AppIconEditorWindow

// The editor's content, `AppIconEditor::width` × `height`. Test ids:
// "iconEditor.preview", "preset.<title>", "slider.<row>", "tint.toggle",
// "tint.color", "picture.choose", "picture.useAppIcon", "picture.shape",
// "editor.reset", "editor.cancel", "editor.done".
ui::View AppIconEditorView(AppIconEditor& editor);

} // namespace harbex
