/*
 * Resolves classes, fields and operations by name or C++ type, and reads or writes component
 * fields through their registered accessors. enter() creates the entries; byName_ owns them, while
 * byType_ and the base links hold plain pointers, which stay valid as the maps grow because each
 * entry is allocated separately. Lookups walk from a class towards its bases, so a name declared
 * again in a subclass hides the base's.
 */
#include "engine/core/TypeRegistry.h"

#include "engine/core/Log.h"

namespace engine {

const FieldInfo* ClassInfo::findField(std::string_view field) const {
    for (const ClassInfo* c = this; c; c = c->base) {
        for (const auto& f : c->fields) {
            if (f.name == field) return &f;
        }
    }
    return nullptr;
}

const OperationInfo* ClassInfo::findOperation(std::string_view name) const {
    for (const ClassInfo* c = this; c; c = c->base) {
        for (const auto& o : c->operations) {
            if (o.name == name) return &o;
        }
    }
    return nullptr;
}

const ClassInfo* ClassInfo::declaringClass(std::string_view field) const {
    for (const ClassInfo* c = this; c; c = c->base) {
        for (const auto& f : c->fields) {
            if (f.name == field) return c;
        }
    }
    return nullptr;
}

bool ClassInfo::isA(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base) {
        if (c == &other) return true;
    }
    return false;
}

// A field name declared again in a subclass appears twice. The pointers lead into the fields
// vectors, so adding a field to one of these classes can invalidate them.
std::vector<const FieldInfo*> ClassInfo::allFields() const {
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = this; c; c = c->base) chain.push_back(c);
    std::vector<const FieldInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& f : (*it)->fields) out.push_back(&f);
    }
    return out;
}

TypeRegistry& TypeRegistry::instance() {
    static TypeRegistry registry;
    return registry;
}

TypeRegistry::TypeRegistry() = default;

ClassInfo* TypeRegistry::enter(const std::string& name, std::type_index type, std::type_index base) {
    auto it = byName_.find(name);
    if (it != byName_.end()) {
        if (it->second->type == type) return it->second.get();
        Log::Error("Class name \"{0}\" is already registered for another class", name);
        // Gives the caller's builder an entry to write to without touching the one that holds the
        // name; neither map knows it, so no lookup finds it.
        refused_.push_back(std::make_unique<ClassInfo>());
        return refused_.back().get();
    }
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->type = type;
    if (base != std::type_index(typeid(void))) {
        auto b = byType_.find(base);
        // A base not registered by now leaves the link null, and registering it later does not
        // fill it in.
        info->base = b == byType_.end() ? nullptr : b->second;
    }
    ClassInfo* raw = info.get();
    byName_.emplace(name, std::move(info));
    // Does nothing if the type already has an entry under another name, so lookups by type keep
    // returning the first.
    byType_.emplace(type, raw);
    return raw;
}

const ClassInfo* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second.get();
}

const ClassInfo* TypeRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const ClassInfo* TypeRegistry::classOf(const Component& component) const {
    if (auto* exact = find(std::type_index(typeid(component)))) return exact;
    // An unregistered subclass: its nearest registered base (the one with the longest chain).
    const ClassInfo* best = nullptr;
    int bestDepth = -1;
    auto* c = const_cast<Component*>(&component);
    for (const auto& [name, info] : byName_) {
        // Record classes have no fromComponent and are skipped, as are classes the component does
        // not derive from.
        if (!info->fromComponent || !info->fromComponent(c)) continue;
        int depth = 0;
        // Depth counts registered bases: with A the base of B, A scores 0 and B scores 1, so B
        // wins.
        for (const ClassInfo* b = info->base; b; b = b->base) ++depth;
        if (depth > bestDepth) {
            best = info.get();
            bestDepth = depth;
        }
    }
    return best;
}

bool TypeRegistry::setField(Component& component, std::string_view field, const FieldValue& value) const {
    const ClassInfo* info = classOf(component);
    const ClassInfo* owner = info ? info->declaringClass(field) : nullptr;
    if (!owner) {
        Log::Error("{0} has no field \"{1}\"", info ? info->name : std::string("Component"), std::string(field));
        return false;
    }
    const FieldInfo* f = owner->findField(field);
    if (!f->set) {
        Log::Error("{0}.{1} is read-only", owner->name, std::string(field));
        return false;
    }
    // The accessors cast the void* back to the declaring class, so the pointer must come from that
    // class's own cast, not from the component's most derived class.
    void* target = owner->fromComponent ? owner->fromComponent(&component) : nullptr;
    if (!target) return false;
    try {
        f->set(target, value);
        return true;
    } catch (const std::exception& e) {
        Log::Error("{0}.{1}: {2}", owner->name, std::string(field), e.what());
        return false;
    }
}

// Unlike setField(), logs nothing when the field is missing, and an exception from the getter
// reaches the caller.
std::optional<FieldValue> TypeRegistry::getField(const Component& component, std::string_view field) const {
    const ClassInfo* info = classOf(component);
    const ClassInfo* owner = info ? info->declaringClass(field) : nullptr;
    if (!owner || !owner->fromComponent) return std::nullopt;
    const FieldInfo* f = owner->findField(field);
    void* target = owner->fromComponent(const_cast<Component*>(&component));
    if (!target) return std::nullopt;
    return f->get(target);
}

}  // namespace engine
