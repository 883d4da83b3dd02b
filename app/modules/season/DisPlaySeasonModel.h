#pragma once
// The season cards' display model: the card's season model, placed from its row (position and
// angles on the root, the row's scale on the root's first child), with no touch handling.
// Opening a card shows its first content in the window; closing one returns the window to
// scanning (which stops its narration) and closes it.
#include <memory>
#include <string>

#include "app/modules/season/SeasonInfo.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class DisPlaySeasonModel : public WebARLogicFrame::DisplayARTrackerModel {
public:
    inline static engine::Ref<DisPlaySeasonModel> Instance;

    // The card being opened (nullptr for a name without a card).
    std::shared_ptr<SeasonInfo> seasoninfo;

    std::string GetModelName(const std::string& trackerName) override;
    bool OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) override;
    void CloseTrackerModel(const std::string& trackerName) override;
    void RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) override;

protected:
    void onCreate() override { Instance = this; }
};

}  // namespace Com::Ostrel::App
