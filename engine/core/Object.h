#pragma once
// Base of every engine object that can be destroyed while others still point at it
// (scene objects and components). Each object owns a small shared life block; weak
// handles (Ref) hold the block, so they can tell at once when the object is gone.
#include <cstdint>
#include <memory>

namespace engine {

class Object;
class SceneObject;
class Component;
class World;
void destroy(SceneObject* object);
void destroy(Component* component);

struct LifeBlock {
    Object* object;  // null once the object has been destroyed
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // False from the moment the object is destroyed (its memory may live to the end of the frame).
    bool alive() const { return life_->object != nullptr; }
    std::uint64_t instanceId() const { return id_; }
    const std::shared_ptr<LifeBlock>& lifeBlock() const { return life_; }

private:
    friend class SceneObject;
    friend class World;
    friend void destroy(SceneObject* object);
    friend void destroy(Component* component);
    void markDestroyed() { life_->object = nullptr; }

    std::shared_ptr<LifeBlock> life_;
    std::uint64_t id_;
};

}  // namespace engine
