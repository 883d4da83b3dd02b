#pragma once
// The kite's window "ARKiteUIPanel": one picture, "ShowKiteUI", showing the kite row's
// content_image_name at the picture's own size. The window hides itself when created; the UI
// manager shows it when a kite opens it, and the display model fills it (KiteUIShow).
#include <memory>

#include "app/modules/base/ContentModuleWindow.h"
#include "app/modules/kite/KiteInfoDataTable.h"
#include "clientframe/node/UINode.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class ARKiteUIManager : public ContentModuleWindow<ARKiteUIManager> {
public:
    static constexpr const char* kWindowName = "ARKiteUIPanel";

    // The row shown, handed over by the display model.
    std::shared_ptr<KiteInfoDataTable> kiteInfoDataTable;
    engine::Ref<OstrelClientFrame::UINode> showKiteUI;

    // Shows the row's picture at its own size.
    void KiteUIShow();
    // Hides the picture.
    void KiteUIClose();

protected:
    void onCreate() override;
};

}  // namespace Com::Ostrel::App
