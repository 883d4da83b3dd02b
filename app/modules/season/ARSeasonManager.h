#pragma once
// The season cards' content manager, made by the main logic manager from the object template
// "ARSeasonManager". It runs on the module base (ContentModuleManager); what is the seasons'
// own:
// - nothing is loaded when enabled: on the first frame it takes the main logic manager's AR
//   camera and loads its table (SeasonTableData) before the display part is added, and once
//   bound it starts the tracker on that camera and builds the card registries (SeasonInfo);
// - a card is the module's when the registries know its name;
// - every found is ignored while any model shows (AppData::isTracking), detached or not;
// - the window "SeasonUIPanel" (UISeasonManager) opens on the found card;
// - NowTargetKey, the card now shown.
#include <optional>
#include <string>

#include "app/modules/base/ContentModuleManager.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"
#include "logicframe/tracker/OstrelARCamera.h"

namespace Com::Ostrel::App {

class ARSeasonManager : public ContentModuleManager {
public:
    static constexpr const char* kTemplateName = "ARSeasonManager";

    inline static engine::Ref<ARSeasonManager> instance;

    engine::Ref<WebARLogicFrame::OstrelARCamera> ostrelARCamera;
    engine::Ref<WebARLogicFrame::DisplayARTrackerModel> displayARTrackerModel;
    // The card now shown, or none.
    std::optional<std::string> NowTargetKey;

    void InitList() override;

protected:
    void onCreate() override { instance = this; }

    bool prepareModule() override;
    void moduleReady() override;
    bool ignoresFound() const override;
    bool ownsTarget(const std::string& targetKey) const override;
    std::optional<std::string>* nowTargetKey() override { return &NowTargetKey; }
    void openWindow(const std::string& targetKey) override;
    void closeWindow() override;
    WebARLogicFrame::DisplayARTrackerModel* modelDisplay() const override { return displayARTrackerModel.get(); }
};

}  // namespace Com::Ostrel::App
