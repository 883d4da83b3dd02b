#include "logicframe/binder/GameResources.h"

namespace Com::Ostrel::WebARLogicFrame {

void GameResources::InitResources() { instance = this; }

// Binder tables and resource packs join with the resource packs themselves; until then the
// built-in resources are all there is, and every binder is complete at once.
void GameResources::InitResourceBinder(std::function<void()> CallBack) {
    if (CallBack) CallBack();
}

void GameResources::LoadResForBinder(const std::string&, std::function<void()> CallBack,
                                     OstrelClientFrame::PreLoaderCallBack, std::function<void(const std::string&)>) {
    if (CallBack) CallBack();
}

}  // namespace Com::Ostrel::WebARLogicFrame
