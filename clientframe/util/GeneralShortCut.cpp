/*
 * Static helpers over scene objects, transforms and UI texts that keep no state of their own
 * between calls. Both name searches run through one recursive walk that fills a vector, and the
 * text getter and setters agree on their target because textOf picks it for them. The delayed
 * action is a coroutine handed to a component, which starts it as a task.
 */
#include "clientframe/util/GeneralShortCut.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

#include "engine/ui/Text.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

void collect(engine::Transform& t, std::string_view name, bool includeInactive, bool firstOnly,
             std::vector<engine::Transform*>& out) {
    // Returning here prunes the whole subtree, which loses nothing: an object below an inactive
    // one is not active in the hierarchy either.
    if (!includeInactive && !t.sceneObject().activeInHierarchy()) return;
    if (t.sceneObject().name() == name) {
        out.push_back(&t);
        if (firstOnly) return;
    }
    for (engine::Transform* child : t.children()) {
        collect(*child, name, includeInactive, firstOnly, out);
        // A hit deeper down has to stop the sibling loop at every level on the way back up.
        if (firstOnly && !out.empty()) return;
    }
}

// Both parameters are taken by value so that the coroutine frame owns them; references could
// dangle by the time the wait ends.
engine::FrameTask<> waitThenCall(float second, std::function<void()> action_fun) {
    co_await engine::WaitSeconds{second};
    if (action_fun) action_fun();
}

}  // namespace

GameNode* GeneralShortCut::selfGameNode(engine::SceneObject& target) {
    GameNode* node = target.getComponent<GameNode>();
    return node ? node : target.addComponent<GameNode>();
}

UINode* GeneralShortCut::selfUINode(engine::SceneObject& target) {
    UINode* node = target.getComponent<UINode>();
    return node ? node : target.addComponent<UINode>();
}

void GeneralShortCut::resetTransformForLocal(engine::Transform& target) {
    target.localPosition({0, 0, 0});
    target.localEulerAngles({0, 0, 0});
    target.localScale({1, 1, 1});
}

engine::Transform* GeneralShortCut::getchildbyname(engine::Transform& target, std::string_view tcname,
                                                   bool isincludingdisablechild) {
    std::vector<engine::Transform*> found;
    collect(target, tcname, isincludingdisablechild, true, found);
    return found.empty() ? nullptr : found.front();
}

std::vector<engine::Transform*> GeneralShortCut::getchildsbyname(engine::Transform& target, std::string_view tcname,
                                                                 bool isincludingdisablechild) {
    std::vector<engine::Transform*> found;
    collect(target, tcname, isincludingdisablechild, false, found);
    return found;
}

void GeneralShortCut::copyTransform(engine::Transform& target, const engine::Transform& trans) {
    // Read everything first: `target` may be `trans` or one of its relatives.
    const glm::vec3 position = trans.position();
    const glm::vec3 euler = trans.eulerAngles();
    const glm::vec3 scale = trans.localScale();
    target.position(position);
    target.eulerAngles(euler);
    // Scale is copied in local terms, unlike the two world values above, so different parent
    // scales still give different world sizes.
    target.localScale(scale);
}

void GeneralShortCut::UILookAt(engine::Transform& target, const glm::vec3& worldPosition) {
    const glm::vec3 position = target.position();
    // This reduces to position - worldPosition: at (0, 0, 0) with the point at (0, 0, 5) it is (0,
    // 0, -5).
    const glm::vec3 forward = 2.0f * position - worldPosition - position;
    // The length is squared, so the cut-off is a distance of 1e-6. Normalising a zero vector would
    // give NaN.
    if (glm::dot(forward, forward) < 1e-12f) return;
    const glm::vec3 f = glm::normalize(forward);
    // +y stays up unless the look runs along it; then +z serves as the up hint.
    glm::vec3 up(0, 1, 0);
    // Within about 0.8 degrees of vertical the cross product below would shrink towards zero.
    // Looking up takes -z as the hint, looking down takes +z.
    if (std::abs(glm::dot(f, up)) > 0.9999f) up = glm::vec3(0, 0, f.y > 0 ? -1.0f : 1.0f);
    const glm::vec3 right = glm::normalize(glm::cross(up, f));
    const glm::vec3 realUp = glm::cross(f, right);
    glm::mat3 basis(right, realUp, f);  // columns: local x, y, z in world axes
    target.rotation(glm::quat_cast(basis));
}

engine::Text* GeneralShortCut::textOf(UINode& target) {
    if (auto* t = target.getComponent<engine::Text>()) return t;
    if (UINode* child = target["Text"]) return child->getComponent<engine::Text>();
    return nullptr;
}

void GeneralShortCut::uitext(UINode& target, const DynValue& tstr) {
    if (auto* t = textOf(target)) t->text = tstr.asText();
}

void GeneralShortCut::uitextColor(UINode& target, const engine::Color& color) {
    if (auto* t = textOf(target)) t->color = color;
}

std::optional<std::string> GeneralShortCut::uitext(UINode& target) {
    if (auto* t = textOf(target)) return t->text;
    return std::nullopt;
}

engine::TaskHandle GeneralShortCut::WaitToActionForSeconds(engine::Component& target, float second,
                                                           std::function<void()> action_fun) {
    return target.startTask(waitThenCall(second, std::move(action_fun)));
}

}  // namespace Com::Ostrel::OstrelClientFrame
