/*
 * Announces the node through a static callback on its first frame and passes scene changes on to
 * SceneFrame.
 */
#include "logicframe/frame/LogicMainHandler.h"

#include "logicframe/catalog/AppData.h"
#include "logicframe/frame/SceneFrame.h"

namespace Com::Ostrel::WebARLogicFrame {

void LogicMainHandler::onFirstFrame() {
    if (EnterCallBack) EnterCallBack(this);
}

void LogicMainHandler::EnterStartScene() { SceneFrame::EnterSceneByName("StartScene"); }

void LogicMainHandler::ChangeLogicScene(std::int32_t logicMenuID) {
    AppData::StartMenuID = logicMenuID;
    // The second request waits for the first one's callback, because SceneFrame drops requests
    // made while it is busy.
    SceneFrame::EnterSceneByName("EmptyScene", [] { SceneFrame::EnterSceneByName("MainScene"); });
}

}  // namespace Com::Ostrel::WebARLogicFrame
