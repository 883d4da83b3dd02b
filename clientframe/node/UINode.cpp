#include "clientframe/node/UINode.h"

#include "clientframe/node/GameNode.h"

namespace Com::Ostrel::OstrelClientFrame {

void UINode::preset(glm::vec2 min, glm::vec2 max, glm::vec2 pivot) {
    auto& r = rectTrans();
    r.anchorMin = min;
    r.anchorMax = max;
    r.pivot = pivot;
}

// Stretches the node by putting its anchors at opposite corners with no extra size: in an 800 by
// 600 parent it becomes 800 by 600. The pivot and anchoredPosition keep their earlier values.
void UINode::fullListForParent() {
    auto& r = rectTrans();
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
}

void UINode::topLiftListForParent() {
    preset({0, 1}, {0, 1}, {0, 1});
    rectTrans().anchoredPosition = {0, 0};
}

void UINode::leftListForParent() { preset({0, 0.5f}, {0, 0.5f}, {0, 0.5f}); }
void UINode::rightListForParent() { preset({1, 0.5f}, {1, 0.5f}, {1, 0.5f}); }
void UINode::topListForParent() { preset({0.5f, 1}, {0.5f, 1}, {0.5f, 1}); }
void UINode::bottomListForParent() { preset({0.5f, 0}, {0.5f, 0}, {0.5f, 0}); }
void UINode::rightTopListForParent() { preset({1, 1}, {1, 1}, {1, 1}); }
void UINode::rightBottomList() { preset({1, 0}, {1, 0}, {1, 0}); }
void UINode::leftBottomList() { preset({0, 0}, {0, 0}, {0, 0}); }
void UINode::normalRectList() { preset({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}); }

engine::SceneObject* UINode::giveUINodeGobj(const std::string& name, const engine::Component* uiparent) {
    if (!uiparent) throw std::invalid_argument("giveUINodeGobj needs a parent node");
    engine::SceneObject* o = engine::SceneObject::createUI(name, &uiparent->transform());
    o->layer(uiparent->sceneObject().layer());
    GameNode::resetLocalPose(o->transform());
    // At the anchors' reference point, whatever the parent's pivot: a zero local position
    // would put it at the parent's pivot instead, so a stretched stage under a canvas
    // pivoted at a corner would not cover the canvas.
    if (auto* r = o->rectTransform()) r->anchoredPosition = {0, 0};
    return o;
}

engine::Component* UINode::addcomponent(const std::string& name) {
    engine::SceneObject* o = engine::SceneObject::create(name);
    return o->addComponent(name);
}

}  // namespace Com::Ostrel::OstrelClientFrame
