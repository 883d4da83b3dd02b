/*
 * Looks up a page's row by tracker name and keeps it for addCapture, which reads the part names
 * from it, so selectRow has to find a row first.
 */
#include "app/colouring/ARTuTuLeAirPlaneModel.h"

#include "app/colouring/ARTuTuLeAirPlaneTableData.h"
#include "app/colouring/AirPlaneScreenShot.h"

namespace Com::Ostrel::App {

std::shared_ptr<const TuTuLeInfoRecord> ARTuTuLeAirPlaneModel::selectRow(const std::string& trackerName) {
    airPlaneTuTuLeInfoTableData = ARTuTuLeAirPlaneTableData::Instance().row(trackerName);
    return airPlaneTuTuLeInfoTableData;
}

PageScreenShot* ARTuTuLeAirPlaneModel::addCapture(engine::SceneObject& anchor, engine::Transform& model) {
    // The capture sits on the anchor, while its parts are looked up in the model.
    auto* capture = anchor.addComponent<AirPlaneScreenShot>();
    capture->Models_Te = partsNamed(model, airPlaneTuTuLeInfoTableData->models_Te, "models_Te");
    capture->Models_Open = partsNamed(model, airPlaneTuTuLeInfoTableData->models_Open, "models_Open");
    return capture;
}

}  // namespace Com::Ostrel::App
