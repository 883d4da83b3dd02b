/*
 * Opens and closes the boxes of recognised dinosaurs and keeps the main camera's mask, the sounds
 * and the window in step with them. Both create methods refuse a key that is already open, look up
 * its row, make the template, place and fill the box, file it under the key and only then refresh
 * the window. The close methods destroy the object, drop the entry and run the shared cleanup in
 * afterClose.
 */
#include "app/modules/dinosaur/DisplayDinosaur.h"

#include "app/modules/dinosaur/DisplayDinosaurManager.h"
#include "app/modules/dinosaur/UIDinosaur_Template.h"
#include "app/windows/UIScan.h"
#include "engine/core/Log.h"
#include "engine/scene/LayerMask.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/catalog/AppData.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;
using WebARLogicFrame::AudioAnimatorController;

namespace {

void logDuplicate(const std::string& name) { engine::Log::Info("已经创建{0}这个龙,请不要重复创建", name); }
void logMissing(const std::string& name) { engine::Log::Info("不存在{0}这个龙,请检查", name); }

void stopAllSound() {
    if (AudioAnimatorController* audio = AudioAnimatorController::Instance.get()) audio->StopAllSound();
}

// Sets one Euler angle of the local rotation, keeping the other two as they read.
void setLocalEuler(engine::Transform& t, int axis, float degrees) {
    glm::vec3 e = t.localEulerAngles();
    e[axis] = degrees;
    t.localEulerAngles(e);
}

}  // namespace

void DisplayDinosaur::onCreate() { Instance = this; }

// The reset action gets this object and method as a pair; onDisable must name the same pair to
// take it off again.
void DisplayDinosaur::onEnable() { UIScan::clickARButtonHandle.add(this, &DisplayDinosaur::DestroyDinosaurAll); }

void DisplayDinosaur::onDisable() { UIScan::clickARButtonHandle.remove(this, &DisplayDinosaur::DestroyDinosaurAll); }

void DisplayDinosaur::onDestroy() {
    restoreCullingMask();
    // The shared reference is cleared only when it still points here, so an instance that has
    // since put itself there in its own onCreate stays registered.
    if (Instance.get() == this) Instance.reset();
}

void DisplayDinosaur::hideBonesLayer() {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    const int layer = engine::LayerMask::NameToLayer(kBonesLayer);
    // Returning here also keeps a negative number out of the shift below, which would be undefined
    // behaviour.
    if (layer < 0) {
        engine::Log::Warning("The layer \"{0}\" is not defined: the main camera keeps its culling mask", kBonesLayer);
        return;
    }
    // The mask is saved once per camera. A second bones box finds it saved and does not overwrite
    // it with the already reduced one; if the main camera has changed, the former camera gets its
    // mask back first.
    if (!savedCullingMask_ || maskedCamera_.get() != camera) {
        restoreCullingMask();
        maskedCamera_ = camera;
        savedCullingMask_ = camera->cullingMask;
    }
    // Every bit but the layer's own is set, whatever the earlier mask was: for layer 8, ~(1 << 8)
    // clears bit 8 and leaves the other 31 on.
    camera->cullingMask = ~(1 << layer);
}

// With nothing saved this changes no camera, so the close paths and hideBonesLayer can call it
// without checking first.
void DisplayDinosaur::restoreCullingMask() {
    if (savedCullingMask_ && maskedCamera_) maskedCamera_->cullingMask = *savedCullingMask_;
    savedCullingMask_.reset();
    maskedCamera_.reset();
}

DisplayDinosaurBox1* DisplayDinosaur::CreateDinosaurBox1ByName(const std::string& name, GameNode* parent) {
    // Checked before anything is made, so a repeated call leaves the open box, the mask and the
    // window as they are.
    if (dinosaurBoxs.contains(name)) {
        logDuplicate(name);
        return nullptr;
    }
    const auto view = DisplayDinosaurManager::Instance().GetDinosaurDataByName(name);
    if (!view) {
        engine::Log::Error("The dinosaur \"{0}\" has no bones row: no bones box opens", name);
        return nullptr;
    }
    // Only type 2 takes the second layout; 0, 1 or any other value falls to the first.
    const char* templateName = view->type() == 2 ? kBox1SecondTemplate : kBox1Template;
    auto* box = GameNode::CreateGamePrefab<DisplayDinosaurBox1>(templateName, parent, name);
    if (!box) {
        engine::Log::Error("The bones box template \"{0}\" is not there: the dinosaur \"{1}\" is not shown", templateName, name);
        return nullptr;
    }
    // Hidden only once the box exists: a missing row or template has returned by now and leaves
    // the camera untouched.
    hideBonesLayer();
    box->parent(parent);
    setLocalEuler(box->transform(), 0, -90.0f);
    box->FreshDinosaurBox(view);
    dinosaurBoxs.insert_or_assign(name, engine::Ref<DisplayDinosaurBox1>(box));
    if (UIDinosaur_Template* window = UIDinosaur_Template::Instance.get()) window->FreshScnaArea(false);
    return box;
}

