#pragma once
// The dinosaur pages' display model: the holder "DinosaurParent", frames of the line Dinosaur, the
// capture DinosaurScreenShot colouring the parts of models_Te, and after it the effect
// "konglong" under the holder (scale 0.1; at local z −0.16, except on the page
// "dinosaur2_quetzalcoatlus", whose effect stays at 0) and the scan window's hint. The
// opening switches the scan window only while the model's Instance is set.
#include <memory>
#include <string>

#include "app/colouring/DinosaurTuTuLeInfoTableData.h"
#include "app/colouring/TuTuLeDisplayModel.h"

namespace Com::Ostrel::App {

class ARTuTuLeDinosaurModel : public TuTuLeModelOf<ARTuTuLeDinosaurModel> {
public:
    static constexpr const char* kHolderName = "DinosaurParent";

    // The row of the page being opened.
    std::shared_ptr<DinosaurTuTuLeInfoTableData> dinosaurTuTuLeInfoTableData;

    static constexpr const char* kEffectName = "konglong";
    static constexpr float kEffectScale = 0.1f;
    static constexpr float kEffectLift = -0.16f;
    static constexpr const char* kGroundedPage = "ImageTarget-dinosaur2_quetzalcoatlus";

    void CreatEffect() override;

protected:
    std::shared_ptr<const TuTuLeInfoRecord> selectRow(const std::string& trackerName) override;
    const char* holderName() const override { return kHolderName; }
    TuTuLeType tutuleType() const override { return TuTuLeType::Dinosaur; }
    PageScreenShot* addCapture(engine::SceneObject& anchor, engine::Transform& model) override;
    bool freshensScanOnOpen() const override { return static_cast<bool>(Instance); }
};

}  // namespace Com::Ostrel::App
