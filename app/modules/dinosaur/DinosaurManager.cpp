/*
 * Supplies the dinosaurs' answers to the questions the module base asks: which keys are theirs,
 * what opens when a target is found and what closes when it is lost. The static StartID picks
 * between the two kinds of box in both directions, while the boxes themselves are held by
 * DisplayDinosaur. Tracking restarts run as a named task on the current instance.
 */
#include "app/modules/dinosaur/DinosaurManager.h"

#include "app/modules/dinosaur/DinosaurFrame.h"
#include "app/modules/dinosaur/DinosaurTableData.h"
#include "app/modules/dinosaur/DisplayDinosaur.h"
#include "app/modules/dinosaur/DisplayDinosaurManager.h"
#include "app/modules/dinosaur/UIDinosaur_Template.h"

namespace Com::Ostrel::App {

void DinosaurManager::onDestroy() {
    if (instance.get() == this) instance.reset();
}

void DinosaurManager::InitList() {
    dinosaurFrame = sceneObject().getComponent<DinosaurFrame>();
    if (!dinosaurFrame) dinosaurFrame = sceneObject().addComponent<DinosaurFrame>();
}

void DinosaurManager::loadTables() { DinosaurTableData::Instance().initTableData(); }

bool DinosaurManager::ownsTarget(const std::string& targetKey) const {
    return DisplayDinosaurManager::Instance().GetDinosaurDataByName(targetKey) != nullptr;
}

void DinosaurManager::RestartImageTracking() {
    DinosaurManager* manager = instance.get();
    if (!manager || !manager->ostrelARTracker) return;
    // A restart already under way is replaced, so two quick stage switches leave one pending
    // start, not two.
    manager->stopTask("RestartImageTracking");
    manager->startTask("RestartImageTracking", manager->restartImageTracking());
}

engine::FrameTask<> DinosaurManager::restartImageTracking() {
    if (ostrelARTracker) ostrelARTracker->StopImageTracker();
    co_await engine::NextFrame{};
    // Tested again because the tracker may have gone during the frame of waiting.
    if (ostrelARTracker) ostrelARTracker->StartImageTracker();
}

void DinosaurManager::openWindow(const std::string&) { UIDinosaur_Template::Open(); }

void DinosaurManager::closeWindow() { UIDinosaur_Template::Close(); }

bool DinosaurManager::openContent(const std::string& targetKey, OstrelClientFrame::GameNode* parent) {
    DisplayDinosaur* display = DisplayDinosaur::Instance.get();
    if (!display) return false;
    if (StartID == 1) {
        // A box open already stays (the second opening is logged).
        return display->CreateDinosaurBox1ByName(targetKey, parent) || display->dinosaurBoxs.contains(targetKey);
    }
    if (StartID == 2) {
        if (display->CreateDinosaurBox2ByName(targetKey, parent) || display->dinosaurBox2s.contains(targetKey)) return true;
        // Without a living row the window stands alone (with its hint); a template that cannot
        // be made undoes the found.
        return !DisplayDinosaurManager::Instance().GetDinosaurData2ByName(targetKey);
    }
    return true;
}

void DinosaurManager::lostContent(const std::string& targetKey) {
    // The window closes even when the display part is gone; only the box needs it.
    UIDinosaur_Template::Close();
    DisplayDinosaur* display = DisplayDinosaur::Instance.get();
    if (!display) return;
    if (StartID == 1) display->DestroyDinosaurBox1ByName(targetKey);
    else if (StartID == 2) display->DestroyDinosaurBox2ByName(targetKey);
}

}  // namespace Com::Ostrel::App
