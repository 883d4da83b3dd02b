/*
 * Owns the loaded scenes plus one persistent scene kept apart from them, and drives the components
 * that receive frames. Scenes list only root objects; everything below is reached through
 * transforms. Removal is split in two: a component's slot becomes null at once, and buried objects
 * and components wait, until freeDestroyed() frees them and closes the gaps. This lets hooks
 * destroy things while runFrameHooks() walks the list, so freeDestroyed() belongs after it, at the
 * end of the frame.
 */
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
World* currentWorld = nullptr;
}

// The persistent scene takes handle 0 and stays out of scenes_; ordinary handles count up from 1,
// so this first "Untitled" scene gets 1.
World::World() {
    persistent_ = std::make_unique<Scene>("Persistent", 0);
    persistent_->persistent_ = true;
    active_ = &createScene("Untitled");
}

World::~World() {
    destroyAll();
    if (currentWorld == this) currentWorld = nullptr;
}

World& World::current() {
    if (!currentWorld) throw std::logic_error("no world is current: create an engine::Engine first");
    return *currentWorld;
}
bool World::hasCurrent() { return currentWorld != nullptr; }
void World::setCurrent(World* world) { currentWorld = world; }

// With duplicate names the scene loaded first wins. The persistent scene is not searched.
Scene* World::findScene(std::string_view name) const {
    for (const auto& s : scenes_) {
        if (s->name() == name) return s.get();
    }
    return nullptr;
}

void World::setActiveScene(Scene& scene) {
    if (scene.persistent_) return;
    active_ = &scene;
}

// The returned reference survives growth of scenes_, because the vector holds pointers to the
// scenes; it ends with removeScene().
Scene& World::createScene(std::string name) {
    scenes_.push_back(std::make_unique<Scene>(std::move(name), nextHandle_++));
    return *scenes_.back();
}

void World::removeScene(Scene& scene) {
    if (scene.persistent_) return;
    // Destroying may create objects (a hook making a helper object); those land in this scene
    // while it is active, so repeat until it is empty.
    for (int pass = 0; pass < 8 && !scene.roots_.empty(); ++pass) {
        // Iterates over a copy, since destroying roots changes the scene's own list.
        auto roots = scene.roots_;
        for (SceneObject* o : roots) destroy(o);
    }
    if (!scene.roots_.empty()) {
        Log::Error("Scene \"{0}\" kept creating objects while it was unloaded; they were moved to the next scene",
                   scene.name());
    }
    // Leftovers and wasActive must be taken before the erase below, which frees the scene and
    // leaves the reference dangling.
    auto leftovers = std::move(scene.roots_);
    scene.roots_.clear();
    bool wasActive = active_ == &scene;
    std::erase_if(scenes_, [&](const std::unique_ptr<Scene>& s) { return s.get() == &scene; });
    if (wasActive || !active_) {
        active_ = scenes_.empty() ? &createScene("Untitled") : scenes_.front().get();
    }
    for (SceneObject* o : leftovers) {
        o->scene_ = active_;
        active_->roots_.push_back(o);
    }
}

// Moves the whole tree: for a child object it is the topmost parent that becomes persistent, with
// everything under it. A repeated call changes nothing.
void World::dontDestroyOnLoad(SceneObject* object) {
    SceneObject* root = &object->transform().root()->sceneObject();
    if (root->scene_ == persistent_.get()) return;
    root->transform().detach();
    root->scene_ = persistent_.get();
    persistent_->roots_.push_back(root);
}

namespace {
// Checks an object before its children, and those before its next sibling. An inactive object is
// skipped with its whole subtree.
SceneObject* findActiveIn(const std::vector<SceneObject*>& list, std::string_view name) {
    for (SceneObject* o : list) {
        if (!o->activeInHierarchy()) continue;
        if (o->name() == name) return o;
        std::vector<SceneObject*> kids;
        kids.reserve(o->transform().children().size());
        for (Transform* t : o->transform().children()) kids.push_back(&t->sceneObject());
        if (auto* found = findActiveIn(kids, name)) return found;
    }
    return nullptr;
}
}  // namespace

SceneObject* World::findActiveObject(std::string_view name) const {
    for (const auto& s : scenes_) {
        if (auto* o = findActiveIn(s->roots_, name)) return o;
    }
    return findActiveIn(persistent_->roots_, name);
}

