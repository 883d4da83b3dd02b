#pragma once
// The capture of a dinosaur page: the colour material on the skinned mesh of every part in
// Models_Te, then ScanClip played and scanSuccessCall run.
#include <vector>

#include "app/colouring/PageScreenShot.h"

namespace Com::Ostrel::App {

class DinosaurScreenShot : public PageScreenShot {
public:
    std::vector<engine::Ref<engine::SceneObject>> Models_Te;

protected:
    void afterCapture() override;
};

}  // namespace Com::Ostrel::App
