#pragma once

// Custom drawing with a QPainter, for views of the UI layer and the app's own
// Qt-side views. Models never see this: their trees carry only the drawer handle.

#include "UI/View.h"

#include <functional>

class QPainter;

namespace harbex::ui {

class QtCanvasDrawer : public CanvasDrawer {
public:
    explicit QtCanvasDrawer(std::function<void(QPainter&, Size)> draw) : draw(std::move(draw)) {}
    std::function<void(QPainter&, Size)> draw;
};

inline View Canvas(std::function<void(QPainter&, Size)> draw) {
    return Canvas(std::make_shared<const QtCanvasDrawer>(std::move(draw)));
}

} // namespace harbex::ui
