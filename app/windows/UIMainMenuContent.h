#pragma once
// One entry of the home panel's content list (an instance of the template "UIMenuContent"):
// the product's icon and exactly one action at a time: download ("DownLoad"/"DownLoadButton"),
// update ("Update"/"UpdateButton"), load ("Normal", itself a button) or jump to scanning
// ("Jump"/"JumpButton"; for an entry that is only a web link, open the link). Downloading
// and loading show the entry's own bar ("DownloadProgress" with "DownloadImage" and
// "DownloadText"). Across all entries one download and one load run at a time
// (AppData.isDownLoading, AppData.isResLoading); an entry that waits shows its bar at 0.
//
// A download or load that fails, or whose entry stops while it runs, gives the entry its
// action back and releases the shared flag.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientframe/node/UINode.h"
#include "clientframe/resources/PreLoaderCallBack.h"
#include "engine/core/Action.h"
#include "engine/core/FrameTask.h"
#include "engine/ui/Image.h"
#include "logicframe/catalog/MenuData.h"

namespace Com::Ostrel::App {

class UIMainMenuContent : public OstrelClientFrame::UINode {
public:
    static constexpr const char* kTemplateName = "UIMenuContent";

    // Raised when an entry's bar moves or shows: the menu's name and the fill (0 to 1); and
    // with a fill below 0 when the bar hides.
    inline static engine::Action<const std::string&, float> BarChanged;
    // Whether web-page entries are hidden (the root frame's build flag), installed by the
    // frame (app/frame comes after the windows); none hides nothing.
    inline static std::function<bool()> webEntriesHidden;

    std::shared_ptr<WebARLogicFrame::MenuData> menudata;
    engine::Ref<OstrelClientFrame::UINode> icon;
    engine::Ref<OstrelClientFrame::UINode> downloadHint;
    engine::Ref<OstrelClientFrame::UINode> updateHint;
    engine::Ref<OstrelClientFrame::UINode> normalHint;
    engine::Ref<OstrelClientFrame::UINode> jumpHint;
    engine::Ref<OstrelClientFrame::UINode> DownloadProgress;
    engine::Ref<OstrelClientFrame::UINode> DownloadProgressIma;
    engine::Ref<engine::Image> DownloadProgressImage;
    engine::Ref<OstrelClientFrame::UINode> DownloadProgressText;
    int allLentgh = 1;
    int currentIndex = 1;
    float currentProgress = 0;
    bool isWeb = false;

    void FreshList(std::shared_ptr<WebARLogicFrame::MenuData> menu);
    void FreshState();
    void InitialLoad();
    void JumpURL();
    void LoadMenuRes();
    void FreshDownloadProgress(const std::string& text, int currentCount, int allNum, float progress);
    void FreshLoadProgress(const std::string& text, int currentCount, int allNum, float progress);
    void FreshIndex(int allLentgh, int currentIndex);

    // The fraction of all packs done, from a listener's arguments: item = (progress +
    // max(currentCount − 1, 0)) / allNum, then (item + currentIndex − 1) / allLentgh; 0 items
    // or 0 packs count as nothing done, and the result is kept within 0 to 1.
    static float packsDone(int currentCount, int allNum, float progress, int currentIndex, int allLentgh);

    // The menu's name for messages (its id when it has no record).
    std::string menuName() const;
    bool busy() const { return busy_; }

protected:
    void onCreate() override;
    void onEnable() override;

private:
    engine::FrameTask<> DoMenuUpdateRes();
    engine::FrameTask<> LoadResForMenu(std::vector<std::string> resNames, bool withListeners, bool jumpAfter);
    void hideHints();
    void showBar();
    int applyProgress(int currentCount, int allNum, float progress);
    void restore();

    bool busy_ = false;
};

}  // namespace Com::Ostrel::App
