/*
 * Announces the component on its first frame, then opens the menu window or enters the main scene
 * on request.
 */
#include "logicframe/frame/LogicStartHandler.h"

#include "logicframe/frame/SceneFrame.h"

namespace Com::Ostrel::WebARLogicFrame {

void LogicStartHandler::onFirstFrame() {
    if (EnterCallBack) EnterCallBack(this);
}

void LogicStartHandler::ShowMenu() {
    // With no StartUIManager set, nothing opens.
    if (StartUIManager) StartUIManager->openlistUI<OstrelClientFrame::UINode>("UIMenu", "", OstrelClientFrame::UIManager::kNormalStage);
}

void LogicStartHandler::EnterMainScene() { SceneFrame::EnterSceneByName("MainScene"); }

}  // namespace Com::Ostrel::WebARLogicFrame
