/*
 * Turns a failed table load into a false result, holds back new pages through the app-wide
 * tracking flag, and passes an accepted page's key to the display model.
 */
#include "app/colouring/TuTuLeModuleManager.h"

#include <exception>

#include "engine/core/Log.h"
#include "logicframe/catalog/AppData.h"

namespace Com::Ostrel::App {

bool TuTuLeModuleManager::prepareModule() {
    try {
        initTables();
    } catch (const std::exception&) {
        return false;  // logged by the table set
    }
    return true;
}

bool TuTuLeModuleManager::ignoresFound() const { return WebARLogicFrame::AppData::isTracking; }

void TuTuLeModuleManager::onTargetAccepted(const std::string& targetKey) {
    engine::Log::Info("{0}{1} 识别图", foundText(), targetKey);
    // Empty until Init() has added the model; until then an accepted page is only logged.
    if (TuTuLeDisplayModel* model = colouringModel()) model->Init(targetKey);
}

void TuTuLeModuleManager::onDetachedLost(const std::string&) { engine::Log::Info("isDivorceding is ture"); }

}  // namespace Com::Ostrel::App
