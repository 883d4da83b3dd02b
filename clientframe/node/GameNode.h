#pragma once
// The node of 3D scene content, frames and managers.
#include <string>

#include "clientframe/node/BaseNode.h"
#include "clientframe/resources/AppResources.h"

namespace Com::Ostrel::OstrelClientFrame {

class GameNode : public BaseNode<GameNode> {
public:
    // A new scene object called `name`: under `gparent` (keeping local values, with its
    // layer) or a root of the active scene; local pose reset.
    static engine::SceneObject* CreateGameNodeGobj(const std::string& name, engine::SceneObject* gparent = nullptr);
    template <class C>
    static C* CreateGameNode(const std::string& name, engine::SceneObject* gparent = nullptr) {
        return CreateGameNodeGobj(name, gparent)->addComponent<C>();
    }

    // A new object `tName` with its GameNode, parented under `tParent` (nullptr: detached to
    // the root), local pose reset.
    GameNode* giveNode(const std::string& tName, const engine::Component* tParent);
    template <class C>
    C* GiveGameNode(const std::string& name) {
        return CreateGameNode<C>(name, &sceneObject());
    }

    // An instance of the model template `prefabName` named `tName` (or `prefabName` when
    // `tName` is empty) carrying a new C, parented under `gameparent` (nullptr leaves it at
    // the root); nullptr when the template is missing or no resource manager exists.
    template <class C = GameNode>
    static C* CreateGamePrefab(const std::string& prefabName, const engine::Component* gameparent,
                               const std::string& tName = "") {
        if (!AppResources::Instance) return nullptr;
        C* node = AppResources::Instance->giveModelPrefab<C>(prefabName, tName.empty() ? prefabName : tName);
        if (!node) return nullptr;
        if (gameparent) node->transform().setParent(&gameparent->transform(), false);
        return node;
    }
    template <class C = GameNode>
    C* AddGamePrefab(const std::string& prefabName, const std::string& tName = "") {
        return CreateGamePrefab<C>(prefabName, this, tName);
    }

    static void resetLocalPose(engine::Transform& t);
};

}  // namespace Com::Ostrel::OstrelClientFrame
