#pragma once
// A light. The 3D pass lights lit materials with the first enabled directional light on an
// active object (in hierarchy order) plus the renderer's ambient colour. A directional light
// shines along its transform's forward axis (+z of its rotation); only its direction counts.
// A scene without one is lit from each camera's own position, at a strength of 0.6.
#include "engine/core/Color.h"
#include "engine/core/Component.h"

namespace engine {

class Light : public Component {
public:
    enum class LightType { Directional };

    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;
};

}  // namespace engine
