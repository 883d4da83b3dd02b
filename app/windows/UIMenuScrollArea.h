#pragma once
// The start scene's menu list: a vertical paged list of "UIMenuButton" cards (1000 × 200, 30
// apart) over the catalog's menus; a tap on a card calls selectCallBack with its menu.
#include <functional>
#include <memory>

#include "app/windows/UIMenuButton.h"
#include "clientframe/ui/ScrollCtrlArea.h"

namespace Com::Ostrel::App {

class UIMenuScrollArea
    : public OstrelClientFrame::ScrollCtrlArea<UIMenuButton, std::shared_ptr<WebARLogicFrame::MenuData>> {
public:
    std::function<void(const std::shared_ptr<WebARLogicFrame::MenuData>&)> selectCallBack;

    // The menus shown, from the top; with resetPos the list scrolls back to the top.
    void Fill(std::vector<std::shared_ptr<WebARLogicFrame::MenuData>> menus, bool resetPos);

protected:
    void onCreate() override;
};

}  // namespace Com::Ostrel::App
