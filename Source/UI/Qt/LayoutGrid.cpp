/*
 * Lays children out row by row in columns whose widths come from the node's column descriptions.
 * gridColumns resolves those descriptions against a width, gridSize measures the children in them
 * to find the row heights, and placeGrid runs both again before it positions each child. Empty
 * children take no cell, so cells are numbered by the children that remain.
 */
#include "UI/Qt/LayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui::layoutengine {

// Fixed columns and the declared gaps are taken off first, and the other columns share the rest
// equally. The result can hold more widths than node.columns, because an adaptive column expands
// in place.
std::vector<double> Engine::gridColumns(const Node& node, double width) const {
    std::vector<double> widths;
    double fixed = 0;
    int flexible = 0;
    for (const GridColumn& column : node.columns) {
        if (column.kind == GridColumn::Kind::fixed)
            fixed += column.size;
        else
            ++flexible;
    }
    // The floor of 1 keeps the unsigned subtraction from wrapping when no columns are declared.
    const double spacingTotal = node.spacing * double(std::max<std::size_t>(node.columns.size(), 1) - 1);
    for (const GridColumn& column : node.columns) {
        if (column.kind == GridColumn::Kind::adaptive) {
            // An adaptive column turns into as many columns of at least its size as fit.
            const double share = std::max(0.0, width - fixed - spacingTotal) / std::max(flexible, 1);
            // Adding one gap to both sides accounts for n columns having n - 1 gaps. A share of
            // 300 with size 80 and spacing 10 gives 310 / 90, so 3 columns of (300 - 20) / 3,
            // about 93.3. At least one column remains even when the share is below the minimum
            // size.
            const int count = std::max(1, int((share + node.spacing) / (column.size + node.spacing)));
            const double each = std::min(column.maximum, (share - node.spacing * (count - 1)) / count);
            for (int i = 0; i < count; ++i)
                widths.push_back(each);
            continue;
        }
        if (column.kind == GridColumn::Kind::fixed) {
            widths.push_back(column.size);
            continue;
        }
        const double share = std::max(0.0, width - fixed - spacingTotal) / std::max(flexible, 1);
        // A share below the column's size is raised to it, so the columns together can be wider
        // than the grid was offered.
        widths.push_back(std::clamp(share, column.size, column.maximum));
    }
    // Callers divide by the number of columns, so there is always at least one.
    if (widths.empty())
        widths.push_back(width);
    return widths;
}

Size Engine::gridSize(const Node& node, Proposal p, const Environment& env, std::vector<double>* rowHeights) {
    // Columns cannot be resolved against an open or infinite width, so 300 stands in.
    const double width = p.width && !std::isinf(*p.width) ? *p.width : 300;
    const std::vector<double> columns = gridColumns(node, width);
    std::vector<const Node*> kids;
    for (const View& child : node.children)
        if (!isEmpty(child))
            kids.push_back(&child.node());
    double height = 0;
    // Runs once per started row: 5 children in 2 columns make 3 rows, the last one partly filled.
    // Each row is as high as its tallest cell.
    for (std::size_t row = 0; row * columns.size() < kids.size(); ++row) {
        double rowHeight = 0;
        for (std::size_t c = 0; c < columns.size() && row * columns.size() + c < kids.size(); ++c)
            rowHeight = std::max(
                rowHeight,
                measure(*kids[row * columns.size() + c], {columns[c], std::nullopt}, env, Axis::vertical).height);
        if (rowHeights)
            rowHeights->push_back(rowHeight);
        height += rowHeight + (row > 0 ? node.spacing : 0);
    }
    double total = node.spacing * double(columns.size() - 1);
    for (double w : columns)
        total += w;
    return {total, height};
}

void Engine::placeGrid(Placing& at) {
    const Node& node = at.node;
    const Rect& rect = at.rect;
    const Environment& env = at.env;
    std::vector<double> rowHeights;
    // Called for the row heights alone; the returned size is not used.
    gridSize(node, at.here, env, &rowHeights);
    const std::vector<double> columns = gridColumns(node, rect.width());
    double y = rect.minY();
    std::size_t k = 0;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const Node& child = node.children[i].node();
        if (child.kind == Kind::empty)
            continue;
        // k counts the children placed so far, while i stays the index in node.children that
        // addChild is given. With 3 columns, k = 5 falls in row 1, column 2.
        const std::size_t row = k / columns.size(), column = k % columns.size();
        if (column == 0 && row > 0)
            y += rowHeights[row - 1] + node.spacing;
        double x = rect.minX();
        for (std::size_t c = 0; c < column; ++c)
            x += columns[c] + node.spacing;
        const Size s = measure(child, {columns[column], std::nullopt}, env, Axis::vertical);
        at.addChild(child, aligned(Alignment::center, {x, y, columns[column], rowHeights[row]}, s), i);
        ++k;
    }
}

} // namespace harbex::ui::layoutengine
