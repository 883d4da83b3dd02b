#pragma once
// Position, rotation and scale of a scene object relative to its parent, and the ordered
// list of its children. Euler angles are in degrees and compose as Z, then X, then Y.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class RectTransform;

class Transform : public Component {
public:
    Transform();

    glm::vec3 localPosition() const;
    void localPosition(const glm::vec3& value);
    const glm::quat& localRotation() const { return localRotation_; }
    void localRotation(const glm::quat& value) { localRotation_ = glm::normalize(value); }
    const glm::vec3& localScale() const { return localScale_; }
    void localScale(const glm::vec3& value) { localScale_ = value; }
    glm::vec3 localEulerAngles() const;
    void localEulerAngles(const glm::vec3& degrees);

    glm::vec3 position() const;
    void position(const glm::vec3& world);
    glm::quat rotation() const;
    void rotation(const glm::quat& world);
    glm::vec3 eulerAngles() const;
    void eulerAngles(const glm::vec3& degrees);
    // World scale as far as it can be expressed by a vector (exact without skew).
    glm::vec3 lossyScale() const;

    glm::mat4 localMatrix() const;
    glm::mat4 localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 transformDirection(const glm::vec3& local) const;
    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;

    Transform* parent() const { return parent_; }
    // Re-parents under `newParent` (nullptr: a root of the object's scene). With
    // worldPositionStays the world pose is kept, else the local values. The object goes
    // last among its new siblings. Refused with an error line (nothing changes) for a parent
    // that is this object, one of its descendants, or an object being destroyed.
    bool setParent(Transform* newParent, bool worldPositionStays = true);
    Transform* root() const;
    bool isChildOf(const Transform* ancestor) const;

    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* getChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }

    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling();

    // The child at `path`: one name, or several separated by "/", each matched exactly
    // against the direct children of that level; inactive children count; among siblings
    // of the same name the first in sibling order wins. nullptr when there is none.
    Transform* find(std::string_view path) const;

    RectTransform* asRect();
    const RectTransform* asRect() const;

protected:
    glm::vec3 localPosition_{0.0f};

private:
    friend class SceneObject;
    friend class World;
    friend void destroy(SceneObject* object);

    void detach();
    void attachTo(Transform* newParent, Scene* scene);

    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    bool isRect_ = false;

    friend class RectTransform;
};

// Converts degrees (Z, then X, then Y) to a rotation, and back.
glm::quat eulerToQuat(const glm::vec3& degrees);
glm::vec3 quatToEuler(const glm::quat& rotation);

}  // namespace engine
