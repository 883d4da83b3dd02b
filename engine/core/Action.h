#pragma once
// Multicast action: an ordered list of subscriptions invoked together.
//
// - Subscriptions keep their order; adding the same one twice runs it twice.
// - A lambda subscription is removed by the token add() returned; a member-function
//   subscription (object, &Class::method) by the same pair. Removing takes one occurrence
//   away: the most recently added.
// - Invoking runs a snapshot: subscriptions added or removed during a dispatch take effect
//   from the next dispatch on.
// - A member subscription on an engine object (scene object or component) holds it weakly:
//   once the object is destroyed the subscription is skipped, never called on a dead object.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

template <class... Args>
class Action {
public:
    using Function = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Action() = default;
    Action(const Action&) = default;
    Action& operator=(const Action&) = default;
    Action(Action&&) noexcept = default;
    Action& operator=(Action&&) noexcept = default;

    // A plain function or lambda; the token removes it.
    Token add(Function fn) {
        Entry e;
        e.token = nextToken();
        e.fn = std::make_shared<Function>(std::move(fn));
        entries_.push_back(std::move(e));
        return entries_.back().token;
    }

    // A member function of an object; removed by remove(object, method).
    template <class C, class M>
        requires std::is_member_function_pointer_v<M>
    Token add(C* object, M method) {
        Entry e;
        e.token = nextToken();
        e.owner = object;
        e.method = methodKey(method);
        if constexpr (std::is_base_of_v<Object, C>) {
            e.alive = object ? object->lifeBlock() : nullptr;
        } else if constexpr (std::is_polymorphic_v<C>) {
            // Subscribed through an interface: it may still be an engine object.
            if (auto* engineObject = dynamic_cast<const Object*>(object)) e.alive = engineObject->lifeBlock();
        }
        e.fn = std::make_shared<Function>([object, method](Args... args) { (object->*method)(args...); });
        entries_.push_back(std::move(e));
        return entries_.back().token;
    }

    bool remove(Token token) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->token == token) {
                entries_.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }

    template <class C, class M>
        requires std::is_member_function_pointer_v<M>
    bool remove(C* object, M method) {
        auto key = methodKey(method);
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->owner == static_cast<const void*>(object) && it->method == key) {
                entries_.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }

    void clear() { entries_.clear(); }
    bool hasSubscribers() const { return !entries_.empty(); }
    explicit operator bool() const { return hasSubscribers(); }
    std::size_t size() const { return entries_.size(); }

    // Runs every subscription of the moment, in order. An exception from a subscriber ends
    // the dispatch and reaches the caller, as an exception from a single callback would.
    void invoke(Args... args) const {
        if (entries_.empty()) return;
        auto snapshot = entries_;
        for (const auto& e : snapshot) {
            if (e.alive && !e.alive->object) continue;
            (*e.fn)(args...);
        }
    }
    void operator()(Args... args) const { invoke(std::forward<Args>(args)...); }

private:
    struct Entry {
        Token token = 0;
        std::shared_ptr<Function> fn;
        const void* owner = nullptr;
        std::vector<unsigned char> method;
        std::shared_ptr<LifeBlock> alive;
    };

    template <class M>
    static std::vector<unsigned char> methodKey(M method) {
        std::vector<unsigned char> key(sizeof(M));
        std::memcpy(key.data(), &method, sizeof(M));
        return key;
    }

    static Token nextToken() {
        static Token counter = 0;
        return ++counter;
    }

    std::vector<Entry> entries_;
};

}  // namespace engine
