/*
 * Colours the single part before finishCapture starts the sound and callback.
 */
#include "app/colouring/OceanScreenShot.h"

namespace Com::Ostrel::App {

void OceanScreenShot::afterCapture() {
    colour(Model_Te.get());
    finishCapture();
}

}  // namespace Com::Ostrel::App
