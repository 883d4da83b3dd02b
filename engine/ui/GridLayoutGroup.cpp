/*
 * Arranges child rectangles in a grid. updateLayout() collects the children, settles how many
 * cells each direction has, aligns the used block and then writes each child's anchors, size and
 * position. It also stores the column and row counts, which preferredSize() reads, so that size
 * describes the last layout and is just the padding before one has run.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"

namespace engine {

GridLayoutGroup::GridLayoutGroup() = default;

glm::vec2 GridLayoutGroup::preferredSize() const {
    // Gaps lie between cells only: 3 columns of 100 with spacing 10 take 320.
    const float w = columns_ > 0 ? columns_ * cellSize.x + (columns_ - 1) * spacing.x : 0.0f;
    const float h = rows_ > 0 ? rows_ * cellSize.y + (rows_ - 1) * spacing.y : 0.0f;
    return {w + padding.horizontal(), h + padding.vertical()};
}

void GridLayoutGroup::updateLayout() {
    RectTransform* self = sceneObject().rectTransform();
    if (!self) return;
    std::vector<RectTransform*> children;
    for (Transform* t : self->children()) {
        if (t->sceneObject().activeSelf() && t->asRect()) children.push_back(t->asRect());
    }
    const int n = static_cast<int>(children.size());
    const glm::vec2 size = self->size();
    const glm::vec2 cell = glm::max(cellSize, glm::vec2(0.0f));
    const int count = std::max(1, constraintCount);

    // Each cell but the last brings a gap, so one gap is added to the space: (320 + 10) / 110
    // gives 3. The 0.001 absorbs rounding just below a whole number. A step that is not positive
    // gives 1 and avoids the division, and clamping comes before the cast to int.
    auto fit = [&](float available, float c, float s) {
        const float step = c + s;
        if (!(step > 0.0f)) return 1;
        const double k = std::floor((available + s + 0.001f) / step);
        return static_cast<int>(std::clamp(k, 1.0, 1e6));
    };
    int cellsX = 1, cellsY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellsX = count;
        // Division rounded up: 7 children in 3 columns need 3 rows.
        cellsY = n > 0 ? (n + cellsX - 1) / cellsX : 1;
    } else if (constraint == Constraint::FixedRowCount) {
        cellsY = count;
        cellsX = n > 0 ? (n + cellsY - 1) / cellsY : 1;
    } else {
        cellsX = fit(size.x - padding.horizontal(), cell.x, spacing.x);
        cellsY = fit(size.y - padding.vertical(), cell.y, spacing.y);
    }

    // Relies on the order of Corner: odd values are right, 2 and 3 are lower.
    const int cornerX = static_cast<int>(startCorner) % 2;
    const int cornerY = static_cast<int>(startCorner) / 2;
    int perMain = 0, usedX = 0, usedY = 0;
    if (startAxis == Axis::Horizontal) {
        perMain = cellsX;
        // With fewer children than cells the block shrinks, so 3 children in 5 columns are aligned
        // as 3. The inner max keeps the clamp's bounds in order when there are no children.
        usedX = std::clamp(cellsX, 1, std::max(1, n));
        usedY = std::clamp(cellsY, 1, std::max(1, (n + perMain - 1) / perMain));
    } else {
        perMain = cellsY;
        usedY = std::clamp(cellsY, 1, std::max(1, n));
        usedX = std::clamp(cellsX, 1, std::max(1, (n + perMain - 1) / perMain));
    }
    columns_ = n > 0 ? usedX : 0;
    rows_ = n > 0 ? usedY : 0;

    const glm::vec2 required{usedX * cell.x + (usedX - 1) * spacing.x, usedY * cell.y + (usedY - 1) * spacing.y};
    const float startX = padding.left + (size.x - required.x - padding.horizontal()) * horizontalFraction(childAlignment);
    const float startY = padding.top + (size.y - required.y - padding.vertical()) * verticalFractionFromTop(childAlignment);

    for (int i = 0; i < n; ++i) {
        int x, y;
        if (startAxis == Axis::Horizontal) {
            x = i % perMain;
            y = i / perMain;
        } else {
            x = i / perMain;
            y = i % perMain;
        }
        // Mirrors within the used block: of 3 columns, 0 becomes 2.
        if (cornerX == 1) x = usedX - 1 - x;
        if (cornerY == 1) y = usedY - 1 - y;
        RectTransform* c = children[static_cast<std::size_t>(i)];
        const float left = startX + (cell.x + spacing.x) * x;
        const float top = startY + (cell.y + spacing.y) * y;
        // Anchored at the parent's top-left corner: x from the left edge, y down from the top.
        c->anchorMin = {0.0f, 1.0f};
        c->anchorMax = {0.0f, 1.0f};
        c->sizeDelta = cell;
        // The position is that of the pivot: left 110, cell width 100 and pivot 0.5 give x = 160.
        c->anchoredPosition = {left + cell.x * c->pivot.x, -top - cell.y * (1.0f - c->pivot.y)};
    }
}

}  // namespace engine
