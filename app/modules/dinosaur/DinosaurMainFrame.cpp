/*
 * Publishes the scene's root for as long as it lives and brings up the manager on the same object;
 * disabling the root reaches that manager to close what is showing.
 */
#include "app/modules/dinosaur/DinosaurMainFrame.h"

#include "app/modules/dinosaur/DinosaurMainManager.h"
#include "logicframe/catalog/AppData.h"

namespace Com::Ostrel::App {

void DinosaurMainFrame::onCreate() {
    Instance = this;
    WebARLogicFrame::AppData::StartMenuID = 1;
    if (!sceneObject().getComponent<DinosaurMainManager>()) sceneObject().addComponent<DinosaurMainManager>();
}

void DinosaurMainFrame::onDisable() {
    if (auto* manager = sceneObject().getComponent<DinosaurMainManager>()) manager->CloseModules();
}

void DinosaurMainFrame::onDestroy() {
    // Only the root still published clears the pointer, so a newer one keeps its place.
    if (Instance.get() == this) Instance.reset();
}

}  // namespace Com::Ostrel::App
