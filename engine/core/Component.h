#pragma once
// A component: behaviour attached to one scene object, with lifecycle hooks.
//
// Hooks, in the order they run:
//   onCreate()     when created (deferred until the object is first active in the hierarchy)
//   onEnable()     each time it becomes enabled and active in the hierarchy
//   onFirstFrame() once, before its first onFrame
//   onFrame()      each frame while enabled and active
//   onDisable()    each time it stops being enabled and active
//   onDestroy()    when destroyed (only if onCreate ran)
// An exception thrown by a hook is logged with the component's class and object; it never
// reaches the frame loop.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FrameTask.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class SceneObject;
class Transform;
struct ClassInfo;

class Component : public Object {
public:
    Component();
    ~Component() override;

    SceneObject& sceneObject() const { return *owner_; }
    Transform& transform() const;
    // The scene object's name.
    const std::string& name() const;

    bool enabled() const { return enabledSelf_; }
    void enabled(bool value);
    // Enabled, created and on an object active in the hierarchy: it receives frames.
    bool isActiveAndEnabled() const { return enabledCalled_; }

    template <class T>
    T* getComponent() const;
    template <class T>
    T* addComponent() const;

    // The registered class of this component (nullptr for a class that is not registered).
    const ClassInfo* classInfo() const;
    // Registered class name, or "Component" for an unregistered class.
    std::string className() const;

    // Frame tasks owned by this component. A task runs at once up to its first wait. Tasks
    // stop when the scene object is deactivated or destroyed; a stopped task never resumes.
    // Starting a task on an object that is not active in the hierarchy logs an error and
    // starts nothing (the handle reads as not running).
    TaskHandle startTask(FrameTask<> task);
    TaskHandle startTask(std::string taskName, FrameTask<> task);
    void stopTask(const std::string& taskName);  // every running task of that name
    void stopTask(const TaskHandle& handle);
    void stopAllTasks();
    std::size_t runningTaskCount() const;

protected:
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onFirstFrame() {}
    virtual void onFrame() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

private:
    friend class SceneObject;
    friend class World;
    friend class Transform;
    friend void destroy(Component* component);
    friend void destroy(SceneObject* object);

    void runCreate();
    void runEnable();
    void runDisable();
    void runFirstFrame();
    void runFrame();
    void runDestroy();
    void pruneTasks();
    template <class F>
    void guarded(const char* hook, F&& f);

    SceneObject* owner_ = nullptr;
    bool enabledSelf_ = true;
    bool created_ = false;
    bool enabledCalled_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyCalled_ = false;
    bool isTransform_ = false;
    std::ptrdiff_t behaviourSlot_ = -1;
    std::vector<std::shared_ptr<TaskRecord>> tasks_;
};

}  // namespace engine

#include "engine/core/SceneObject.h"

namespace engine {
template <class T>
T* Component::getComponent() const {
    return owner_->getComponent<T>();
}
template <class T>
T* Component::addComponent() const {
    return owner_->addComponent<T>();
}
}  // namespace engine
