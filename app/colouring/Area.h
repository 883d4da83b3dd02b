#pragma once
// The framing check of a colouring page: a component on the page's scan frame (the flat object
// "Plane" under the page's anchor). Each frame it projects the page's four corners onto the
// screen (PageCorners) and compares them with the framing rectangle, the whole screen: while
// the page is not wholly inside it the frame wears Red_Mate; the first frame it is, the frame
// turns Green_Mate, the check stops for good (isHasTex) and ScanSuccess runs: 0.5 s later the
// frame turns Tran_Mate, and 1 s after that the capture component of the frame's parent chosen
// by tutuleType takes the screen (ScreenShotFunction).
//
// The page may leave the view during those 1.5 s: the capture still runs, on whatever the
// screen shows then. Without a main camera or a page (the frame without a parent or a mesh)
// the check logs once and waits.
#include <memory>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/colouring/TuTuLeType.h"
#include "clientframe/node/GameNode.h"
#include "engine/assets/Material.h"
#include "engine/core/FrameTask.h"

namespace Com::Ostrel::App {

class Area : public OstrelClientFrame::GameNode {
public:
    // The frame's look: the page in view, not in view, and once the capture is under way.
    std::shared_ptr<engine::Material> Green_Mate;
    std::shared_ptr<engine::Material> Red_Mate;
    std::shared_ptr<engine::Material> Tran_Mate;
    TuTuLeType tutuleType = TuTuLeType::Ocean;
    // The framing rectangle: its scale and its size in pixels before scaling (the screen's).
    float X_sc = 1.0f;
    float Width_UI = 0.0f;
    float Height_UI = 0.0f;
    glm::vec2 TopLeft_UI{0.0f}, BottomLeft_UI{0.0f}, TopRight_UI{0.0f}, BottomRight_UI{0.0f};
    // The page's corners in the world and on the screen, and its half extents.
    glm::vec3 TopLeft_Plane_W{0.0f}, BottomLeft_Plane_W{0.0f}, TopRight_Plane_W{0.0f}, BottomRight_Plane_W{0.0f};
    glm::vec2 TopLeft_Plane_Sc{0.0f}, BottomLeft_Plane_Sc{0.0f}, TopRight_Plane_Sc{0.0f}, BottomRight_Plane_Sc{0.0f};
    glm::vec2 PlaneWH{0.0f};
    // The page was in view; the check has stopped.
    bool isHasTex = false;

protected:
    void onFirstFrame() override;
    void onFrame() override;

private:
    engine::FrameTask<> ScanSuccess();
    void wear(const std::shared_ptr<engine::Material>& material);
    void reportOnce(const std::string& why);

    bool reported_ = false;
};

}  // namespace Com::Ostrel::App
