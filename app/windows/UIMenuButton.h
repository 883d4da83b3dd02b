#pragma once
// A card of the start scene's menu list: "{0}({1})" with the menu's name and the name of its
// update state, in its child "Text".
#include <memory>
#include <string>

#include "clientframe/ui/ScrollCtrlCard.h"
#include "logicframe/catalog/MenuData.h"

namespace Com::Ostrel::App {

class UIMenuButton : public OstrelClientFrame::ScrollCtrlCard<std::shared_ptr<WebARLogicFrame::MenuData>> {
public:
    void frushCard(const std::shared_ptr<WebARLogicFrame::MenuData>& tdata) override;
    // "None", "UnLoad", "Update" or "Normal".
    static std::string stateName(OstrelClientFrame::UpdateState state);
};

}  // namespace Com::Ostrel::App
