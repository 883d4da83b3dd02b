/*
 * Takes down the loading screen on the first frame, then opens the main window through
 * StartUIManager.
 */
#include "app/frame/MainLogicHandler.h"

#include "app/windows/UIMainWindow.h"
#include "engine/core/Log.h"
#include "logicframe/frame/GeneralMainFrame.h"

namespace Com::Ostrel::App {

void MainLogicHandler::onFirstFrame() {
    // Done before the check below, so the loading screen goes even without a UI manager.
    WebARLogicFrame::GeneralMainFrame::CloseLoading();
    if (!StartUIManager) {
        engine::Log::Error("MainLogicHandler on \"{0}\" has no UI manager", name());
        return;
    }
    StartUIManager->openlistUI<UIMainWindow>(UIMainWindow::kWindowName, "", OstrelClientFrame::UIManager::kNormalStage);
}

}  // namespace Com::Ostrel::App
