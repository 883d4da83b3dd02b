#pragma once
// The sky calendar's content manager, made by the main logic manager from the object template
// "LookSkyRiliManager" (and added by the stand-alone dinosaur scene once its resources are
// loaded, LookSkyRiliBinderResource). It runs on the module base (ContentModuleManager); what
// is the calendar's own:
// - the tables: LookSkyRiliTableData, loaded each time the manager is enabled; a page is the
//   module's when it has a display row;
// - the display part: a DisplayLookSkyRiliModel on the manager's object. Its touch
//   interaction needs nothing more of the main camera: the engine's event system casts every
//   pointer's ray from the main camera onto the colliders of 3D objects;
// - the window "UILookSkyRili" (UILookSkyRiliManager);
// - NowTargetKey, the page now shown.
#include <optional>
#include <string>

#include "app/modules/base/ContentModuleManager.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class LookSkyRiliManager : public ContentModuleManager {
public:
    static constexpr const char* kTemplateName = "LookSkyRiliManager";

    inline static engine::Ref<LookSkyRiliManager> Instance;

    engine::Ref<WebARLogicFrame::DisplayARTrackerModel> displayARTrackerModel;
    // The editor's debug buttons; this app has no editor, so it draws nothing.
    bool isShowOnGUI = false;
    // The page now shown, or none.
    std::optional<std::string> NowTargetKey;

    void InitList() override;

protected:
    void onCreate() override { Instance = this; }

    void loadTables() override;
    bool ownsTarget(const std::string& targetKey) const override;
    std::optional<std::string>* nowTargetKey() override { return &NowTargetKey; }
    void openWindow(const std::string& targetKey) override;
    void closeWindow() override;
    WebARLogicFrame::DisplayARTrackerModel* modelDisplay() const override { return displayARTrackerModel.get(); }
};

}  // namespace Com::Ostrel::App
