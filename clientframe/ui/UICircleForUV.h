#pragma once
// A filled disc made as a triangle fan, with the sprite's texture area mapped onto it:
// uvscale zooms into the area around its middle, center shifts it vertically (as a
// fraction of the area's height). Without a sprite it draws the plain image.
#include "engine/ui/Image.h"

namespace Com::Ostrel::OstrelClientFrame {

class UICircleForUV : public engine::Image {
public:
    // A template value the geometry does not use.
    float FILL_PERCENT = 100;

    int segments() const { return segments_; }
    void segments(int value);
    float center() const { return center_; }
    void center(float value);
    float uvscale() const { return uvscale_; }
    void uvscale(float value);
    // Kept within 0 and half the rectangle's width when the rectangle changes size; the
    // geometry does not use it.
    float thickness() const { return thickness_; }
    void thickness(float value) { thickness_ = value; }

protected:
    void populateMesh(engine::UiMesh& mesh) override;
    void onFrame() override;

private:
    int segments_ = 36;
    float center_ = 0;
    float uvscale_ = 1;
    float thickness_ = 5;
    glm::vec2 lastSize_{-1.0f, -1.0f};
};

}  // namespace Com::Ostrel::OstrelClientFrame
