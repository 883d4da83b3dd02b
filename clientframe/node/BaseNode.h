#pragma once
// A node: a component that reaches the rest of its subtree by child name. Looking up
// "BG/Load/progress" or "PermissionPanel" returns the child's node component of this
// family, attached on the spot when the child has none yet; a missing child yields nullptr.
//
// Lookups are cached by their key: a cached child is returned after a liveness, name and
// parent test for each level of its key ("a/b": b is named "b", its parent is named "a", and
// that one's parent is this node), without searching any children. A cached child that was
// destroyed, or that it or an object on its path was moved under another parent or renamed,
// is looked up afresh.
#include <any>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::OstrelClientFrame {

template <class T>
class BaseNode : public engine::Component {
public:
    // The per-node scratch store under an integer key: reads give an empty value when the
    // key is absent; assigning stores or replaces.
    class Item {
    public:
        Item(BaseNode& node, int key) : node_(node), key_(key) {}
        Item& operator=(std::any value) {
            node_.dytmpobj_hash.insert_or_assign(key_, std::move(value));
            return *this;
        }
        operator std::any() const { return get(); }
        std::any get() const {
            const std::any* v = node_.dytmpobj_hash.get(key_);
            return v ? *v : std::any();
        }
        bool has_value() const { return node_.dytmpobj_hash.contains(key_); }
        template <class V>
        V as() const {
            return std::any_cast<V>(get());
        }

    private:
        BaseNode& node_;
        int key_;
    };

    // Hashes keys given as texts or views alike (no key text is made to look one up).
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Cache of resolved children, by lookup key.
    std::unordered_map<std::string, engine::Ref<T>, KeyHash, std::equal_to<>> BaseNode_child;
    // Scratch values other code hangs on a node (a page index on a button, for example).
    engine::OrderedMap<int, std::any> dytmpobj_hash;

    // The child node at a name or "/"-path, or nullptr.
    T* operator[](std::string_view key) {
        auto it = BaseNode_child.find(key);
        if (it != BaseNode_child.end()) {
            T* cached = it->second.get();
            if (cached && stillAt(*cached, key)) return cached;
        }
        engine::Transform* found = transform().find(key);
        if (!found) {
            if (it != BaseNode_child.end()) BaseNode_child.erase(it);
            return nullptr;
        }
        engine::SceneObject& child = found->sceneObject();
        T* node = child.getComponent<T>();
        if (!node) node = child.addComponent<T>();
        if (!node) return nullptr;
        if (it != BaseNode_child.end()) it->second = engine::Ref<T>(node);
        else BaseNode_child.emplace(std::string(key), engine::Ref<T>(node));
        return node;
    }
    T* operator[](const char* key) { return operator[](std::string_view(key)); }
    T* operator[](const std::string& key) { return operator[](std::string_view(key)); }

    // The child node at a name or "/"-path, for a child that must be there: like the
    // indexer, and a missing one is reported, once per node and path, as
    //   Node not found: "PATH" (relative to CLASS on "OBJECT")
    T* require(std::string_view key) {
        T* node = (*this)[key];
        if (!node) reportMissing(key);
        return node;
    }
    // The child's component of class C (attached when missing), for a child that must be there
    // (like addNode, and a missing one reported like require()).
    template <class C>
    C* requireNode(std::string_view tname) {
        C* c = addNode<C>(tname);
        if (!c) reportMissing(tname);
        return c;
    }
    // The child's scene object, for one that must be there (reported like require()).
    engine::SceneObject* requireObject(std::string_view childName) {
        engine::SceneObject* o = gObject(childName);
        if (!o) reportMissing(childName);
        return o;
    }

    Item operator[](int key) { return Item(*this, key); }
    std::any operator[](int key) const {
        const std::any* v = dytmpobj_hash.get(key);
        return v ? *v : std::any();
    }

    // The node of this family on the parent object (attached when missing); nullptr at a root.
    T* parent() const {
        engine::Transform* p = transform().parent();
        if (!p) return nullptr;
        T* node = p->sceneObject().template getComponent<T>();
        return node ? node : p->sceneObject().template addComponent<T>();
    }
    // Re-parents under `value` keeping the local values; nullptr detaches to the scene root
    // keeping the world pose.
    void parent(const engine::Component* value) {
        if (value) transform().setParent(&value->transform(), false);
        else transform().setParent(nullptr, true);
    }
    // Re-parents under `value` keeping the world pose; a missing parent is a usage error.
    void worldparent(const engine::Component* value) {
        if (!value) throw std::invalid_argument("worldparent needs a parent node");
        transform().setParent(&value->transform(), true);
    }

    bool active() const { return sceneObject().activeInHierarchy(); }
    void active(bool value) { sceneObject().setActive(value); }

    int layer() const { return sceneObject().layer(); }
    // Sets the layer of this object and of every descendant, inactive ones included.
    void layer(int value) { setLayerRecursive(sceneObject(), value); }

    // The child's component of class C (attached when missing), or nullptr; nothing cached.
    template <class C>
    C* addNode(std::string_view tname) {
        engine::Transform* found = transform().find(tname);
        if (!found) return nullptr;
        C* c = found->sceneObject().template getComponent<C>();
        return c ? c : found->sceneObject().template addComponent<C>();
    }

    // The child's scene object, or nullptr; nothing attached or cached.
    engine::SceneObject* gObject(std::string_view childName) const {
        engine::Transform* found = transform().find(childName);
        return found ? &found->sceneObject() : nullptr;
    }

private:
    // `cached` still lies at `key` below this node: alive, named as the key's last name, each
    // parent named as the name before, and the first name's object a child of this node.
    bool stillAt(const T& cached, std::string_view key) const {
        const engine::Transform* at = &cached.transform();
        std::size_t end = key.size();
        for (;;) {
            if (!at->sceneObject().alive()) return false;
            const std::size_t slash = key.rfind('/', end == 0 ? 0 : end - 1);
            const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
            if (at->sceneObject().name() != key.substr(begin, end - begin)) return false;
            const engine::Transform* parent = at->parent();
            if (slash == std::string_view::npos) return parent == &transform();
            if (!parent) return false;
            at = parent;
            end = slash;
        }
    }
    void reportMissing(std::string_view key) {
        if (!reportedMissing_.insert(std::string(key)).second) return;
        engine::Log::Error("Node not found: \"{0}\" (relative to {1} on \"{2}\")", key, className(), name());
    }
    std::unordered_set<std::string> reportedMissing_;

    static void setLayerRecursive(engine::SceneObject& o, int value) {
        o.layer(value);
        for (int i = 0, n = o.childCount(); i < n; ++i) setLayerRecursive(*o.childAt(i), value);
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
