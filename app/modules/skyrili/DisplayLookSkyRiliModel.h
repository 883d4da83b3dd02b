#pragma once
// The sky calendar's display model: the page's model, placed from its placement row (position
// and angles on the root, the row's scale on the root's child "model"), turned and scaled by
// the child's fingers, with the page's background music looping while it shows and, for a
// page that interacts, a touch reaction on its interactive part.
//
// The interactive part is the first child of the root's first child; a touch on it (on its
// collider: a part without one gets a box around what it draws) sets its animator's trigger "jiaohu" when it has an animator, plays the page's
// interactsound on the effect channel and logs "点击交互" + interactsound. A model without
// that part opens without the reaction; a part that has it already keeps its one reaction.
//
// Each frame it follows the first finger (or the mouse button): going down hides the window's
// hint (FreshTouchScreen(true)).
#include <memory>
#include <string>

#include "app/modules/skyrili/DisplayLookSkyRiliData.h"
#include "app/modules/skyrili/LookSkyRiliModelDataTable.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class DisplayLookSkyRiliModel : public WebARLogicFrame::DisplayARTrackerModel {
public:
    static constexpr const char* kScaledChild = "model";
    static constexpr const char* kInteractTrigger = "jiaohu";

    inline static engine::Ref<DisplayLookSkyRiliModel> Instance;

    // The view of the page being opened and its placement row (nullptr without one).
    std::shared_ptr<DisplayLookSkyRiliData> displayLookSkyRiliData;
    std::shared_ptr<LookSkyRiliModelDataTable> lookSkyRiliModelData;
    // A finger (or the mouse button) is down.
    bool isTouch = false;

    std::string GetModelName(const std::string& trackerName) override;
    bool OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) override;
    void CloseTrackerModel(const std::string& trackerName) override;
    void RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) override;

    // The touch reaction on the model's interactive part (see above).
    void Interaction(engine::Transform& root);
    // true: a touch began (the window's hint hides); false: it ended (nothing more).
    virtual void FreshTouchScreen(bool touching);

protected:
    void onCreate() override { Instance = this; }
    void onFrame() override;
};

}  // namespace Com::Ostrel::App