// behaviourSlot_ is the component's index in behaviours_, or negative while unregistered, which
// makes a second call harmless. Transforms are not registered.
void World::registerBehaviour(Component* c) {
    if (c->isTransform_ || c->behaviourSlot_ >= 0) return;
    c->behaviourSlot_ = static_cast<std::ptrdiff_t>(behaviours_.size());
    behaviours_.push_back(c);
}

// Leaves a null instead of erasing, so the other components' slots and a running frame loop keep
// their positions.
void World::unregisterBehaviour(Component* c) {
    if (c->behaviourSlot_ < 0) return;
    behaviours_[static_cast<std::size_t>(c->behaviourSlot_)] = nullptr;
    c->behaviourSlot_ = -1;
    ++behaviourHoles_;
}

void World::queueStart(Component* c) { pendingStart_.emplace_back(c); }

void World::runFrameHooks() {
    if (!pendingStart_.empty()) {
        // Taken out first, because a first-frame hook may queue more components; those wait for
        // the next call.
        auto starting = std::move(pendingStart_);
        pendingStart_.clear();
        for (auto& r : starting) {
            Component* c = r.get();
            if (!c || c->started_) continue;
            c->startQueued_ = false;
            if (!c->enabledCalled_) continue;  // queued again when next enabled
            c->runFirstFrame();
        }
    }
    // The count is fixed before the loop: if 5 are registered and a hook adds a sixth, that one
    // waits for the next call. Indexing also stays valid when the vector reallocates.
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = behaviours_[i];
        if (!c || !c->enabledCalled_ || !c->started_) continue;
        c->runFrame();
    }
}

void World::bury(std::unique_ptr<SceneObject> object) { deadObjects_.push_back(std::move(object)); }
void World::bury(std::unique_ptr<Component> component) { deadComponents_.push_back(std::move(component)); }

void World::freeDestroyed() {
    // Freeing runs no hooks; objects and components were destroyed when destroy() ran.
    while (!deadObjects_.empty() || !deadComponents_.empty()) {
        // Moved to locals so that anything buried during the freeing lands in the emptied lists
        // and is handled by another round.
        auto objects = std::move(deadObjects_);
        auto components = std::move(deadComponents_);
        deadObjects_.clear();
        deadComponents_.clear();
        objects.clear();
        components.clear();
    }
    // Compacts in place and keeps the order: [A, null, B, null] becomes [A, B], and B's slot
    // changes from 2 to 1. Slots must be rewritten here, or unregisterBehaviour() would clear the
    // wrong entry.
    if (behaviourHoles_ > 0) {
        std::size_t w = 0;
        for (std::size_t r = 0; r < behaviours_.size(); ++r) {
            Component* c = behaviours_[r];
            if (!c) continue;
            c->behaviourSlot_ = static_cast<std::ptrdiff_t>(w);
            behaviours_[w++] = c;
        }
        behaviours_.resize(w);
        behaviourHoles_ = 0;
    }
}

std::size_t World::liveObjectCount() const {
    std::size_t n = 0;
    std::vector<const SceneObject*> stack;
    auto push = [&](const std::vector<SceneObject*>& roots) {
        for (auto* o : roots) stack.push_back(o);
    };
    for (const auto& s : scenes_) push(s->roots_);
    push(persistent_->roots_);
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        if (o->alive()) ++n;
        for (Transform* t : o->transform().children()) stack.push_back(&t->sceneObject());
    }
    return n;
}

// Makes this world current while hooks run, then restores the previous one, or none if it was this
// world.
void World::destroyAll() {
    shuttingDown_ = true;
    World* previous = currentWorld;
    currentWorld = this;
    // One set of roots takes two passes: the first destroys and frees it, the second finds nothing
    // and stops. The limit ends the loop even if hooks keep creating objects.
    for (int pass = 0; pass < 8; ++pass) {
        bool any = false;
        std::vector<SceneObject*> roots;
        for (const auto& s : scenes_) roots.insert(roots.end(), s->roots_.begin(), s->roots_.end());
        roots.insert(roots.end(), persistent_->roots_.begin(), persistent_->roots_.end());
        for (SceneObject* o : roots) {
            any = true;
            destroy(o);
        }
        freeDestroyed();
        if (!any) break;
    }
    pendingStart_.clear();
    currentWorld = previous == this ? nullptr : previous;
}

}  // namespace engine
