/*
 * Sets up the card list and passes taps on to the window.
 */
#include "app/windows/UIMenuScrollArea.h"

namespace Com::Ostrel::App {

void UIMenuScrollArea::onCreate() {
    engine::Ref<UIMenuScrollArea> self(this);
    initList("Vertical", "UIMenuButton", 1000, 200, 0, 30, {}, [self](const std::shared_ptr<WebARLogicFrame::MenuData>& menu) {
        // Looked up at each tap, so the owner may set or change the callback after creation.
        if (self && self->selectCallBack) self->selectCallBack(menu);
    });
}

void UIMenuScrollArea::Fill(std::vector<std::shared_ptr<WebARLogicFrame::MenuData>> menus, bool resetPos) {
    dataList = std::move(menus);
    frushScrollList(resetPos);
}

}  // namespace Com::Ostrel::App
