#pragma once
// The start scene's plain menu list (window "UIMenu"): every catalog menu with its update
// state; choosing one downloads and loads it when needed, or enters the main scene when it is
// ready.
#include <memory>

#include "app/windows/UIMenuScrollArea.h"
#include "clientframe/node/UINode.h"

namespace Com::Ostrel::App {

class UIMenu : public OstrelClientFrame::UINode {
public:
    static constexpr const char* kWindowName = "UIMenu";

    engine::Ref<UIMenuScrollArea> MenuScrollArea;

    // Shows the list again in place (the states may have changed).
    void FreshDisplay();
    void SelectMenuHandle(const std::shared_ptr<WebARLogicFrame::MenuData>& menuInfo);

protected:
    void onCreate() override;

private:
    void download(const std::shared_ptr<WebARLogicFrame::MenuData>& menuInfo);
};

}  // namespace Com::Ostrel::App
