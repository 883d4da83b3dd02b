#pragma once
// The ocean pages' display model: the holder "OceanParent", frames of the line Ocean, the capture
// OceanScreenShot colouring the one part model_Te, and after it the effect "haiyang" under the
// holder (scale 0.27) and the scan window's hint.
#include <memory>
#include <string>

#include "app/colouring/OceanTuTuLeInfoTableData.h"
#include "app/colouring/TuTuLeDisplayModel.h"

namespace Com::Ostrel::App {

class ARTuTuLeOceanModel : public TuTuLeModelOf<ARTuTuLeOceanModel> {
public:
    static constexpr const char* kHolderName = "OceanParent";

    // The row of the page being opened.
    std::shared_ptr<OceanTuTuLeInfoTableData> oceanTuTuLeInfoTableData;

    static constexpr const char* kEffectName = "haiyang";
    static constexpr float kEffectScale = 0.27f;

    void CreatEffect() override;

protected:
    std::shared_ptr<const TuTuLeInfoRecord> selectRow(const std::string& trackerName) override;
    const char* holderName() const override { return kHolderName; }
    TuTuLeType tutuleType() const override { return TuTuLeType::Ocean; }
    PageScreenShot* addCapture(engine::SceneObject& anchor, engine::Transform& model) override;
};

}  // namespace Com::Ostrel::App
