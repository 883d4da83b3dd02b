/*
 * Colours the Models_Te parts before activating the Models_Open objects, then ends with
 * finishCapture; empty Models_Open references are skipped.
 */
#include "app/colouring/AirPlaneScreenShot.h"

namespace Com::Ostrel::App {

void AirPlaneScreenShot::afterCapture() {
    for (const auto& part : Models_Te) colour(part.get());
    for (const auto& part : Models_Open) {
        if (engine::SceneObject* o = part.get()) o->setActive(true);
    }
    finishCapture();
}

}  // namespace Com::Ostrel::App
