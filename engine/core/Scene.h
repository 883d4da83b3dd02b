#pragma once
// A loaded scene: a name and its root objects in order.
#include <string>
#include <vector>

namespace engine {

class SceneObject;

class Scene {
public:
    Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int handle() const { return handle_; }
    const std::vector<SceneObject*>& rootObjects() const { return roots_; }
    int rootCount() const { return static_cast<int>(roots_.size()); }
    // True for the scene that holds the objects that survive scene loads.
    bool persistent() const { return persistent_; }

private:
    friend class World;
    friend class Transform;
    friend class SceneObject;

    std::string name_;
    int handle_;
    bool persistent_ = false;
    std::vector<SceneObject*> roots_;
};

}  // namespace engine
