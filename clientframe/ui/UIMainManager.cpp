/*
 * Makes the main canvas and its manager unless a live one exists; when the template gives no node,
 * Instance stays as it was and a later call tries again.
 */
#include "clientframe/ui/UIMainManager.h"

#include "clientframe/node/GameNode.h"

namespace Com::Ostrel::OstrelClientFrame {

void UIMainManager::InitManager(const engine::Component* parent) {
    if (Instance) return;
    GameNode* canvas = GameNode::CreateGamePrefab<GameNode>("UIMainCanvas", parent);
    if (!canvas) return;
    Instance = canvas->sceneObject().addComponent<UIMainManager>();
}

}  // namespace Com::Ostrel::OstrelClientFrame
