/*
 * Creates named scene objects, optionally under a parent, and gives them a neutral local pose;
 * both creation paths end in resetLocalPose, after parenting.
 */
#include "clientframe/node/GameNode.h"

namespace Com::Ostrel::OstrelClientFrame {

void GameNode::resetLocalPose(engine::Transform& t) {
    t.localPosition({0, 0, 0});
    t.localEulerAngles({0, 0, 0});
    t.localScale({1, 1, 1});
}

engine::SceneObject* GameNode::CreateGameNodeGobj(const std::string& name, engine::SceneObject* gparent) {
    engine::SceneObject* o = engine::SceneObject::create(name);
    if (gparent) {
        o->transform().setParent(&gparent->transform(), false);
        o->layer(gparent->layer());
    }
    // Parenting comes first so that the zero position is measured from gparent: a child of an
    // object at (5, 0, 0) starts there too.
    resetLocalPose(o->transform());
    return o;
}

GameNode* GameNode::giveNode(const std::string& tName, const engine::Component* tParent) {
    engine::SceneObject* o = engine::SceneObject::create(tName);
    GameNode* node = o->getComponent<GameNode>();
    if (!node) node = o->addComponent<GameNode>();
    node->parent(tParent);
    resetLocalPose(o->transform());
    return node;
}

}  // namespace Com::Ostrel::OstrelClientFrame
