/*
 * Shows, hides and updates one shared progress window through static functions. Open builds the
 * canvas and window while Instance is empty and then activates it; Close merely deactivates it, so
 * the next Open can reuse the same nodes. Close and FreshProgress do nothing while there is no
 * Instance.
 */
#include "app/windows/UILoadingProgress.h"

#include "clientframe/node/GameNode.h"
#include "clientframe/ui/UINormalManager.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;
using OstrelClientFrame::UINode;
using OstrelClientFrame::UINormalManager;

void UILoadingProgress::Open() {
    if (!Instance) {
        GameNode* root = GameNode::CreateGamePrefab<GameNode>("UIMainCanvas", nullptr);
        if (!root) {
            engine::Log::Error("UILoadingProgress: the canvas template \"UIMainCanvas\" is missing");
            return;
        }
        auto* manager = root->sceneObject().addComponent<UINormalManager>();
        if (auto* canvas = root->sceneObject().getComponent<engine::Canvas>()) canvas->sortingOrder = 2;
        UILoadingProgress* window = manager->openlistUI<UILoadingProgress>("UILoadingProgress", "", UINormalManager::kNormalStage);
        if (!window) {
            engine::Log::Error("UILoadingProgress: the window \"UILoadingProgress\" cannot be opened");
            // The canvas was made just for this window. Removing it leaves no empty canvas behind,
            // and as Instance is still unset, the next Open tries again from the start.
            engine::destroy(&root->sceneObject());
            return;
        }
        Instance = window;
        window->progressText = window->require("LoadArea/BottomLoad/progressText");
        engine::SceneObject* image = window->requireObject("LoadArea/BottomLoad/progressImage");
        window->progressImage = image ? image->getComponent<engine::Image>() : nullptr;
    }
    Instance->active(true);
}

void UILoadingProgress::Close() {
    if (Instance) Instance->active(false);
}

void UILoadingProgress::FreshProgress(int progress) {
    if (!Instance) return;
    if (Instance->progressText) {
        if (auto* text = Instance->progressText->sceneObject().getComponent<engine::Text>()) {
            text->text = std::to_string(progress) + "%";
        }
    }
    // The fill is the percentage over 100, so 45 shows as "45%" and fills 0.45; the value is not
    // clamped here.
    if (Instance->progressImage) Instance->progressImage->fillAmount = static_cast<float>(progress) / 100.0f;
}

}  // namespace Com::Ostrel::App
