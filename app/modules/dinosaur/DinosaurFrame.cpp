/*
 * Makes sure that the object it sits on carries exactly the display part it needs, reusing one
 * that is already there.
 */
#include "app/modules/dinosaur/DinosaurFrame.h"

#include "clientframe/ui/UIMainManager.h"

namespace Com::Ostrel::App {

void DinosaurFrame::onCreate() {
    displayDinosaur = sceneObject().getComponent<DisplayDinosaur>();
    if (!displayDinosaur) displayDinosaur = sceneObject().addComponent<DisplayDinosaur>();
    OstrelClientFrame::UIMainManager::InitManager(nullptr);
}

}  // namespace Com::Ostrel::App
