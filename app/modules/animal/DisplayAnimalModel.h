#pragma once
// The animal cards' display model: the card's model, placed from its placement row, turned and
// scaled by the child's fingers, with its two variants (the animal and its bionic counterpart:
// the first and second child of the model root's first child) switched by the window.
//
// Opening a card selects its rows (GetModelName), opens the model through the base, makes sure
// it carries an OperationalARModel, keeps the two variants and fills the window in the animal
// state. Closing one returns the window to scanning, stops every sound channel and closes the
// window. A model without two variants is shown as it is, with the window's pictures only; a
// card without a placement row keeps the pose its template gives.
#include <memory>
#include <string>

#include "app/modules/animal/AnimalWorldModelDataTable.h"
#include "app/modules/animal/DisplayAnimalWorldData.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class DisplayAnimalModel : public WebARLogicFrame::DisplayARTrackerModel {
public:
    inline static engine::Ref<DisplayAnimalModel> Instance;

    // The view of the card being opened and its placement row (nullptr without one).
    std::shared_ptr<DisplayAnimalWorldData> displayAnimalWorldData;
    std::shared_ptr<AnimalWorldModelDataTable> animalWorldModelDataTable;
    // The two variants of the shown model.
    engine::Ref<engine::Transform> model_before;
    engine::Ref<engine::Transform> model_after;

    std::string GetModelName(const std::string& trackerName) override;
    bool OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) override;
    void CloseTrackerModel(const std::string& trackerName) override;
    // Attaches the root keeping its local scale, then takes the row's position and angles; the
    // root's first child takes the row's scale on all three axes.
    void RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) override;

    // Shows the animal variant (true) or the bionic one (false), hiding the other.
    void OnChangeModel(bool isBefore);

protected:
    void onCreate() override;
    void onDestroy() override;
};

}  // namespace Com::Ostrel::App
