#pragma once
// The animal cards' content manager, made by the main logic manager from the object template
// "AnimalManager" when the animal cards' content is downloaded. It loads the module's tables
// when enabled; on its first frame it adds the display model, takes the main logic manager's
// tracker and subscribes to its found and lost notifications (for the life of the tracker).
//
// It runs detached (isDivorceding): a model stands in the world where its card was found and
// stays when the card is lost, until the scan window's back button clears it. While any module
// shows a model (AppData::isTracking) found cards are ignored.
//
// A found card of its own, in this order: the card opens only when the tracker has its anchor
// (else "检测到未实现的识别图" + name); NowTargetKey and AppData::isTracking are set, the window
// "UIAnimalPanel" opens, the display model opens the model, and the scan is reported to the
// backend with the log line "发送埋点：{0}：{1}" (catalog id and name). When the model cannot be
// made, nothing is shown: the window closes, the flags are cleared and nothing is reported. A
// card that the catalog does not list is shown but not reported (logged).
#include <optional>
#include <string>

#include "clientframe/node/GameNode.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"
#include "logicframe/tracker/OstrelARTracker.h"

namespace Com::Ostrel::App {

class AnimalManager : public OstrelClientFrame::GameNode {
public:
    static constexpr const char* kTemplateName = "AnimalManager";

    inline static engine::Ref<AnimalManager> Instance;

    engine::Ref<WebARLogicFrame::OstrelARTracker> ostrelARTracker;
    engine::Ref<WebARLogicFrame::DisplayARTrackerModel> displayARTrackerModel;
    // The editor's debug buttons; this app has no editor, so it draws nothing.
    bool isShowOnGUI = false;
    // The card now shown, or none.
    std::optional<std::string> NowTargetKey;
    // Detached mode; set on at the first frame.
    bool isDivorceding = false;

    void OnImageFoundHandle(const std::string& targetKey);
    void OnImageLostHandle(const std::string& targetKey);
    // Adds the display model to this object.
    void InitList();

protected:
    void onCreate() override;
    void onEnable() override;
    void onFirstFrame() override;
    void onDestroy() override;

private:
    void report(const std::string& targetKey);
};

}  // namespace Com::Ostrel::App
