/*
 * Shows one calendar page as a 3D model and ties the window, the sound and the touches to it.
 * GetModelName stores the page's view and placement row, which the placing, the touch reaction,
 * the window and the music then read, so it has to run before them. Closing removes the model,
 * puts the window back into its scan state, stops the sound and closes the window. A per-frame
 * poll of the mouse and the first finger runs beside this and hides the window's hint.
 */
#include "app/modules/skyrili/DisplayLookSkyRiliModel.h"

#include "app/modules/base/ModelPlacementTable.h"
#include "app/modules/skyrili/LookSkyRiliTableData.h"
#include "app/modules/skyrili/PointerDownTrigger.h"
#include "app/modules/skyrili/UILookSkyRiliManager.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/ui/BoxCollider.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/tracker/OperationalARModel.h"

namespace Com::Ostrel::App {

using WebARLogicFrame::AudioAnimatorController;
using WebARLogicFrame::DisplayARTrackerModel;

namespace {

// Grows [lo, hi] by what `o` and its children draw, in the space `toLocal` maps the world to.
void growByDrawn(const engine::SceneObject& o, const glm::mat4& toLocal, bool& any, glm::vec3& lo, glm::vec3& hi) {
    // An object without a drawn mesh adds nothing itself, but its children are still visited, so a
    // plain grouping node does not hide what lies below it.
    if (const auto* r = o.getComponent<engine::Renderer>(); r && r->drawnMesh()) {
        const engine::Bounds b = r->bounds();
        for (int corner = 0; corner < 8; ++corner) {
            // Bits 1, 2 and 4 of the corner number choose max or min for x, y and z: corner 5 is
            // max x, min y, max z. All eight are needed because a rotation in toLocal can make any
            // of them the extreme one.
            const glm::vec3 world((corner & 1) ? b.max.x : b.min.x, (corner & 2) ? b.max.y : b.min.y,
                                  (corner & 4) ? b.max.z : b.min.z);
            const glm::vec3 p(toLocal * glm::vec4(world, 1.0f));
            // The first point replaces the zero start values; merging with them would stretch the
            // box to the part's origin.
            lo = any ? glm::min(lo, p) : p;
            hi = any ? glm::max(hi, p) : p;
            any = true;
        }
    }
    for (int i = 0, n = o.childCount(); i < n; ++i) growByDrawn(*o.childAt(i), toLocal, any, lo, hi);
}

// The interactive part's collider: the one the part has, else a box around what it draws (a
// model instance cannot carry one of its own).
void ensureCollider(engine::SceneObject& part) {
    if (part.getComponent<engine::BoxCollider>()) return;
    bool any = false;
    glm::vec3 lo(0.0f), hi(0.0f);
    // Measured in the part's own space, so the part's position and rotation drop out. Extents from
    // (-1, 0, -1) to (1, 2, 1) give center (0, 1, 0) and size (2, 2, 2).
    growByDrawn(part, part.transform().worldToLocalMatrix(), any, lo, hi);
    if (!any) return;
    auto* collider = part.addComponent<engine::BoxCollider>();
    collider->center = (lo + hi) * 0.5f;
    collider->size = hi - lo;
}

}  // namespace

std::string DisplayLookSkyRiliModel::GetModelName(const std::string& trackerName) {
    displayLookSkyRiliData = std::make_shared<DisplayLookSkyRiliData>(trackerName);
    lookSkyRiliModelData = placementRow(LookSkyRiliTableData::Instance().modelRow(displayLookSkyRiliData->id()),
                                        "sky calendar page", trackerName, displayLookSkyRiliData->id());
    return displayLookSkyRiliData->modelname();
}

void DisplayLookSkyRiliModel::RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) {
    PlaceModel(*this, trackerMode, parent, lookSkyRiliModelData.get(), trackerMode.find(kScaledChild));
}

bool DisplayLookSkyRiliModel::OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) {
    // When the base cannot open the model, the window and the music stay as they are.
    if (!DisplayARTrackerModel::OpenTrackerModel(trackerName, parent)) return false;
    OstrelClientFrame::GameNode* model = trackerModel(trackerName);
    if (!model->sceneObject().getComponent<WebARLogicFrame::OperationalARModel>()) {
        model->sceneObject().addComponent<WebARLogicFrame::OperationalARModel>();
    }
    if (displayLookSkyRiliData->isInteract()) Interaction(model->transform());
    if (UILookSkyRiliManager* window = UILookSkyRiliManager::Instance.get()) {
        // The window must have the page before FreshScan(false), which reads title, hint and tab
        // pictures from it.
        window->displayLookSkyRiliData = displayLookSkyRiliData;
        window->FreshScan(false);
    }
    if (auto* audio = AudioAnimatorController::Instance.get()) audio->PlayBgmSound(displayLookSkyRiliData->bgmsound(), true);
    return true;
}

void DisplayLookSkyRiliModel::Interaction(engine::Transform& root) {
    engine::Transform* first = root.getChild(0);
    engine::Transform* part = first ? first->getChild(0) : nullptr;
    if (!part) return;
    engine::SceneObject& target = part->sceneObject();
    ensureCollider(target);
    auto* trigger = target.getComponent<PointerDownTrigger>();
    // Reusing the trigger and overwriting its onDown keeps a part that is opened again at one
    // reaction per touch.
    if (!trigger) trigger = target.addComponent<PointerDownTrigger>();
    engine::Ref<engine::Animator> animator(target.getComponent<engine::Animator>());
    const std::string sound = displayLookSkyRiliData ? displayLookSkyRiliData->interactsound() : std::string();
    // The sound name is captured by value, so a later change of displayLookSkyRiliData does not
    // alter this part's reaction. The animator is tested at each touch.
    trigger->onDown = [animator, sound] {
        if (animator) animator->setTrigger(kInteractTrigger);
        if (auto* audio = AudioAnimatorController::Instance.get()) audio->PlayEffectSound(sound);
        engine::Log::Info("点击交互" + sound);
    };
}

void DisplayLookSkyRiliModel::CloseTrackerModel(const std::string& trackerName) {
    DisplayARTrackerModel::CloseTrackerModel(trackerName);
    if (UILookSkyRiliManager* window = UILookSkyRiliManager::Instance.get()) window->FreshScan(true);
    if (auto* audio = AudioAnimatorController::Instance.get()) audio->StopAllSound();
    UILookSkyRiliManager::Close();
}

void DisplayLookSkyRiliModel::onFrame() {
    if (!engine::Input::hasCurrent()) return;
    const engine::Input& input = engine::Input::current();
    bool down = input.pointerPressed();
    bool up = input.pointerReleased();
    if (input.touchCount() > 0) {
        const engine::TouchPhase phase = input.getTouch(0).phase;
        down = down || phase == engine::TouchPhase::Began;
        up = up || phase == engine::TouchPhase::Ended || phase == engine::TouchPhase::Canceled;
    }
    // Down is handled before up, so a press and release seen in the same frame ends with isTouch
    // false.
    if (down) {
        isTouch = true;
        FreshTouchScreen(true);
    }
    if (up) {
        isTouch = false;
        FreshTouchScreen(false);
    }
}

void DisplayLookSkyRiliModel::FreshTouchScreen(bool touching) {
    if (!touching) return;
    if (UILookSkyRiliManager* window = UILookSkyRiliManager::Instance.get()) {
        if (window->hintText) window->hintText->active(false);
    }
}

}  // namespace Com::Ostrel::App
