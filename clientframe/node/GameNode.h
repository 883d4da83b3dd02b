#pragma once
// The node of 3D scene content, frames and managers.
#include <string>

#include "clientframe/node/BaseNode.h"
#include <functional>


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
    // Where model templates come from, like UINode::prefabSource.
    using PrefabSource = std::function<engine::SceneObject*(const std::string& prefabName, const std::string& tname)>;
    inline static PrefabSource prefabSource;

    template <class C = GameNode>
    static C* CreateGamePrefab(const std::string& prefabName, const engine::Component* gameparent,
                               const std::string& tName = "") {
        engine::SceneObject* o = prefabSource ? prefabSource(prefabName, tName.empty() ? prefabName : tName) : nullptr;
        C* node = o ? o->addComponent<C>() : nullptr;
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
