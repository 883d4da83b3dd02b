#pragma once
// The capture component of a colouring module's page (AirPlaneScreenShot, DinosaurScreenShot,
// OceanScreenShot): added to the page's anchor by the module's display model, which fills its
// fields, calls Init() once and sets scanSuccessCall. After the capture each variant gives the
// colour material to its parts, then plays ScanClip once and runs scanSuccessCall.
#include <functional>

#include "app/colouring/ColouringCapture.h"
#include "app/colouring/PageCorners.h"

namespace Com::Ostrel::App {

class PageScreenShot : public ColouringCapture {
public:
    // Run after the capture (the module's effect).
    std::function<void()> scanSuccessCall;

    // Wires the taps of Bodys, takes the screen's size and makes TextureShot.
    void Init();

protected:
    PageScreenShot() : ColouringCapture(PageCorners::kFrameFactors) {}
    // ScanClip once on audioSource, then scanSuccessCall.
    void finishCapture();
};

}  // namespace Com::Ostrel::App
