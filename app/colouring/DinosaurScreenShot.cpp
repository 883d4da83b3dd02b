/*
 * Colours the parts in list order, then leaves sound and callback to finishCapture.
 */
#include "app/colouring/DinosaurScreenShot.h"

namespace Com::Ostrel::App {

void DinosaurScreenShot::afterCapture() {
    for (const auto& part : Models_Te) colour(part.get());
    finishCapture();
}

}  // namespace Com::Ostrel::App
