/*
 * Turns a menu into its card's label: a menu named "Zoo" that is not downloaded yet reads
 * "Zoo(UnLoad)".
 */
#include "app/windows/UIMenuButton.h"

#include <fmt/format.h>

#include "engine/ui/Text.h"

namespace Com::Ostrel::App {

std::string UIMenuButton::stateName(OstrelClientFrame::UpdateState state) {
    using OstrelClientFrame::UpdateState;
    switch (state) {
        case UpdateState::None: return "None";
        case UpdateState::UnLoad: return "UnLoad";
        case UpdateState::Update: return "Update";
        case UpdateState::Normal: return "Normal";
    }
    // Reached only by a value outside the four cases above.
    return "None";
}

void UIMenuButton::frushCard(const std::shared_ptr<WebARLogicFrame::MenuData>& tdata) {
    cdata = tdata;
    if (!tdata) return;
    const std::string label = fmt::format("{0}({1})", tdata->name(), stateName(tdata->updateState()));
    engine::SceneObject* o = gObject("Text");
    // The first text found among the children serves only when there is no child "Text".
    engine::Text* text = o ? o->getComponent<engine::Text>() : sceneObject().getComponentInChildren<engine::Text>();
    if (text) text->text = label;
}

}  // namespace Com::Ostrel::App
