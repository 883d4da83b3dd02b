/*
 * Shows an animal card's model and keeps it in step with the card's window. GetModelName stores
 * the card's row view and placement row, which the placing and the window then use. The window
 * reaches back through UIAnimalManager::ChangeEvent, which switches the two variants found when
 * the model was opened.
 */
#include "app/modules/animal/DisplayAnimalModel.h"

#include "app/modules/animal/AnimalTableData.h"
#include "app/modules/animal/UIAnimalManager.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/tracker/OperationalARModel.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;
using WebARLogicFrame::DisplayARTrackerModel;

void DisplayAnimalModel::onCreate() {
    engine::Log::Info("DisplayAnimalModel+++++++++++++++++++++++++++++");
    Instance = this;
    // ChangeEvent belongs to the window class rather than to one window, so it can be set with no
    // window open; the callback tests its Ref before using the model.
    engine::Ref<DisplayAnimalModel> self(this);
    UIAnimalManager::ChangeEvent = [self](bool isBefore) {
        if (self) self->OnChangeModel(isBefore);
    };
}

void DisplayAnimalModel::onDestroy() {
    // If a newer display model has already taken over Instance and ChangeEvent, destroying the
    // older one must not remove the newer one's handler.
    if (Instance.get() == this) {
        Instance.reset();
        UIAnimalManager::ChangeEvent = nullptr;
    }
}

std::string DisplayAnimalModel::GetModelName(const std::string& trackerName) {
    // Without a display row id() gives 0, so the placement row is then looked up under 0.
    displayAnimalWorldData = std::make_shared<DisplayAnimalWorldData>(trackerName);
    animalWorldModelDataTable = placementRow(AnimalTableData::Instance().modelRow(displayAnimalWorldData->id()), "animal card",
                                             trackerName, displayAnimalWorldData->id());
    return displayAnimalWorldData->modelname();
}

void DisplayAnimalModel::RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) {
    PlaceModel(*this, trackerMode, parent, animalWorldModelDataTable.get(), trackerMode.getChild(0));
}

bool DisplayAnimalModel::OpenTrackerModel(const std::string& trackerName, GameNode* parent) {
    if (!DisplayARTrackerModel::OpenTrackerModel(trackerName, parent)) return false;
    GameNode* model = trackerModel(trackerName);
    // Added only when absent, so a model that already carries the component does not get a second
    // one.
    if (!model->sceneObject().getComponent<WebARLogicFrame::OperationalARModel>()) {
        model->sceneObject().addComponent<WebARLogicFrame::OperationalARModel>();
    }
    engine::Transform* body = model->transform().getChild(0);
    model_before = body ? body->getChild(0) : nullptr;
    model_after = body ? body->getChild(1) : nullptr;
    if (!model_before || !model_after) {
        engine::Log::Error("The model of the animal card \"{0}\" lacks its two variants (the first and second child of "
                           "its first child): only the pictures switch",
                           trackerName);
        // Both are dropped even if one was found: with only model_before kept,
        // OnChangeModel(false) would hide it and show nothing in its place.
        model_before.reset();
        model_after.reset();
    }
    if (UIAnimalManager* window = UIAnimalManager::Instance.get()) {
        // Set ahead of FreshScan(false), so the window already holds this card's data when it
        // leaves the scanning state.
        window->displayAnimalWorldData = displayAnimalWorldData;
        window->FreshScan(false);
    }
    return true;
}

void DisplayAnimalModel::CloseTrackerModel(const std::string& trackerName) {
    DisplayARTrackerModel::CloseTrackerModel(trackerName);
    // Comes before Close(), while Instance can still point at the window.
    if (UIAnimalManager* window = UIAnimalManager::Instance.get()) window->FreshScan(true);
    if (auto* audio = WebARLogicFrame::AudioAnimatorController::Instance.get()) audio->StopAllSound();
    UIAnimalManager::Close();
}

// Both refs are empty until a model with two variants has been opened, and a switch then changes
// nothing.
void DisplayAnimalModel::OnChangeModel(bool isBefore) {
    if (model_before) model_before->sceneObject().setActive(isBefore);
    if (model_after) model_after->sceneObject().setActive(!isBefore);
}

}  // namespace Com::Ostrel::App
