#pragma once
// The animal cards' content manager, made by the main logic manager from the object template
// "AnimalManager" when the animal cards' content is downloaded. It runs on the module base
// (ContentModuleManager: its life, the found and lost rules, detached mode, the scan report
// and the undo of a card that cannot be shown); what is the animal cards' own:
// - the tables: AnimalTableData, loaded each time the manager is enabled; a card is the
//   module's when it has a display row;
// - the display part: a DisplayAnimalModel on the manager's object (InitList);
// - the window: "UIAnimalPanel" (UIAnimalManager), opened for a found card and closed again
//   when its model cannot be made;
// - NowTargetKey, the card now shown.
#include <optional>
#include <string>

#include "app/modules/base/ContentModuleManager.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class AnimalManager : public ContentModuleManager {
public:
    static constexpr const char* kTemplateName = "AnimalManager";

    inline static engine::Ref<AnimalManager> Instance;

    engine::Ref<WebARLogicFrame::DisplayARTrackerModel> displayARTrackerModel;
    // The editor's debug buttons; this app has no editor, so it draws nothing.
    bool isShowOnGUI = false;
    // The card now shown, or none.
    std::optional<std::string> NowTargetKey;

    // Adds the display model to this object.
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
