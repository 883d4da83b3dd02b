#pragma once
// Shortcuts on scene objects, transforms and UI texts: node get-or-attach, local pose reset,
// name searches through a subtree, pose copies, UI look-at, text setters, delayed actions,
// and shallow copies of lists and maps.
#include <glm/vec3.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clientframe/node/GameNode.h"
#include "clientframe/node/UINode.h"
#include "clientframe/util/DynValue.h"
#include "engine/core/Color.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/FrameTask.h"

namespace engine {
class Text;
}

namespace Com::Ostrel::OstrelClientFrame {

class GeneralShortCut {
public:
    GeneralShortCut() = delete;

    // The object's node, attached when it has none.
    static GameNode* selfGameNode(engine::SceneObject& target);
    static UINode* selfUINode(engine::SceneObject& target);

    // Local position (0, 0, 0), local Euler angles (0, 0, 0), local scale (1, 1, 1).
    static void resetTransformForLocal(engine::Transform& target);
    static void resetTransformForLocal(engine::SceneObject& target) { resetTransformForLocal(target.transform()); }

    // The first transform among `target` and all its descendants, parent before children and
    // children in order, named `tcname`; objects that are not active in the hierarchy only
    // when `isincludingdisablechild`. nullptr when there is none.
    static engine::Transform* getchildbyname(engine::Transform& target, std::string_view tcname,
                                             bool isincludingdisablechild = false);
    // All of them, in that order.
    static std::vector<engine::Transform*> getchildsbyname(engine::Transform& target, std::string_view tcname,
                                                           bool isincludingdisablechild = false);

    // World position, world Euler angles and local scale of `trans`, given to `target`.
    static void copyTransform(engine::Transform& target, const engine::Transform& trans);
    static void copyTransform(engine::SceneObject& target, const engine::SceneObject& trans) {
        copyTransform(target.transform(), trans.transform());
    }
    static void copyTransform(engine::SceneObject& target, const engine::Transform& trans) {
        copyTransform(target.transform(), trans);
    }
    static void copyTransform(engine::Transform& target, const engine::SceneObject& trans) {
        copyTransform(target, trans.transform());
    }

    // Turns `target` to look at 2 * its position - worldPosition: its back faces the point,
    // so a UI plane's visible front faces it. Nothing happens when the point is its position.
    static void UILookAt(engine::Transform& target, const glm::vec3& worldPosition);

    // The text of the node's text component, else of the text component of its child "Text"
    // (found by the node lookup), set to the text form of `tstr`; nothing when neither exists.
    static void uitext(UINode& target, const DynValue& tstr);
    // The same rule for the text's colour.
    static void uitextColor(UINode& target, const engine::Color& color);
    // The text by the same rule, or nothing.
    static std::optional<std::string> uitext(UINode& target);

    // A frame task on `target` that waits `second` seconds of game time and then calls
    // `action_fun` when it is set. The handle stops it; it stops with its object.
    static engine::TaskHandle WaitToActionForSeconds(engine::Component& target, float second,
                                                     std::function<void()> action_fun);

    // A new list with the same elements in the same order.
    template <class T, class A>
    static std::vector<T, A> Clone(const std::vector<T, A>& list) {
        return std::vector<T, A>(list.begin(), list.end());
    }
    // A new map with the same pairs, added in the source's order.
    template <class K, class V, class H>
    static engine::OrderedMap<K, V, H> Clone(const engine::OrderedMap<K, V, H>& dictionary) {
        engine::OrderedMap<K, V, H> out;
        for (const auto& [k, v] : dictionary) out.insert(k, v);
        return out;
    }

private:
    static engine::Text* textOf(UINode& target);
};

}  // namespace Com::Ostrel::OstrelClientFrame
