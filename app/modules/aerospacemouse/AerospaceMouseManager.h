#pragma once
// The aerospace mouse pad's content manager, made by the main logic manager from the object
// template "AerospaceMouseManager". It runs on the module base (ContentModuleManager); what is
// the mouse pad's own:
// - the tables: AerospaceMouseTableData, loaded each time the manager is enabled; a picture is
//   the module's when it has a display row;
// - the display part: a DisplayAerospaceMouseModel on the manager's object;
// - no window;
// - NowTargetKey, the picture now shown: like every module it keeps a key only for a picture
//   whose model shows (a picture the tracker has no anchor for is logged and not kept).
#include <optional>
#include <string>

#include "app/modules/base/ContentModuleManager.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class AerospaceMouseManager : public ContentModuleManager {
public:
    static constexpr const char* kTemplateName = "AerospaceMouseManager";

    inline static engine::Ref<AerospaceMouseManager> Instance;

    engine::Ref<WebARLogicFrame::DisplayARTrackerModel> displayARTrackerModel;
    // The editor's debug buttons; this app has no editor, so it draws nothing.
    bool isShowOnGUI = false;
    // The picture now shown, or none.
    std::optional<std::string> NowTargetKey;

    void InitList() override;

protected:
    void onCreate() override { Instance = this; }

    void loadTables() override;
    bool ownsTarget(const std::string& targetKey) const override;
    std::optional<std::string>* nowTargetKey() override { return &NowTargetKey; }
    WebARLogicFrame::DisplayARTrackerModel* modelDisplay() const override { return displayARTrackerModel.get(); }
};

}  // namespace Com::Ostrel::App
