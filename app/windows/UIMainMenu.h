#pragma once
// The home panel's content menu, attached by the main window to itself: the banner carousel
// and one entry ("UIMenuContent" + the menu's id) per catalog menu below it, in catalog order, laid out one
// under the other in "MainPanel/ContentScrollRect/Viewport/BaseMap". Entries are made once,
// when the window is made.
#include <vector>

#include "app/windows/UIMainMenuContent.h"
#include "clientframe/node/UINode.h"

namespace Com::Ostrel::App {

class BannerScroll;

class UIMainMenu : public OstrelClientFrame::UINode {
public:
    static constexpr float kGap = 40.0f;  // between the banner and the entries, and between entries

    engine::Ref<OstrelClientFrame::UINode> baseMap;
    std::vector<engine::Ref<UIMainMenuContent>> uIMainMenuContents;
    engine::Ref<BannerScroll> bannerScroll;

    void FreshList();
    // Places the shown entries below the banner and sizes the scrolling content to hold them.
    void Layout();

protected:
    void onCreate() override;
};

}  // namespace Com::Ostrel::App
