/*
 * Switches one picture node on and off, after onCreate has found it. The row has to be set before
 * KiteUIShow, because without one the node appears with the picture it already has.
 */
#include "app/modules/kite/ARKiteUIManager.h"

#include "clientframe/ui/GeneralUIIcon.h"

namespace Com::Ostrel::App {

void ARKiteUIManager::onCreate() {
    ContentModuleWindow::onCreate();
    showKiteUI = require("ShowKiteUI");
}

void ARKiteUIManager::KiteUIShow() {
    if (!showKiteUI) return;
    if (kiteInfoDataTable) {
        if (auto* icon = showKiteUI->UIimg()) {
            icon->seticon(kiteInfoDataTable->content_image_name);
            icon->SetNativeSize();
        }
    }
    showKiteUI->active(true);
}

void ARKiteUIManager::KiteUIClose() {
    if (showKiteUI) showKiteUI->active(false);
}

}  // namespace Com::Ostrel::App
