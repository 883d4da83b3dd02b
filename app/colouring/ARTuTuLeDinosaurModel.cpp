/*
 * Supplies the dinosaur-specific steps of opening a page: selectRow stores the row, addCapture
 * reads its part names, and CreatEffect places the effect before the base class continues.
 */
#include "app/colouring/ARTuTuLeDinosaurModel.h"

#include "app/colouring/ARTuTuLeDinosaurTableData.h"
#include "app/colouring/DinosaurScreenShot.h"

namespace Com::Ostrel::App {

std::shared_ptr<const TuTuLeInfoRecord> ARTuTuLeDinosaurModel::selectRow(const std::string& trackerName) {
    dinosaurTuTuLeInfoTableData = ARTuTuLeDinosaurTableData::Instance().row(trackerName);
    return dinosaurTuTuLeInfoTableData;
}

PageScreenShot* ARTuTuLeDinosaurModel::addCapture(engine::SceneObject& anchor, engine::Transform& model) {
    auto* capture = anchor.addComponent<DinosaurScreenShot>();
    // The row is dereferenced unchecked, so selectRow must have found one first.
    capture->Models_Te = partsNamed(model, dinosaurTuTuLeInfoTableData->models_Te, "models_Te");
    return capture;
}

void ARTuTuLeDinosaurModel::CreatEffect() {
    if (engine::Transform* effect = placeEffect(kEffectName, kEffectScale)) {
        // Only z is replaced; x and y stay as placeEffect left them.
        if (parentName != kGroundedPage) {
            glm::vec3 at = effect->localPosition();
            at.z = kEffectLift;
            effect->localPosition(at);
        }
    }
    TuTuLeDisplayModel::CreatEffect();
}

}  // namespace Com::Ostrel::App
