#pragma once
// Ref<T>: a weak handle to a scene object or component. It reads as null once its target
// is destroyed, so "exists", "still alive" and "destroyed" are tests on a Ref. Copying is
// cheap; a Ref never keeps its target alive and never dangles.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/core/Object.h"

namespace engine {

// Raised when code reaches through a null or destroyed handle; the frame loop's guards
// catch and log it like any other error of a hook or task.
class NullReferenceError : public std::runtime_error {
public:
    explicit NullReferenceError(const std::string& what) : std::runtime_error(what) {}
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : block_(target ? target->lifeBlock() : nullptr), ptr_(target) {}
    Ref(T& target) : Ref(&target) {}

    template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
    Ref(const Ref<U>& other) : block_(other.block()), ptr_(other.unchecked()) {}

    // The target, or nullptr when there is none or it has been destroyed.
    T* get() const { return (block_ && block_->object) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    bool alive() const { return get() != nullptr; }

    T* operator->() const {
        T* p = get();
        if (!p) throw NullReferenceError("reference to a missing or destroyed object");
        return p;
    }
    T& operator*() const { return *operator->(); }

    void reset() {
        block_.reset();
        ptr_ = nullptr;
    }

    // A handle of another class to the same target, empty when the target is not of it.
    template <class U>
    Ref<U> as() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

    // Two handles are equal when they name the same target; every handle to a destroyed
    // target, and the empty handle, equal null.
    template <class U>
    bool operator==(const Ref<U>& other) const {
        return static_cast<const void*>(identity()) == static_cast<const void*>(other.identity());
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* other) const { return get() == other; }

    // For internal conversions.
    const std::shared_ptr<LifeBlock>& block() const { return block_; }
    T* unchecked() const { return ptr_; }
    const Object* identity() const { return (block_ && block_->object) ? block_->object : nullptr; }

private:
    std::shared_ptr<LifeBlock> block_;
    T* ptr_ = nullptr;
};

}  // namespace engine
