/*
 * Turns a scan frame's mesh size into four world corners, projects them through the camera into
 * pixels and tests them against a centred rectangle. The result of PageCorners::of feeds
 * ScreenCorners::projected, and pageInFrame compares that with the rectangle from centred. Nothing
 * is kept between calls, so a moved camera or anchor needs the corners computed again.
 */
#include "app/colouring/PageCorners.h"

#include <limits>

#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"

namespace Com::Ostrel::App {

engine::Result<PageCorners> PageCorners::of(const engine::SceneObject& plane, glm::vec2 factors) {
    const engine::Transform* parent = plane.transform().parent();
    if (!parent) return engine::Error(plane.name(), "the scan frame has no parent: the page has no place");
    const auto* renderer = plane.getComponent<engine::Renderer>();
    const auto mesh = renderer ? renderer->drawnMesh() : nullptr;
    if (!mesh) return engine::Error(plane.name(), "the scan frame draws no mesh: the page has no size");
    const glm::vec3 size = mesh->bounds().size();
    PageCorners c;
    // The bounds ignore the frame's scale, so the factors supply it. A 10 × 10 mesh with (0.1,
    // 0.0705) gives half extents 0.5 and 0.3525.
    c.PlaneWH = {size.x * factors.x * 0.5f, size.z * factors.y * 0.5f};
    const glm::vec3 centre = parent->position();
    const float w = c.PlaneWH.x, h = c.PlaneWH.y;
    c.TopLeft_Plane_W = centre + glm::vec3(-w, 0.0f, h);
    c.BottomLeft_Plane_W = centre + glm::vec3(-w, 0.0f, -h);
    c.TopRight_Plane_W = centre + glm::vec3(w, 0.0f, h);
    c.BottomRight_Plane_W = centre + glm::vec3(w, 0.0f, -h);
    return c;
}

ScreenCorners ScreenCorners::projected(const engine::Camera& camera, const PageCorners& page) {
    // A corner behind the camera would land on the screen mirrored: it is nowhere (not a
    // number, so that no comparison holds).
    auto at = [&camera](const glm::vec3& world) {
        const glm::vec3 p = camera.worldToScreenPoint(world);
        // A depth of exactly 0 counts as behind too.
        return p.z > 0.0f ? glm::vec2(p) : glm::vec2(std::numeric_limits<float>::quiet_NaN());
    };
    // The order must follow the member order of ScreenCorners, since the braces fill it by
    // position.
    return {at(page.TopLeft_Plane_W), at(page.BottomLeft_Plane_W), at(page.TopRight_Plane_W), at(page.BottomRight_Plane_W)};
}

ScreenCorners ScreenCorners::centred(glm::vec2 screen, glm::vec2 size) {
    // A width of 600 on a screen of 1000 gives left 200 and right 800.
    const float left = (screen.x - size.x) / 2, right = (screen.x + size.x) / 2;
    const float bottom = (screen.y - size.y) / 2, top = (screen.y + size.y) / 2;
    return {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
}

bool pageInFrame(const ScreenCorners& page, const ScreenCorners& frame) {
    return page.TopLeft.x > frame.TopLeft.x && page.TopLeft.y < frame.TopLeft.y &&              //
           page.BottomLeft.x > frame.BottomLeft.x && page.BottomLeft.y > frame.BottomLeft.y &&  //
           page.TopRight.x < frame.TopRight.x && page.TopRight.y < frame.TopRight.y &&          //
           page.BottomRight.x < frame.BottomRight.x && page.BottomRight.y > frame.BottomRight.y;
}

}  // namespace Com::Ostrel::App
