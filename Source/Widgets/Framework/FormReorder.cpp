/*
 * Connects a form's drag handles to a reorder model. prepare stores the order and one frame per
 * row, which later drags are measured against, so it must run again whenever the rows change.
 * handle turns each drag into a pointer height for the model and ends it with a drop.
 */
#include "Widgets/Framework/FormReorder.h"

#include <algorithm>

namespace harbex {

using namespace ui;

void FormReorder::prepare(Reorder& reorder, std::vector<std::string> order,
                          std::function<void(const std::set<std::size_t>&, std::size_t)> onMove) {
    reorder.order = std::move(order);
    reorder.onMove = std::move(onMove);
    for (std::size_t i = 0; i < reorder.order.size(); ++i)
        reorder.record(reorder.order[i], Rect(0, pitch * double(i), 1, rowHeight));
}

View FormReorder::handle(Reorder& reorder, const std::string& id, const std::string& testId) {
    Reorder* model = &reorder;
    return Symbol("line.3.horizontal")
        .font(Font::system(11, Weight::medium))
        .foregroundStyle(Style::tertiary)
        .frame(14, 14)
        .cursor(Cursor::openHand)
        .testId(testId)
        .onDragGesture(
            [model, id](const DragGestureValue& drag) {
                if (drag.phase == DragGestureValue::Phase::ended) {
                    model->drop();
                    return;
                }
                const auto at = std::find(model->order.begin(), model->order.end(), id);
                if (at == model->order.end())
                    return;
                // The pointer counts as the row's middle plus the distance dragged: row 2 starts
                // at 70, so a pull of 40 gives 120.
                const double top = pitch * double(at - model->order.begin());
                model->drag(id, top + rowHeight / 2 + drag.translation().y);
            },
            3);
}

} // namespace harbex
