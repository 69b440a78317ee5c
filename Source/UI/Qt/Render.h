#pragma once

// Painting a laid-out tree with QPainter. Hosts and off-screen rendering use it;
// feature code does not include this header.

#include "UI/Qt/Layout.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPainterPath;

namespace harbex::ui {

struct PaintState {
    std::string pressedKey;
    double time = 0;            // seconds on the host's frame clock (spinners)
    bool nativeEditors = false; // a host draws field text with its own editors
    bool shadows = true;        // off for a window that cannot blend with what lies beneath it
    std::string focusedKey;     // the control the keyboard moved to: drawn with a focus ring
};

// Paints back to front in the painter's current coordinates (points).
void paint(QPainter& painter, const LayoutNode& root, const PaintState& state = {});

// Paints frames of one window into a kept image (the window's backing store).
class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();
    // Brings the image up to date with `root` for a window of `size` points at `scale`.
    // Returns the area that changed, in pixels of the image.
    // `unchangedSince`, where not 0, names what the tree shows (a host's count of its changes): a
    // frame that gives the same number for the same tree again changes only what the clock moves.
    QRegion render(const LayoutNode& root, Size size, double scale, const PaintState& state = {},
                   std::uint64_t unchangedSince = 0);
    const QImage& image() const { return image_; }
    // Frames that painted anything (an idle window paints none).
    int framesPainted() const { return framesPainted_; }
    // The nodes the last frame recorded afresh or took from the frame before.
    std::size_t nodesCollected() const { return lastCollected_; }
    // The records the last frame compared with the frame before's (the rest it took from there).
    std::size_t recordsCompared() const { return lastCompared_; }
    // The next frame repaints everything.
    void invalidate() { previous.reset(); }
    // Lets the kept image, what the last frames recorded and the layers and pictures they
    // were the last to ask for go: the next frame is drawn whole into a new image.
    void release();
    // Where the kept image's pixels live: memory of its own by default. A host that sends
    // them straight to its window keeps them in memory the window system reads, made by
    // `make` for each size (a null image: memory of its own), and has `beforePainting`
    // called before a frame paints into them. The image kept now moves there at once.
    struct ImageMemory {
        std::function<QImage(QSize)> make;
        std::function<void()> beforePainting;
    };
    void setImageMemory(ImageMemory memory);

private:
    QRegion paintChanged(const LayoutNode& root, const QRegion& changed, const void* records, double scale,
                         const PaintState& state);
    void paintAreas(const LayoutNode& root, const std::vector<QRect>& areas, const void* records, double scale,
                    const PaintState& state);
    QImage newImage(QSize pixels) const;
    QImage image_;
    ImageMemory memory;
    double scale_ = 0;
    std::shared_ptr<const void> previous; // the last frame's records
    std::shared_ptr<void> spareRecords;   // the records before those, to be filled again
    // The rectangles that changed since the frame before: kept so that a frame of a
    // thousand nodes does not grow them anew from nothing.
    std::vector<QRect> changed_;
    int framesPainted_ = 0;
    std::size_t lastCollected_ = 0, lastCompared_ = 0;
    // What the kept records were collected for: the caller's number and tree.
    std::uint64_t collectedFor = 0;
    const LayoutNode* collectedRoot = nullptr;
};

// Runs `work` (painting into images) on a thread of Qt's global pool and waits for it, so
// that Qt paints it inline instead of handing large fills to that pool piece by piece.
void onPaintingThread(const std::function<void()>& work);

// Calls `each` for bands of `area` (pixels) few enough rows high that Qt fills or copies
// them on the calling thread.
void forEachBand(const QRect& area, const std::function<void(const QRect&)>& each);

// The outline of a shape drawn in `frame` (points): what fills, strokes and clips follow.
QPainterPath shapeOutline(const ShapeProps& shape, const Rect& frame);

// What a laid-out tree draws, wherever it lies, as one number: two trees with
// the same number paint the same pixels. Opaque drawings (canvases, charts,
// pictures made afresh) never compare equal, so a caller draws them again.
std::uint64_t drawnLook(const LayoutNode& root);

// Lays out `view` in `size` points and paints it into an image of size × scale pixels.
QImage renderToImage(const View& view, Size size, double scale = 2);

} // namespace harbex::ui
