/*
 * Works out world poses on demand by walking the parent_ links. Nothing is cached, so a changed
 * local value shows in all descendants at their next read, and each world read costs one step per
 * ancestor. World setters convert into the parent's space and then go through the local setters.
 * Each link is stored twice, as the child's parent_ and as an entry in the parent's children_ or
 * the scene's roots_; detach() followed by attachTo() keeps both sides in step.
 */
#include "engine/core/Transform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine {

Transform::Transform() { isTransform_ = true; }

RectTransform* Transform::asRect() { return isRect_ ? static_cast<RectTransform*>(this) : nullptr; }
const RectTransform* Transform::asRect() const { return isRect_ ? static_cast<const RectTransform*>(this) : nullptr; }

// For a rect the layout supplies the position, so localPosition_ is not what callers get; code
// here goes through this getter rather than the field.
glm::vec3 Transform::localPosition() const {
    if (isRect_) return static_cast<const RectTransform*>(this)->layoutLocalPosition();
    return localPosition_;
}

void Transform::localPosition(const glm::vec3& value) {
    if (isRect_) static_cast<RectTransform*>(this)->setLayoutLocalPosition(value);
    else localPosition_ = value;
}

glm::vec3 Transform::localEulerAngles() const { return quatToEuler(localRotation_); }
void Transform::localEulerAngles(const glm::vec3& degrees) { localRotation_ = eulerToQuat(degrees); }

// The rightmost factor acts first on a point: scale, then rotation, then translation.
glm::mat4 Transform::localMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition());
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

// Ancestors multiply on the left, nearest first: for C under B under A the result is A * B * C.
glm::mat4 Transform::localToWorldMatrix() const {
    glm::mat4 m = localMatrix();
    for (const Transform* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }

void Transform::position(const glm::vec3& world) {
    if (!parent_) {
        localPosition(world);
        return;
    }
    // Only the parent's matrix is undone; this object's own rotation and scale must not affect
    // where its origin lands.
    glm::vec4 local = glm::inverse(parent_->localToWorldMatrix()) * glm::vec4(world, 1.0f);
    localPosition(glm::vec3(local));
}

glm::quat Transform::rotation() const {
    glm::quat q = localRotation_;
    for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

void Transform::rotation(const glm::quat& world) {
    if (!parent_) localRotation(world);
    else localRotation(glm::inverse(parent_->rotation()) * world);
}

glm::vec3 Transform::eulerAngles() const { return quatToEuler(rotation()); }
void Transform::eulerAngles(const glm::vec3& degrees) { rotation(eulerToQuat(degrees)); }

// Multiplies axis by axis and ignores the rotations between levels, so a rotated child of an
// unevenly scaled parent gets only an approximation.
glm::vec3 Transform::lossyScale() const {
    glm::vec3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.0f));
}

// Applies rotation alone, so the vector keeps its length and neither scale nor position enters,
// unlike transformPoint().
glm::vec3 Transform::transformDirection(const glm::vec3& local) const { return rotation() * local; }
glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

// The walk starts at this object, so it counts as its own child; setParent() relies on that to
// refuse the object itself.
bool Transform::isChildOf(const Transform* ancestor) const {
    for (const Transform* p = this; p; p = p->parent_) {
        if (p == ancestor) return true;
    }
    return false;
}

Transform* Transform::getChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

// Takes the object out of the list that holds it now, found through parent_ or else scene_, so it
// must run before attachTo() overwrites either.
void Transform::detach() {
    SceneObject& self = sceneObject();
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        parent_ = nullptr;
    } else if (self.scene_) {
        auto& roots = self.scene_->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), &self), roots.end());
    }
}

// Does not remove an old entry: without a prior detach() the object would stand in two lists. Only
// a root holds scene_; under a parent it is cleared.
void Transform::attachTo(Transform* newParent, Scene* scene) {
    SceneObject& self = sceneObject();
    if (newParent) {
        parent_ = newParent;
        newParent->children_.push_back(this);
        self.scene_ = nullptr;
    } else {
        parent_ = nullptr;
        self.scene_ = scene;
        if (scene) scene->roots_.push_back(&self);
    }
}

