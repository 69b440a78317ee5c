#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace harbex {

// The window that previews files. Where the platform has no previewer, the
// simulated one below stands in.
class PreviewPanel {
public:
    virtual ~PreviewPanel() = default;
    virtual bool isVisible() const = 0;
    virtual void show(const std::vector<std::string>& items, std::size_t index) = 0;
    virtual void orderOut() = 0;
};

// Remembers what it was asked to show.
class SimulatedPreviewPanel final : public PreviewPanel {
public:
    bool isVisible() const override { return visible; }
    void show(const std::vector<std::string>& items, std::size_t index) override {
        shown = items;
        current = index;
        visible = true;
        ++shows;
    }
    void orderOut() override { visible = false; }

    std::vector<std::string> shown;
    std::size_t current = 0;
    int shows = 0;

private:
    bool visible = false;
};

// The data source of the preview panel: the browser's shown files, in order.
// One for the run; main thread only.
class QuickLookPresenter {
public:
    static QuickLookPresenter& shared();

    // Takes the panel to show in (none: the simulated one).
    void setPanel(PreviewPanel* panel) { panel_ = panel ? panel : &simulated; }
    PreviewPanel& panel() { return *panel_; }

    void show(const std::vector<std::string>& items, std::size_t index);
    std::size_t numberOfPreviewItems() const { return items_.size(); }
    // The item at an index, or empty when the index is outside the list.
    std::string previewItem(std::size_t index) const { return index < items_.size() ? items_[index] : std::string(); }
    // Closes the panel when it shows; true when it did.
    bool closeIfVisible();

private:
    QuickLookPresenter();
    std::vector<std::string> items_;
    SimulatedPreviewPanel simulated;
    PreviewPanel* panel_ = &simulated;
};

} // namespace harbex
