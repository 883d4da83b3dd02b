/*
 * Supplies the ocean-specific steps of opening a page: the row chosen by selectRow later names the
 * single part that addCapture gives to the capture component.
 */
#include "app/colouring/ARTuTuLeOceanModel.h"

#include "app/colouring/ARTuTuLeOceanTableData.h"
#include "app/colouring/OceanScreenShot.h"

namespace Com::Ostrel::App {

std::shared_ptr<const TuTuLeInfoRecord> ARTuTuLeOceanModel::selectRow(const std::string& trackerName) {
    oceanTuTuLeInfoTableData = ARTuTuLeOceanTableData::Instance().row(trackerName);
    return oceanTuTuLeInfoTableData;
}

PageScreenShot* ARTuTuLeOceanModel::addCapture(engine::SceneObject& anchor, engine::Transform& model) {
    auto* capture = anchor.addComponent<OceanScreenShot>();
    // Needs the non-null row stored by selectRow, since it is dereferenced without a check.
    capture->Model_Te = partNamed(model, oceanTuTuLeInfoTableData->model_Te, "model_Te");
    return capture;
}

void ARTuTuLeOceanModel::CreatEffect() {
    placeEffect(kEffectName, kEffectScale);
    TuTuLeDisplayModel::CreatEffect();
}

}  // namespace Com::Ostrel::App
