#pragma once

#include "Dock/Folders/Views/QuickLookPresenter.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace harbex {

namespace ui {
class Window;
}

// What the preview shows of a file: a picture for image files, the start of
// the text for text files, else the file's type icon with its name and size.
// Reads the file; nothing is run or opened.
ui::View FilePreview(const std::string& path, std::size_t index, std::size_t count);

// Harbex's own preview window for the folder popups: one file at a time of
// the list it was given; Left and Right step through it, Space and Escape
// close it. It stays above the dock.
class QtPreviewPanel final : public PreviewPanel {
public:
    static constexpr std::size_t textLimit = 16 * 1024; // bytes of a text file shown

    QtPreviewPanel();
    ~QtPreviewPanel() override;

    bool isVisible() const override;
    void show(const std::vector<std::string>& items, std::size_t index) override;
    void orderOut() override;

    std::size_t currentIndex() const { return current; }
    ui::Window& window() { return *window_; }

private:
    ui::View body();

    std::unique_ptr<ui::Window> window_;
    std::vector<std::string> items;
    std::size_t current = 0;
};

} // namespace harbex
