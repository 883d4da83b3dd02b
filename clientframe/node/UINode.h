#pragma once
// The node of UI elements: a node with a layout rectangle, its layout accessors and the
// anchor presets.
#include <string>

#include "clientframe/node/BaseNode.h"
#include <functional>

#include "engine/core/RectTransform.h"

namespace Com::Ostrel::OstrelClientFrame {

class GeneralUIBtn;
class GeneralUIIcon;
class GeneralUISlider;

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

    // Where UI templates come from: a new instance of the template `prefabName` named
    // `tname`, or nullptr. The app resources install theirs while they run (AppResources);
    // without one no template is made.
    using PrefabSource = std::function<engine::SceneObject*(const std::string& prefabName, const std::string& tname)>;
    inline static PrefabSource prefabSource;

    // An instance of the UI template `prefabName` named `tName` (or `prefabName` when empty)
    // carrying a new C, parented under `uiparent`; placed at sibling position `tDepth` when
    // that is 0 or more. nullptr when the template is missing or no resource manager exists.
    template <class C = UINode>
    static C* CreateUIPrefab(const std::string& prefabName, const engine::Component* uiparent, int tDepth = -1,
                             const std::string& tName = "") {
        engine::SceneObject* o = prefabSource ? prefabSource(prefabName, tName.empty() ? prefabName : tName) : nullptr;
        C* node = o ? o->addComponent<C>() : nullptr;
        if (!node) return nullptr;
        if (uiparent) node->transform().setParent(&uiparent->transform(), false);
        else node->transform().setParent(nullptr, true);
        if (tDepth >= 0) node->transform().setSiblingIndex(tDepth);
        return node;
    }
    template <class C = UINode>
    C* AddUIPrefab(const std::string& prefabName, int tDepth = -1, const std::string& tName = "") {
        return CreateUIPrefab<C>(prefabName, this, tDepth, tName);
    }

    // A new root object `name` with a component of the class registered under that name.
    static engine::Component* addcomponent(const std::string& name);

    // Widget shortcuts. UIbtn: the object's button widget, attached when missing. UIimg: its
    // icon widget, attached only when the object shows an image (sprite or raw texture),
    // else nullptr. UISlider: the slider widget when the object has a slider control. Each is
    // defined beside its widget in clientframe/ui, which comes after the nodes.
    GeneralUIBtn* UIbtn() const;
    GeneralUIIcon* UIimg() const;
    GeneralUISlider* UISlider() const;

private:
    void preset(glm::vec2 min, glm::vec2 max, glm::vec2 pivot);
};

}  // namespace Com::Ostrel::OstrelClientFrame
