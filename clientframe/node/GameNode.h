#pragma once
// The node of 3D scene content, frames and managers.
#include <string>

#include "clientframe/node/BaseNode.h"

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

    static void resetLocalPose(engine::Transform& t);
};

}  // namespace Com::Ostrel::OstrelClientFrame
