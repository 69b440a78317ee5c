#pragma once

#include "Foundation/Expected.h"
#include "UI/View.h"

#include <string>
#include <vector>

namespace harbex::ui {

// Off-screen rendering without Qt in the caller's headers: share cards, and a
// way to look at a view. A QGuiApplication must exist (offscreen is enough).
Expected<std::vector<unsigned char>> renderToPng(const View& view, Size size, double scale = 2);
Status writePng(const View& view, Size size, double scale, const std::string& path);

} // namespace harbex::ui
