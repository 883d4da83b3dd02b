/*
 * The success callback may be empty; when set, it runs after playOnce has been called.
 */
#include "app/colouring/PageScreenShot.h"

namespace Com::Ostrel::App {

void PageScreenShot::Init() {
    wireBodys();
    makeTextureShot();
}

void PageScreenShot::finishCapture() {
    playOnce(audioSource.get(), ScanClip);
    if (scanSuccessCall) scanSuccessCall();
}

}  // namespace Com::Ostrel::App
