/*
 * Turns a recognised target name into a posed, animated and sounding kite with its window.
 * GetModelName looks the row up and keeps it in kiteInfoDataTable; RestoreTrackerModelRelative
 * reads that member for the placement, and OpenTrackerModel hands it to the window. The name
 * lookup therefore has to come before the placement, or the model is posed from an earlier row or
 * not at all.
 */
#include "app/modules/kite/DisplayKiteModel.h"

#include <glm/gtc/quaternion.hpp>

#include "app/modules/kite/ARKiteTableData.h"
#include "app/modules/kite/ARKiteUIManager.h"
#include "app/windows/UIScan.h"
#include "clientframe/resources/AppResources.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace Com::Ostrel::App {

using WebARLogicFrame::DisplayARTrackerModel;

std::string DisplayKiteModel::GetModelName(const std::string& trackerName) {
    // The member is overwritten even when the lookup fails, so an unknown name drops the previous
    // kite's row and gives an empty model name.
    kiteInfoDataTable = ARKiteTableData::Instance().row(trackerName);
    const std::string name = kiteInfoDataTable ? kiteInfoDataTable->model_prefab_name : std::string();
    engine::Log::Info("识别的风筝模型名： " + name);
    return name;
}

void DisplayKiteModel::RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform*) {
    engine::Log::Info("trackerModeName: {0}", trackerMode.sceneObject().name());
    if (!kiteInfoDataTable) return;
    const KiteInfoDataTable& row = *kiteInfoDataTable;
    trackerMode.localPosition(row.modelpos);
    trackerMode.localEulerAngles(row.modelrotation);
    trackerMode.localScale(row.modelscale);

    if (engine::Transform* body = trackerMode.getChild(0)) {
        if (auto* animator = body->sceneObject().getComponent<engine::Animator>()) animator->play(row.animation_name);
    }

    engine::SceneObject& root = trackerMode.sceneObject();
    engine::AudioSource* sound = root.getComponent<engine::AudioSource>();
    if (!sound) sound = root.addComponent<engine::AudioSource>();
    auto* resources = OstrelClientFrame::AppResources::Instance.get();
    // The clip is set even when there is none to play: on a reused source, null replaces the clip
    // of the earlier placement, which would otherwise sound again.
    sound->clip(resources && !row.audio_name.empty() ? resources->GiveAudioClip(row.audio_name) : nullptr);
    sound->play();

    // Looked up last, so that a scene without the light still gets the kite's pose, animation and
    // sound before the early return.
    engine::SceneObject* light = engine::World::current().findActiveObject(kLightName);
    if (!light) {
        engine::Log::Error("no find light!");
        return;
    }
    light->transform().position(glm::vec3(0.0f));
    light->transform().rotation(glm::quat(glm::vec3(0.0f)));
}

bool DisplayKiteModel::OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) {
    // A failed base open leaves the scan list and the window untouched.
    if (!DisplayARTrackerModel::OpenTrackerModel(trackerName, parent)) return false;
    UIScan::FreshList(false, false);
    if (ARKiteUIManager* window = ARKiteUIManager::Instance.get()) {
        window->kiteInfoDataTable = kiteInfoDataTable;
        window->KiteUIShow();
    }
    return true;
}

void DisplayKiteModel::CloseTrackerModel(const std::string& trackerName) {
    DisplayARTrackerModel::CloseTrackerModel(trackerName);
    UIScan::FreshList(true, false);
    ARKiteUIManager::Close();
}

}  // namespace Com::Ostrel::App
