#pragma once
// The world: every loaded scene with its objects, the list of components that receive
// frames, and the objects destroyed this frame waiting to be freed. One world is current
// at a time (the engine's); SceneObject::create and scene loads use it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"

namespace engine {

class SceneObject;
class Component;

class World {
public:
    World();
    ~World();  // destroys every object of every scene
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& current();
    static bool hasCurrent();
    static void setCurrent(World* world);

    // Loaded scenes in load order (the survivors' scene is not among them).
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
    Scene* findScene(std::string_view name) const;
    Scene& activeScene() const { return *active_; }
    void setActiveScene(Scene& scene);
    Scene& createScene(std::string name);
    // Destroys every root object of the scene and forgets the scene. The active scene moves
    // to the first remaining one (a fresh empty scene when none remains).
    void removeScene(Scene& scene);
    Scene& persistentScene() { return *persistent_; }
    void dontDestroyOnLoad(SceneObject* object);

    // The first object named `name` that is active in the hierarchy, searching every scene
    // (survivors last) depth first in sibling order.
    SceneObject* findActiveObject(std::string_view name) const;

    // Frame phases, called by the frame loop.
    void runFrameHooks();  // onFirstFrame of components that start, then onFrame of all
    void freeDestroyed();  // end of frame

    std::size_t liveObjectCount() const;
    std::size_t pendingFreeCount() const { return deadObjects_.size() + deadComponents_.size(); }

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    friend void destroy(SceneObject* object);
    friend void destroy(Component* component);

    void registerBehaviour(Component* c);
    void unregisterBehaviour(Component* c);
    void queueStart(Component* c);
    void bury(std::unique_ptr<SceneObject> object);
    void bury(std::unique_ptr<Component> component);
    void destroyAll();

    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> persistent_;
    Scene* active_ = nullptr;
    int nextHandle_ = 1;

    std::vector<Component*> behaviours_;
    std::size_t behaviourHoles_ = 0;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<std::unique_ptr<SceneObject>> deadObjects_;
    std::vector<std::unique_ptr<Component>> deadComponents_;
    bool shuttingDown_ = false;
};

}  // namespace engine
