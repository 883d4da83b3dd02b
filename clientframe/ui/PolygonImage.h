#pragma once
// A five-cornered image: a rectangle top whose straight sides end m_SplitDelta of the height
// below the top, and a point at the bottom middle. The sprite's texture area is mapped onto
// it around its centre, moved by the uv offsets and scaled by UV_Scale.
#include <glm/vec2.hpp>

#include "engine/ui/Image.h"

namespace Com::Ostrel::OstrelClientFrame {

class PolygonImage : public engine::Image {
public:
    float m_Width = 0;
    float m_Height = 0;
    float m_SplitDelta = 0.5f;
    // Template values the geometry does not use.
    glm::vec2 m_UVScale{1.0f, 1.0f};
    glm::vec2 m_PositionOffset{0.0f, 0.0f};

    float UV_X_Offset() const { return m_UV_X_Offset; }
    void UV_X_Offset(float value);
    float UV_Y_Offset() const { return m_UV_Y_Offset; }
    void UV_Y_Offset(float value);
    float UV_Scale() const { return m_UV_Scale; }
    void UV_Scale(float value);

protected:
    void populateMesh(engine::UiMesh& mesh) override;

private:
    float m_UV_X_Offset = 0;
    float m_UV_Y_Offset = 0;
    float m_UV_Scale = 1;
};

}  // namespace Com::Ostrel::OstrelClientFrame
