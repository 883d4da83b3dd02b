#pragma once
// A grid layout: places the active children that have a layout rectangle in cells of
// cellSize with spacing between them, in sibling order, inside the padding.
//
// Cells fill from startCorner along startAxis (Horizontal: a row at a time). The column
// count is constraintCount with FixedColumnCount; the row count is constraintCount with
// FixedRowCount; with Flexible as many cells as fit the rectangle's width (startAxis
// Horizontal) or height (Vertical), at least one. The block of used cells is placed in the
// rectangle by childAlignment. Each child is anchored at the top-left corner and sized to
// its cell. Layout runs when the group is enabled, each frame, and on updateLayout().
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/ui/TextAnchor.h"

namespace engine {

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

class GridLayoutGroup : public Component {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    GridLayoutGroup();

    RectOffset padding;
    glm::vec2 cellSize{100.0f, 100.0f};
    glm::vec2 spacing{0.0f, 0.0f};
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    // padding as (left, right, top, bottom), for data.
    glm::vec4 paddingValue() const { return {padding.left, padding.right, padding.top, padding.bottom}; }
    void paddingValue(const glm::vec4& v) { padding = {v.x, v.y, v.z, v.w}; }

    // Places the children now.
    void updateLayout();
    // Columns and rows of the last layout.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // The width and height the used cells and the padding take.
    glm::vec2 preferredSize() const;

protected:
    void onEnable() override { updateLayout(); }
    void onFrame() override { updateLayout(); }

private:
    int columns_ = 0;
    int rows_ = 0;
};

}  // namespace engine
