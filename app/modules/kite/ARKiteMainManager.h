#pragma once
// The kites' content manager, made by the main logic manager from the object template
// "ARKiteMainManager". It runs on the module base (ContentModuleManager); what is the kites'
// own:
// - the table: ARKiteTableData, loaded each time the manager is enabled; a kite is the
//   module's when it has a row;
// - a found kite of the module is logged ("风筝：识别到 " + key + " 识别图"), and a loss while
//   detached too ("Kite isDivorceding is ture");
// - the display part: a DisplayKiteModel on the manager's object;
// - the window "ARKiteUIPanel" (ARKiteUIManager).
// It keeps no NowTargetKey.
#include <string>

#include "app/modules/base/ContentModuleManager.h"
#include "app/modules/kite/DisplayKiteModel.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class ARKiteMainManager : public ContentModuleManager {
public:
    static constexpr const char* kTemplateName = "ARKiteMainManager";

    inline static engine::Ref<ARKiteMainManager> Instance;

    engine::Ref<DisplayKiteModel> displayKiteModel;

    void InitList() override;

protected:
    void onCreate() override { Instance = this; }

    void loadTables() override;
    bool ownsTarget(const std::string& targetKey) const override;
    void onTargetAccepted(const std::string& targetKey) override;
    void openWindow(const std::string& targetKey) override;
    void closeWindow() override;
    WebARLogicFrame::DisplayARTrackerModel* modelDisplay() const override { return displayKiteModel.get(); }
    void onDetachedLost(const std::string& targetKey) override;
};

}  // namespace Com::Ostrel::App
