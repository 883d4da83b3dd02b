/*
 * Turns found and lost notifications into model nodes that are opened, attached again or
 * destroyed, with trackerModels as the record of what exists. FoundModel opens through
 * OpenTrackerModel, which reuses a live instance before making one. LostModel closes the model in
 * attached mode and only removes its parent in detached mode. The reset action reaches
 * CloseAllTrackerModel only while the component is enabled.
 */
#include "logicframe/tracker/DisplayARTrackerModel.h"

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "logicframe/catalog/AppData.h"

namespace Com::Ostrel::WebARLogicFrame {

using OstrelClientFrame::GameNode;

namespace {

engine::Transform* transformOf(GameNode* node) { return node ? &node->transform() : nullptr; }

}  // namespace

GameNode* DisplayARTrackerModel::trackerModel(const std::string& trackerName) const {
    // A nullptr result covers both a name without an entry and an entry whose node is gone.
    const auto* model = trackerModels.get(trackerName);
    return model ? model->get() : nullptr;
}

void DisplayARTrackerModel::FoundModel(const std::string& trackerName, GameNode* parent) {
    // This must come before the isTracking test: a detached model leaves the flag set when its
    // target is lost, so the return below would skip attaching it to the new anchor.
    if (isDivorced) {
        if (GameNode* model = trackerModel(trackerName)) RestoreTrackerModelRelative(model->transform(), transformOf(parent));
    }
    // The flag covers the whole component, not one name: while the model of "a" is tracked, a
    // found for "b" opens nothing.
    if (isTracking) return;
    if (OpenTrackerModel(trackerName, parent)) isTracking = true;
}

void DisplayARTrackerModel::LostModel(const std::string& trackerName) {
    if (!isDivorced) {
        CloseTrackerModel(trackerName);
        isTracking = false;
        return;
    }
    // Detached: the model leaves the anchor and keeps its place in the world.
    if (GameNode* model = trackerModel(trackerName)) model->parent(nullptr);
}

bool DisplayARTrackerModel::OpenTrackerModel(const std::string& trackerName, GameNode* parent) {
    const std::string name = GetModelName(trackerName);
    if (GameNode* model = trackerModel(trackerName)) {
        model->active(true);
        RestoreTrackerModelRelative(model->transform(), transformOf(parent));
        return true;
    }
    // An entry whose instance went with its scene (or was destroyed elsewhere) is made anew.
    trackerModels.erase(trackerName);
    // Made without a parent and placed afterwards, so that the template's local pose is what gets
    // carried over to the anchor.
    GameNode* model = GameNode::CreateGamePrefab<GameNode>(name, nullptr);
    if (!model) {
        engine::Log::Error("The model template \"{0}\" of the target \"{1}\" cannot be made; nothing is shown", name,
                           trackerName);
        return false;
    }
    RestoreTrackerModelRelative(model->transform(), transformOf(parent));
    trackerModels.insert_or_assign(trackerName, engine::Ref<GameNode>(model));
    return true;
}

void DisplayARTrackerModel::CloseTrackerModel(const std::string& trackerName) {
    if (trackerName.empty()) {
        // The references are copied out and the map is emptied before anything is destroyed, so
        // code that runs during destruction cannot disturb this loop and finds no entry for a
        // dying model.
        std::vector<engine::Ref<GameNode>> models;
        for (const auto& [name, model] : trackerModels) models.push_back(model);
        trackerModels.clear();
        for (const auto& model : models) {
            if (GameNode* m = model.get()) engine::destroy(&m->sceneObject());
        }
    } else if (const auto* entry = trackerModels.get(trackerName)) {
        // Copied before the erase, which ends the life of the entry that the pointer refers to.
        engine::Ref<GameNode> model = *entry;
        trackerModels.erase(trackerName);
        if (GameNode* m = model.get()) engine::destroy(&m->sceneObject());
    }
    AppData::isTracking = false;
}

void DisplayARTrackerModel::CloseAllTrackerModel() {
    CloseTrackerModel("");
    // CloseTrackerModel leaves this flag alone. If it stayed set, the next FoundModel would return
    // without opening a model.
    isTracking = false;
}

void DisplayARTrackerModel::RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) {
    // The local pose is read before the parent changes and written back after. A local position of
    // (0, 1, 0) is still (0, 1, 0) under the new parent, so the place in the world follows that
    // parent.
    const glm::vec3 scale = trackerMode.localScale();
    const glm::vec3 position = trackerMode.localPosition();
    const glm::quat rotation = trackerMode.localRotation();
    trackerMode.setParent(parent, false);
    trackerMode.localScale(scale);
    trackerMode.localPosition(position);
    trackerMode.localRotation(rotation);
}

void DisplayARTrackerModel::onEnable() {
    // Remembered because ResetHandle is a static that may be pointed elsewhere while this model is
    // enabled; onDisable must remove the subscription from the action that holds it.
    subscribedReset_ = ResetHandle;
    if (subscribedReset_) subscribedReset_->add(this, &DisplayARTrackerModel::CloseAllTrackerModel);
}

void DisplayARTrackerModel::onDisable() {
    if (subscribedReset_) subscribedReset_->remove(this, &DisplayARTrackerModel::CloseAllTrackerModel);
    subscribedReset_ = nullptr;
}

}  // namespace Com::Ostrel::WebARLogicFrame
