#pragma once

// The layers and pictures the renderer keeps between frames: shadows, blurs, filtered and
// masked subtrees, frosted backings and kept pictures of still subtrees, each kept per look
// for the renderer that asked for it last. Only the renderer's own sources (UI/Qt) include
// this header.

#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"

#include <QImage>
#include <QRectF>

#include <cstddef>
#include <cstdint>

class QPainter;

namespace harbex::ui::raster {

struct Layer {
    QImage image;
    QRectF rect;        // where the image goes, in fractions of the frame it is drawn for
    bool exact = false; // made at the frame's own pixel size: drawn unscaled
};

// The renderer painting now: what its frames make or ask for is kept as its own.
extern const void* paintingFor;

// Frames of window renderers, for telling a size at rest from one that moves.
extern std::uint64_t renderFrameNumber;
extern int exactLayerBudget;
inline constexpr int exactLayersPerFrame = 1; // the rest wait: a frame must not stall on a row of fresh layers

// Frosted backing: blurs what is already painted beneath `ln` in this window, then tints it.
void paintMaterial(QPainter& p, const LayoutNode& ln);

// A shadow (or else a blur) layer for `ln`, kept per look.
const Layer& effectLayer(QPainter& p, const LayoutNode& ln, const PaintState& state, bool shadow);

// Draws `layer` made for `frame` (points), moved by `dx`, `dy`.
void drawLayer(QPainter& p, const Layer& layer, const Rect& frame, double dx, double dy);

// A subtree painted at its exact pixel size with the node's filters and mask applied, kept per look.
const Layer& filteredLayer(QPainter& p, const LayoutNode& ln, const PaintState& state);

// Draws `ln` from its kept picture; false where it must be drawn as it is.
bool paintKeptPicture(QPainter& p, const LayoutNode& ln, const PaintState& state);

// The kept pictures: how many were made so far, and the bytes of those kept now.
std::uint64_t keptPicturesMade();
std::size_t keptPictureBytes();

// Lets the layers and pictures `owner` was the last to ask for go.
void dropKeptPixelsOf(const void* owner);

} // namespace harbex::ui::raster
