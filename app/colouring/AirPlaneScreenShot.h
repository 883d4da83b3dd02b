#pragma once
// The capture of an aeroplane page: the colour material on the skinned mesh of every part in
// Models_Te, then the parts of Models_Open shown, ScanClip played and scanSuccessCall run.
#include <vector>

#include "app/colouring/PageScreenShot.h"

namespace Com::Ostrel::App {

class AirPlaneScreenShot : public PageScreenShot {
public:
    std::vector<engine::Ref<engine::SceneObject>> Models_Te;
    std::vector<engine::Ref<engine::SceneObject>> Models_Open;

protected:
    void afterCapture() override;
};

}  // namespace Com::Ostrel::App
