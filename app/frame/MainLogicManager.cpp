#include "app/frame/MainLogicManager.h"

#include "logicframe/frame/GeneralMainFrame.h"

namespace Com::Ostrel::App {

void MainLogicManager::Init() {
    ++initCount;
    WebARLogicFrame::GeneralMainFrame::CloseLoading();
}

void MainLogicManager::CreateContentManager() { ++contentManagerRefreshes; }

}  // namespace Com::Ostrel::App
