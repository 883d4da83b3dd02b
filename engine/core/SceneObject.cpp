/*
 * Builds scene objects, keeps their active state in step with their ancestors, and tears them
 * down. Changes to the active flag go through refreshActive(), which first settles the flags of
 * the affected subtree and then runs the component hooks. Destruction reuses that path to switch
 * the subtree off, then destroys components from the leaves up and leaves the memory to World
 * until the end of the frame. Hooks can change the hierarchy while these functions run, so state
 * is tested again after each hook.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"

namespace engine {

namespace {

void collectTransitions(SceneObject* o, bool parentActive, bool isStart, std::vector<Ref<SceneObject>>& on,
                        std::vector<Ref<SceneObject>>& off, bool& changedRoot);

}  // namespace

SceneObject::SceneObject(std::string name, bool withRect) : name_(std::move(name)) {
    std::unique_ptr<Transform> t = withRect ? std::make_unique<RectTransform>() : std::make_unique<Transform>();
    transform_ = t.get();
    t->owner_ = this;
    // The transform must stay in slot 0: ensureRectTransform() replaces it by that index.
    components_.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Children still attached died with this object; they are freed with it.
    for (Transform* child : transform_->children_) {
        // transform_ is still valid here because components_, which owns it, is destroyed only
        // after this destructor body.
        delete &child->sceneObject();
    }
    transform_->children_.clear();
}

// The hierarchy owns the returned object, so callers must not delete it. `scene` matters only when
// the object ends up as a root, including when a dying parent was refused.
SceneObject* SceneObject::create(std::string name, Transform* parent, bool withRect, Scene* scene) {
    auto* o = new SceneObject(std::move(name), withRect);
    if (parent && (!parent->sceneObject().alive() || parent->sceneObject().destroying_)) {
        Log::Error("Cannot create \"{0}\" under an object that is being destroyed; created as a root instead",
                   o->name_);
        parent = nullptr;
    }
    if (parent) {
        o->transform_->attachTo(parent, nullptr);
    } else {
        o->transform_->attachTo(nullptr, scene ? scene : &World::current().activeScene());
    }
    // The flag is set directly, without refreshActive(), because the new object has only its
    // transform and so no hooks to run.
    o->activeInHierarchy_ = o->activeSelf_ && o->parentActive();
    return o;
}

RectTransform* SceneObject::rectTransform() const { return transform_->asRect(); }

// Swaps the transform for a new one that takes over its links, rotation, scale and position. Refs
// to the old transform read null afterwards, so callers must fetch the transform again.
RectTransform& SceneObject::ensureRectTransform() {
    if (auto* r = transform_->asRect()) return *r;
    auto fresh = std::make_unique<RectTransform>();
    RectTransform* r = fresh.get();
    Transform* old = transform_;
    r->owner_ = this;
    r->localRotation_ = old->localRotation_;
    r->localScale_ = old->localScale_;
    r->parent_ = old->parent_;
    r->children_ = std::move(old->children_);
    old->children_.clear();
    for (Transform* child : r->children_) child->parent_ = r;
    if (old->parent_) {
        for (auto& sibling : old->parent_->children_) {
            // Replacing the entry in place keeps the object's position among its siblings.
            if (sibling == old) sibling = r;
        }
    }
    old->parent_ = nullptr;
    glm::vec3 local = old->localPosition_;
    transform_ = r;
    std::unique_ptr<Component> oldOwned = std::move(components_[0]);
    components_[0] = std::move(fresh);
    // This waits until the new transform is linked to its parent, because a layout position is
    // worked out against the parent's rectangle.
    r->setLayoutLocalPosition(local);
    oldOwned->markDestroyed();
    World::current().bury(std::move(oldOwned));
    return *r;
}

int SceneObject::childCount() const { return transform_->childCount(); }

SceneObject* SceneObject::childAt(int index) const {
    Transform* t = transform_->getChild(index);
    return t ? &t->sceneObject() : nullptr;
}

// Only roots carry scene_, so the answer comes from the top of the hierarchy.
Scene* SceneObject::scene() const { return transform_->root()->sceneObject().scene_; }

bool SceneObject::parentActive() const {
    if (destroying_) return false;
    // A parent's flag already accounts for its own ancestors, so one step up is enough.
    if (transform_->parent_) return transform_->parent_->sceneObject().activeInHierarchy_;
    return true;
}

// Under an inactive parent only activeSelf_ changes; the hooks wait until the parent becomes
// active.
void SceneObject::setActive(bool value) {
    if (!alive()) return;
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    refreshActive();
}

namespace {

// Lists the objects whose effective state must flip, parents before children, without changing any
// flag. An unchanged object ends the walk of its branch. For example, when P is switched off with
// an active child A and a self-inactive child B, P and A go to `off` and B is skipped.
void collectTransitions(SceneObject* o, bool parentActive, bool isStart, std::vector<Ref<SceneObject>>& on,
                        std::vector<Ref<SceneObject>>& off, bool& changedRoot) {
    bool now = parentActive && o->activeSelf() && !o->destroying();
    bool was = o->activeInHierarchy();
    if (now == was && !isStart) return;
    if (now != was) {
        (now ? on : off).push_back(Ref<SceneObject>(o));
        if (isStart) changedRoot = true;
    } else {
        return;  // the root did not change, so nothing below it does either
    }
    for (Transform* child : o->transform().children()) {
        collectTransitions(&child->sceneObject(), now, false, on, off, changedRoot);
    }
}

}  // namespace

void SceneObject::refreshActive() {
    std::vector<Ref<SceneObject>> on, off;
    bool changedRoot = false;
    collectTransitions(this, parentActive(), true, on, off, changedRoot);
    if (on.empty() && off.empty()) return;
    // All flags are settled before the first hook runs, so a hook sees the final state of the
    // whole subtree.
    for (auto& r : on) r->activeInHierarchy_ = true;
    for (auto& r : off) r->activeInHierarchy_ = false;

    for (auto& r : off) {
        SceneObject* o = r.get();
        // An earlier hook may have destroyed this object or switched it back on.
        if (!o || o->activeInHierarchy_) continue;
        // Indexing with a fresh size() on each pass stays valid when a hook adds a component and
        // the vector reallocates.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->alive()) continue;
            if (c->enabledCalled_) c->runDisable();
            c->stopAllTasks();
        }
    }
    for (auto& r : on) {
        SceneObject* o = r.get();
        if (!o || !o->activeInHierarchy_) continue;
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->alive() || c->isTransform_) continue;
            // Components added while the object was inactive get their create hook here, on first
            // activation.
            if (!c->created_) c->runCreate();
            // The create hook may have destroyed the component, disabled it or deactivated the
            // object, so everything is tested again.
            if (c->alive() && o->activeInHierarchy_ && c->enabledSelf_ && !c->enabledCalled_) c->runEnable();
        }
    }
}

// Takes ownership and registers the component before any of its hooks run. On an inactive object
// both hooks are left to refreshActive().
Component* SceneObject::attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->owner_ = this;
    if (!alive() || destroying_) {
        Log::Error("Cannot add {0} to \"{1}\": the object is being destroyed", raw->className(), name_);
        raw->markDestroyed();
        // addComponent<T>() still returns its raw pointer after a refusal, so the component is
        // buried instead of being freed here.
        World::current().bury(std::move(component));
        return nullptr;
    }
    components_.push_back(std::move(component));
    World::current().registerBehaviour(raw);
    if (activeInHierarchy_) {
        raw->runCreate();
        if (raw->alive() && activeInHierarchy_ && raw->enabledSelf_ && !raw->enabledCalled_) raw->runEnable();
    }
    return raw;
}

Component* SceneObject::addComponent(std::string_view className) {
    const ClassInfo* info = TypeRegistry::instance().find(className);
    if (!info || !info->addTo) {
        Log::Error("No component class named \"{0}\"", std::string(className));
        return nullptr;
    }
    return info->addTo(*this);
}

Component* SceneObject::getComponent(std::string_view className) const {
    const ClassInfo* info = TypeRegistry::instance().find(className);
    if (!info) return nullptr;
    return getComponent(*info);
}

Component* SceneObject::getComponent(const ClassInfo& info) const {
    if (info.findOn) return info.findOn(*this);
    return nullptr;
}

void destroy(SceneObject* object) {
    if (!object || !object->alive() || object->destroying_) return;
    World& world = World::current();
    // 1. The whole subtree becomes inactive at once: onDisable runs, tasks stop.
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Marking the whole subtree before any hook runs makes attach(), create() and a nested
        // destroy() turn these objects away.
        o->destroying_ = true;
        for (Transform* child : o->transform_->children_) stack.push_back(&child->sceneObject());
    }
    object->refreshActive();
    // 2. Components are destroyed, children first; every Ref reads null.
    SceneObject::destroyTree(object, world);
    // 3. Detached and handed to the end of the frame.
    object->transform_->detach();
    object->scene_ = nullptr;
    // Only the top object is buried; its destructor deletes the descendants still attached to it.
    world.bury(std::unique_ptr<SceneObject>(object));
}

void SceneObject::destroyTree(SceneObject* o, World& world) {
    // The search restarts from the first child after each recursion because destroy hooks may
    // alter children_. It ends because a finished child is no longer alive.
    for (;;) {
        SceneObject* next = nullptr;
        for (Transform* child : o->transform_->children_) {
            if (child->sceneObject().alive()) {
                next = &child->sceneObject();
                break;
            }
        }
        if (!next) break;
        // Covers a child that a hook attached after destroy() had marked the subtree.
        next->destroying_ = true;
        destroyTree(next, world);
    }
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (!c->alive()) continue;
        c->stopAllTasks();
        if (!c->destroyCalled_) c->runDestroy();
        world.unregisterBehaviour(c);
        c->markDestroyed();
    }
    // The object is marked last, so Refs to it still work inside its components' destroy hooks.
    o->markDestroyed();
}

void destroy(Component* component) {
    if (!component || !component->alive()) return;
    if (component->isTransform_) {
        Log::Error("A transform cannot be destroyed on its own; destroy its object instead");
        return;
    }
    SceneObject* o = component->owner_;
    if (component->enabledCalled_) component->runDisable();
    component->stopAllTasks();
    if (!component->destroyCalled_) component->runDestroy();
    // A hook may have destroyed this same component through a nested call, which has then done the
    // rest.
    if (!component->alive()) return;
    World& world = World::current();
    world.unregisterBehaviour(component);
    component->markDestroyed();
    if (o->destroying_) return;  // freed with its object
    auto& list = o->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == component) {
            // Burying keeps the memory valid for a component that destroys itself from its own
            // hook; the erase then drops the emptied slot.
            world.bury(std::move(*it));
            list.erase(it);
            break;
        }
    }
}

void dontDestroyOnLoad(SceneObject* object) {
    if (!object || !object->alive()) return;
    World::current().dontDestroyOnLoad(object);
}

}  // namespace engine
