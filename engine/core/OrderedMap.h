#pragma once
// A map that keeps insertion order: enumerating it gives the keys in the order they were
// first entered. Used for every dictionary the system enumerates, so that behaviour never
// depends on hashing. Lookups are hashed; erasing keeps the order of the rest.
#include <cstddef>
#include <functional>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace engine {

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
public:
    using value_type = std::pair<const K, V>;
    using List = std::list<value_type>;
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<std::pair<K, V>> init) {
        for (auto& kv : init) insert_or_assign(kv.first, kv.second);
    }
    OrderedMap(const OrderedMap& other) { copyFrom(other); }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool contains(const K& key) const { return index_.count(key) != 0; }
    std::size_t count(const K& key) const { return index_.count(key); }

    iterator find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? items_.end() : it->second;
    }
    const_iterator find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? items_.end() : const_iterator(it->second);
    }

    // Value of a present key; throws std::out_of_range for an absent one.
    V& at(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) throw std::out_of_range("key not present in map");
        return it->second->second;
    }
    const V& at(const K& key) const {
        auto it = index_.find(key);
        if (it == index_.end()) throw std::out_of_range("key not present in map");
        return it->second->second;
    }

    // Value pointer or nullptr.
    V* get(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }
    const V* get(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }

    V& operator[](const K& key) {
        auto it = index_.find(key);
        if (it != index_.end()) return it->second->second;
        items_.emplace_back(key, V{});
        index_.emplace(key, std::prev(items_.end()));
        return items_.back().second;
    }

    // Adds a new key; returns false and changes nothing when the key is present.
    bool insert(const K& key, V value) {
        if (index_.count(key)) return false;
        items_.emplace_back(key, std::move(value));
        index_.emplace(key, std::prev(items_.end()));
        return true;
    }

    // Adds or replaces; a replaced key keeps its place in the order.
    void insert_or_assign(const K& key, V value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            it->second->second = std::move(value);
            return;
        }
        items_.emplace_back(key, std::move(value));
        index_.emplace(key, std::prev(items_.end()));
    }

    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        items_.erase(it->second);
        index_.erase(it);
        return true;
    }

    void clear() {
        index_.clear();
        items_.clear();
    }

    // Room for `count` keys in the index without rehashing.
    void reserve(std::size_t count) { index_.reserve(count); }

private:
    void copyFrom(const OrderedMap& other) {
        for (const auto& kv : other.items_) insert(kv.first, kv.second);
    }

    List items_;
    std::unordered_map<K, iterator, Hash> index_;
};

}  // namespace engine
