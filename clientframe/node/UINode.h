#pragma once
// The node of UI elements: a node with a layout rectangle, its layout accessors and the
// anchor presets.
#include <string>

#include "clientframe/node/BaseNode.h"
#include "engine/core/RectTransform.h"

namespace Com::Ostrel::OstrelClientFrame {

class UINode : public BaseNode<UINode> {
public:
    int numchildren() const { return transform().childCount(); }
    // Position among its siblings: a higher position draws on top.
    int depth() const { return transform().siblingIndex(); }
    void depth(int value) { transform().setSiblingIndex(value); }

    // The layout rectangle (given to the object when it has a plain transform).
    engine::RectTransform& rectTrans() const { return sceneObject().ensureRectTransform(); }

    float x() const { return rectTrans().anchoredPosition.x; }
    void x(float value) { rectTrans().anchoredPosition.x = value; }
    float y() const { return rectTrans().anchoredPosition.y; }
    void y(float value) { rectTrans().anchoredPosition.y = value; }
    // The current size; writing sets that component of the size delta.
    float width() const { return rectTrans().rect().width; }
    void width(float value) { rectTrans().sizeDelta.x = value; }
    float height() const { return rectTrans().rect().height; }
    void height(float value) { rectTrans().sizeDelta.y = value; }

    // Anchor presets.
    void fullListForParent();
    void topLiftListForParent();
    void leftListForParent();
    void rightListForParent();
    void topListForParent();
    void bottomListForParent();
    void rightTopListForParent();
    void rightBottomList();
    void leftBottomList();
    void normalRectList();

    // A new object with a layout rectangle under `uiparent` (required: std::invalid_argument
    // without one), with its layer, local pose reset.
    static engine::SceneObject* giveUINodeGobj(const std::string& name, const engine::Component* uiparent);
    template <class C>
    static C* giveUINode(const std::string& name, const engine::Component* uiparent) {
        return giveUINodeGobj(name, uiparent)->addComponent<C>();
    }

    // A new root object `name` with a component of the class registered under that name.
    static engine::Component* addcomponent(const std::string& name);

private:
    void preset(glm::vec2 min, glm::vec2 max, glm::vec2 pivot);
};

}  // namespace Com::Ostrel::OstrelClientFrame
