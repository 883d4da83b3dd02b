#pragma once
// The aeroplane pages' display model: the holder "AipPlaneParent", frames of the line AirPlane, the
// capture AirPlaneScreenShot colouring the parts of models_Te and showing those of models_Open
// after the capture, and after it the scan window's hint.
#include <memory>
#include <string>

#include "app/colouring/AirPlaneTuTuLeInfoTableData.h"
#include "app/colouring/TuTuLeDisplayModel.h"

namespace Com::Ostrel::App {

class ARTuTuLeAirPlaneModel : public TuTuLeModelOf<ARTuTuLeAirPlaneModel> {
public:
    static constexpr const char* kHolderName = "AipPlaneParent";

    // The row of the page being opened.
    std::shared_ptr<AirPlaneTuTuLeInfoTableData> airPlaneTuTuLeInfoTableData;

protected:
    std::shared_ptr<const TuTuLeInfoRecord> selectRow(const std::string& trackerName) override;
    const char* holderName() const override { return kHolderName; }
    TuTuLeType tutuleType() const override { return TuTuLeType::AirPlane; }
    PageScreenShot* addCapture(engine::SceneObject& anchor, engine::Transform& model) override;
};

}  // namespace Com::Ostrel::App
