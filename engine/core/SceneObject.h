#pragma once
// A scene object: name, active flag, layer, tag, one transform and a list of components.
// Children hang below it through its transform. Objects are created as roots of the active
// scene or as children of another object, and destroyed with engine::destroy().
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class Component;
class Transform;
class RectTransform;
class Scene;
class World;
struct ClassInfo;

class SceneObject : public Object {
public:
    // A new object: the last child of `parent` (identity local pose), else a root of `scene`
    // (the active scene when none is given). `withRect` gives it a layout rectangle.
    static SceneObject* create(std::string name, Transform* parent = nullptr, bool withRect = false,
                               Scene* scene = nullptr);
    static SceneObject* createUI(std::string name, Transform* parent = nullptr) { return create(std::move(name), parent, true); }

    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void name(std::string value) { name_ = std::move(value); }

    bool activeSelf() const { return activeSelf_; }
    // False when it or any ancestor is inactive (and while it is being destroyed).
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool value);

    int layer() const { return layer_; }
    void layer(int value) { layer_ = value; }
    const std::string& tag() const { return tag_; }
    void tag(std::string value) { tag_ = std::move(value); }
    bool compareTag(std::string_view t) const { return tag_ == t; }

    Transform& transform() const { return *transform_; }
    // The layout rectangle, or nullptr for an object with a plain transform.
    RectTransform* rectTransform() const;
    // Gives the object a layout rectangle in place of its plain transform (values kept).
    RectTransform& ensureRectTransform();

    // The scene this object belongs to (its root's scene).
    Scene* scene() const;

    template <class T>
    T* addComponent();
    // The first component of class T or a subclass of it, or nullptr.
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    // First component of class T on this object or below it (depth first, sibling order).
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;

    // By registered class name; nullptr (and an error line) for a name not registered or a
    // class that cannot be attached.
    Component* addComponent(std::string_view className);
    Component* getComponent(std::string_view className) const;
    Component* getComponent(const ClassInfo& info) const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Direct children, in sibling order.
    int childCount() const;
    SceneObject* childAt(int index) const;

    // True between the start of destroy() and the end of the frame.
    bool destroying() const { return destroying_; }

private:
    friend class Transform;
    friend class World;
    friend class Component;
    friend void destroy(SceneObject* object);
    friend void destroy(Component* component);

    SceneObject(std::string name, bool withRect);
    static void destroyTree(SceneObject* o, World& world);
    Component* attach(std::unique_ptr<Component> component);
    void refreshActive();
    bool parentActive() const;

    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroying_ = false;
    int layer_ = 0;
    std::string tag_ = "Untagged";
    Transform* transform_ = nullptr;  // components_[0]
    Scene* scene_ = nullptr;          // set on roots
    std::vector<std::unique_ptr<Component>> components_;
};

// Destroys an object at once: its subtree becomes inactive (onDisable), every component is
// destroyed (children first, onDestroy), the object is detached from its parent and every
// Ref to it or anything below it reads null. Memory is freed at the end of the frame.
void destroy(SceneObject* object);
// Destroys one component (a transform cannot be destroyed on its own).
void destroy(Component* component);
// Marks the root of the object's hierarchy to survive scene loads.
void dontDestroyOnLoad(SceneObject* object);

}  // namespace engine

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

template <class T>
T* SceneObject::addComponent() {
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    static_assert(!std::is_base_of_v<Transform, T>, "a transform comes with its object (ensureRectTransform)");
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    attach(std::move(owned));
    return raw;
}

template <class T>
T* SceneObject::getComponent() const {
    for (const auto& c : components_) {
        if (!c->alive()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (!c->alive()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (int i = 0, n = childCount(); i < n; ++i) {
        if (auto* t = childAt(i)->getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

}  // namespace engine
