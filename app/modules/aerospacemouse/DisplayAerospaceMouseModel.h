#pragma once
// The mouse pad's display model: the picture's model, placed from its placement row (position
// and angles on the root, the row's scale on the root's first child), with the scan overlay in
// its content layout while it shows. No window, no sound, no touch handling.
#include <memory>
#include <string>

#include "app/modules/aerospacemouse/AerospaceMouseModelDataTable.h"
#include "app/modules/aerospacemouse/DisplayAerospaceMouseDataTable.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class DisplayAerospaceMouseModel : public WebARLogicFrame::DisplayARTrackerModel {
public:
    inline static engine::Ref<DisplayAerospaceMouseModel> Instance;

    // The rows being shown (nullptr without one).
    std::shared_ptr<DisplayAerospaceMouseDataTable> displayAerospaceMouseDataTable;
    std::shared_ptr<AerospaceMouseModelDataTable> aerospaceMouseModelDataTable;

    std::string GetModelName(const std::string& trackerName) override;
    bool OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) override;
    void CloseTrackerModel(const std::string& trackerName) override;
    void RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) override;

protected:
    void onCreate() override { Instance = this; }
};

}  // namespace Com::Ostrel::App