bool Transform::setParent(Transform* newParent, bool worldPositionStays) {
    SceneObject& self = sceneObject();
    if (!self.alive() || self.destroying()) return false;
    if (newParent == parent_) return true;
    if (newParent) {
        // A cycle would make every loop over parent_ endless, so this check comes before any link
        // changes.
        if (newParent->isChildOf(this)) {
            Log::Error("Cannot move \"{0}\" under itself or one of its own children", self.name());
            return false;
        }
        if (!newParent->sceneObject().alive() || newParent->sceneObject().destroying()) {
            Log::Error("Cannot move \"{0}\" under an object that is being destroyed", self.name());
            return false;
        }
    }
    glm::vec3 worldPos{0.0f}, worldScale{1.0f};
    glm::quat worldRot{1, 0, 0, 0};
    if (worldPositionStays) {
        worldPos = position();
        worldRot = rotation();
        worldScale = lossyScale();
    }
    // Read while the old links still stand; an object moved to the root joins this scene's roots.
    Scene* scene = self.scene();
    detach();
    attachTo(newParent, newParent ? nullptr : scene);
    if (worldPositionStays) {
        rotation(worldRot);
        glm::vec3 parentScale = newParent ? newParent->lossyScale() : glm::vec3(1.0f);
        for (int i = 0; i < 3; ++i) {
            // World scale 2 under a parent of scale 4 gives local 0.5. On an axis where the
            // parent's scale is 0 no local value can restore the world scale, so it is stored
            // undivided.
            localScale_[i] = parentScale[i] != 0.0f ? worldScale[i] / parentScale[i] : worldScale[i];
        }
        position(worldPos);
    }
    self.refreshActive();
    return true;
}

int Transform::siblingIndex() const {
    const SceneObject& self = sceneObject();
    if (parent_) {
        auto& list = parent_->children_;
        return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
    }
    if (self.scene_) {
        auto& roots = self.scene_->roots_;
        return static_cast<int>(std::find(roots.begin(), roots.end(), &self) - roots.begin());
    }
    return 0;
}

namespace {
// The index counts positions after the item has been taken out: moving a to 1 in [a, b, c] gives
// [b, a, c]. Out-of-range values are clamped to the ends, and an item not in the list changes
// nothing.
template <class T>
void moveWithin(std::vector<T*>& list, T* item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, item);
}
}  // namespace

void Transform::setSiblingIndex(int index) {
    SceneObject& self = sceneObject();
    if (parent_) moveWithin(parent_->children_, this, index);
    else if (self.scene_) moveWithin(self.scene_->roots_, &self, index);
}

// Far above any real child count; moveWithin() clamps it to the end of the list.
void Transform::setAsLastSibling() { setSiblingIndex(1 << 30); }

Transform* Transform::find(std::string_view path) const {
    if (path.empty()) return nullptr;
    const Transform* at = this;
    std::size_t start = 0;
    // The bound includes path.size() so that "a/" comes round once more with an empty part and
    // fails, as "/a" and "a//b" do.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty()) return nullptr;
        const Transform* next = nullptr;
        for (Transform* child : at->children_) {
            if (child->sceneObject().alive() && child->sceneObject().name() == part) {
                // The search commits to this child: if it lacks the next part of the path, a later
                // sibling of the same name is not tried.
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(at);
}

glm::quat eulerToQuat(const glm::vec3& degrees) {
    glm::vec3 r = glm::radians(degrees);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

// Reads the angles back out of the matrix of Y * X * Z, where row 1, column 2 is -sin(x). The
// clamp keeps rounding from pushing asin() outside its domain, which would yield NaN.
glm::vec3 quatToEuler(const glm::quat& rotation) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    auto R = [&](int row, int col) { return m[col][row]; };
    float sx = std::clamp(-R(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {
        // With x at ±90° the Y and Z turns share one axis and only their combination can be
        // recovered. All of it goes to y: (90, 30, 10) comes back as about (90, 20, 0).
        y = std::atan2(-R(2, 0), R(0, 0));
        z = 0.0f;
    }
    glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
    // Brings each angle into 0 to 360, so -90 becomes 270. Values within rounding of a full turn
    // snap to 0, so -0.0001 does not read as 359.9999.
    for (int i = 0; i < 3; ++i) {
        deg[i] = std::fmod(deg[i], 360.0f);
        if (deg[i] < 0) deg[i] += 360.0f;
        if (deg[i] >= 359.9995f) deg[i] = 0.0f;
    }
    return deg;
}

}  // namespace engine
