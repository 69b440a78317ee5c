#pragma once

// Painting a laid-out tree with QPainter. Hosts and off-screen rendering use it;
// feature code does not include this header.

#include "UI/Qt/Layout.h"

#include <QImage>

class QPainter;

namespace harbex::ui {

struct PaintState {
    std::string pressedKey;
    double time = 0; // seconds on the host's frame clock (spinners)
    bool nativeEditors = false; // a host draws field text with its own editors
};

// Paints back to front in the painter's current coordinates (points).
void paint(QPainter& painter, const LayoutNode& root, const PaintState& state = {});

// Lays out `view` in `size` points and paints it into an image of size × scale pixels.
QImage renderToImage(const View& view, Size size, double scale = 2);

} // namespace harbex::ui
