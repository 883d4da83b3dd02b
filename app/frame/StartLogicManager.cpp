/*
 * Ends the loading display and opens the first window through the scene's UI manager.
 */
#include "app/frame/StartLogicManager.h"

#include "app/windows/UILoadPermission.h"
#include "engine/core/Log.h"
#include "logicframe/frame/GeneralMainFrame.h"

namespace Com::Ostrel::App {

void StartLogicManager::onFirstFrame() {
    WebARLogicFrame::GeneralMainFrame::CloseLoading();
    // CloseLoading has already run, so without a manager the scene logs an error and opens no
    // window.
    if (!StartUIManager) {
        engine::Log::Error("StartLogicManager on \"{0}\" has no UI manager", name());
        return;
    }
    StartUIManager->openlistUI<UILoadPermission>("UILoadPermission", "", OstrelClientFrame::UIManager::kNormalStage);
}

}  // namespace Com::Ostrel::App