DisplayDinosaurBox2* DisplayDinosaur::CreateDinosaurBox2ByName(const std::string& name, GameNode* parent) {
    if (dinosaurBox2s.contains(name)) {
        logDuplicate(name);
        return nullptr;
    }
    const DisplayDinosaurManager& index = DisplayDinosaurManager::Instance();
    const auto view = index.GetDinosaurData2ByName(name);
    if (!view) {
        // The bones row made it a dinosaur target; without its living row the window says so
        // (and the reset clears it like any other).
        engine::Log::Warning("The dinosaur \"{0}\" has no living row: its living box does not open", name);
        if (UIDinosaur_Template* window = UIDinosaur_Template::Instance.get()) window->ShowNoLivingBox();
        return nullptr;
    }
    auto* box = GameNode::CreateGamePrefab<DisplayDinosaurBox2>(kBox2Template, parent, name);
    if (!box) {
        engine::Log::Error("The living box template \"{0}\" is not there: the dinosaur \"{1}\" is not shown", kBox2Template, name);
        return nullptr;
    }
    setLocalEuler(box->transform(), 1, -90.0f);
    // This second call reads back the angles the first one left and replaces z alone, so the y
    // turn is carried over.
    setLocalEuler(box->transform(), 2, 90.0f);
    box->parent(parent);
    const auto bones = index.GetDinosaurDataByName(name);
    // The size comes from the bones row, not the living one: type 2 gives 0.1, any other type or
    // no bones row at all gives 0.05.
    box->transform().localScale(glm::vec3(bones && bones->type() == 2 ? 0.1f : 0.05f));
    box->FreshDinosaurBox(view);
    dinosaurBox2s.insert_or_assign(name, engine::Ref<DisplayDinosaurBox2>(box));
    if (UIDinosaur_Template* window = UIDinosaur_Template::Instance.get()) {
        window->FreshScnaArea(false);
        window->FreshBox2Button(box);
    }
    return box;
}

// The common end of both close-by-name methods. The scan area gets true here where opening a box
// passed false, and the box buttons are cleaned only after a living box.
void DisplayDinosaur::afterClose(bool livingBox) {
    stopAllSound();
    if (UIDinosaur_Template* window = UIDinosaur_Template::Instance.get()) {
        window->FreshScnaArea(true);
        if (livingBox) window->CleanBox2Button();
        window->CleanTextInfo();
    }
}

void DisplayDinosaur::DestroyDinosaurBox1ByName(const std::string& name) {
    engine::Ref<DisplayDinosaurBox1>* box = dinosaurBoxs.get(name);
    if (!box) {
        logMissing(name);
        return;
    }
    // The reference may be empty although the key is still filed, hence the test; the entry is
    // erased either way. `box` points into the map and must not be used after the erase.
    if (*box) engine::destroy(&(*box)->sceneObject());
    dinosaurBoxs.erase(name);
    // With two bones boxes open, closing the first keeps the layer hidden and closing the second
    // restores the mask.
    if (dinosaurBoxs.empty()) restoreCullingMask();
    afterClose(false);
}

void DisplayDinosaur::DestroyDinosaurBox2ByName(const std::string& name) {
    engine::Ref<DisplayDinosaurBox2>* box = dinosaurBox2s.get(name);
    if (!box) {
        logMissing(name);
        return;
    }
    if (*box) (*box)->Close();
    dinosaurBox2s.erase(name);
    afterClose(true);
}

void DisplayDinosaur::DestroyDinosaurAll() {
    // Close() does not touch the maps, so they can be walked here and emptied afterwards.
    for (auto& [name, box] : dinosaurBox2s) {
        if (box) box->Close();
    }
    dinosaurBox2s.clear();
    for (auto& [name, box] : dinosaurBoxs) {
        if (box) engine::destroy(&box->sceneObject());
    }
    dinosaurBoxs.clear();
    restoreCullingMask();
    stopAllSound();
    UIDinosaur_Template::Close();
    // The reference is read after Close(), so the cleaning runs only if a window is still
    // registered then.
    if (UIDinosaur_Template* window = UIDinosaur_Template::Instance.get()) {
        window->FreshScnaArea(true);
        window->CleanBox2Button();
        window->CleanTextInfo();
    }
    WebARLogicFrame::AppData::isTracking = false;
}

}  // namespace Com::Ostrel::App
