#pragma once
// Clips everything below its object to its layout rectangle: graphics outside it catch no
// pointer, and draw lists carry the clip rectangle (screen pixels) for the renderer. Masks
// nest: the clip is the intersection of every enabled mask above a graphic.
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"

namespace engine {

class RectMask : public Component {
public:
    RectMask();

    // The clip rectangle in screen pixels of the masks on `object`'s ancestors and itself;
    // nothing when no mask applies. An empty intersection gives a zero-sized rectangle.
    static std::optional<Rect> clipRectOf(const SceneObject& object);
};

}  // namespace engine
