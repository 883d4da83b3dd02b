#pragma once
// The capture of an ocean page: the colour material on the skinned mesh of its one part
// Model_Te, then ScanClip played and scanSuccessCall run.
#include "app/colouring/PageScreenShot.h"

namespace Com::Ostrel::App {

class OceanScreenShot : public PageScreenShot {
public:
    engine::Ref<engine::SceneObject> Model_Te;

protected:
    void afterCapture() override;
};

}  // namespace Com::Ostrel::App
