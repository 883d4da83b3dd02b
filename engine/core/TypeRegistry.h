#pragma once
// The registry of classes known by name: component classes that scene files, templates and
// content tables name, and plain record classes that tables fill by column name. Each class
// declares a field table (name, declared kind, getter, setter). A name that is not
// registered selects nothing: content never selects code outside the registry.
//
//   TypeRegistry::instance().component<Spinner>("Spinner")
//       .field("speed", &Spinner::speed)
//       .property("label", &Spinner::label, &Spinner::setLabel)
//       .operation("Spin", &Spinner::Spin);
//
// Operations are what content may call on a component by name (an animation clip's timed
// events): member functions taking nothing or one text.
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FieldTraits.h"
#include "engine/core/FieldValue.h"
#include "engine/core/SceneObject.h"

namespace engine {

struct FieldInfo {
    std::string name;
    FieldType type;
    // Both take a pointer to an object of the declaring class.
    std::function<FieldValue(const void*)> get;
    std::function<void(void*, const FieldValue&)> set;  // empty for read-only properties
};

struct OperationInfo {
    std::string name;
    bool takesText = false;
    // Calls the operation on a component of the declaring class (or a subclass); the text
    // is passed on when the operation takes one.
    std::function<void(Component&, const std::string&)> invoke;
};

struct ClassInfo {
    std::string name;
    std::type_index type = typeid(void);
    const ClassInfo* base = nullptr;
    std::vector<FieldInfo> fields;  // declared by this class (bases hold their own)
    std::vector<OperationInfo> operations;  // the same

    // Components: attach a new one, find one on an object (this class or a subclass), and
    // cast a component to this class (as void*, for the field accessors).
    std::function<Component*(SceneObject&)> addTo;
    std::function<Component*(const SceneObject&)> findOn;
    std::function<void*(Component*)> fromComponent;
    // Plain classes: make a new default instance.
    std::function<std::shared_ptr<void>()> create;

    bool isComponent() const { return static_cast<bool>(fromComponent); }
    // This class or one of its bases declares `field`.
    const FieldInfo* findField(std::string_view field) const;
    // This class's operation `name`, else its nearest base's.
    const OperationInfo* findOperation(std::string_view name) const;
    // The class that declares `field` (this or a base).
    const ClassInfo* declaringClass(std::string_view field) const;
    bool isA(const ClassInfo& other) const;
    // Every field, bases first.
    std::vector<const FieldInfo*> allFields() const;
};

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(&info) {}

    template <class M>
    ClassBuilder& field(std::string name, M T::*member) {
        if (has(name)) return *this;
        FieldInfo f;
        f.name = std::move(name);
        f.type = FieldTraits<M>::type();
        f.get = [member](const void* obj) { return FieldTraits<M>::to(static_cast<const T*>(obj)->*member); };
        f.set = [member](void* obj, const FieldValue& v) { static_cast<T*>(obj)->*member = FieldTraits<M>::from(v); };
        info_->fields.push_back(std::move(f));
        return *this;
    }

    // A property through a getter and (optionally) a setter member function.
    template <class G, class S = std::nullptr_t>
    ClassBuilder& property(std::string name, G getter, S setter = nullptr) {
        if (has(name)) return *this;
        using R = std::remove_cvref_t<std::invoke_result_t<G, const T*>>;
        FieldInfo f;
        f.name = std::move(name);
        f.type = FieldTraits<R>::type();
        f.get = [getter](const void* obj) { return FieldTraits<R>::to(std::invoke(getter, static_cast<const T*>(obj))); };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            f.set = [setter](void* obj, const FieldValue& v) { std::invoke(setter, static_cast<T*>(obj), FieldTraits<R>::from(v)); };
        }
        info_->fields.push_back(std::move(f));
        return *this;
    }

    // An operation content may call by name.
    ClassBuilder& operation(std::string name, void (T::*method)()) {
        return addOperation(std::move(name), false, [method](T& self, const std::string&) { (self.*method)(); });
    }
    ClassBuilder& operation(std::string name, void (T::*method)(const std::string&)) {
        return addOperation(std::move(name), true, [method](T& self, const std::string& text) { (self.*method)(text); });
    }

    ClassInfo& info() const { return *info_; }

private:
    template <class F>
    ClassBuilder& addOperation(std::string name, bool takesText, F call) {
        for (const auto& o : info_->operations) {
            if (o.name == name) return *this;
        }
        OperationInfo op;
        op.name = std::move(name);
        op.takesText = takesText;
        op.invoke = [call](Component& c, const std::string& text) {
            if (auto* self = dynamic_cast<T*>(&c)) call(*self, text);
        };
        info_->operations.push_back(std::move(op));
        return *this;
    }
    bool has(const std::string& name) const {
        for (const auto& f : info_->fields) {
            if (f.name == name) return true;
        }
        return false;
    }
    ClassInfo* info_;
};

class TypeRegistry {
public:
    static TypeRegistry& instance();

    // Registers component class T (deriving from Base, registered before it) under `name`.
    // Registering the same class again returns its entry; another class under a taken
    // name is refused with an error line (the builder then writes to a detached entry).
    template <class T, class Base = Component>
    ClassBuilder<T> component(const std::string& name) {
        static_assert(std::is_base_of_v<Component, T>);
        ClassInfo* info = enter(name, typeid(T), typeid(Base));
        if (!info->fromComponent) {
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
                if constexpr (!std::is_base_of_v<Transform, T>) {
                    info->addTo = [](SceneObject& o) -> Component* { return o.addComponent<T>(); };
                }
            }
            info->findOn = [](const SceneObject& o) -> Component* { return o.getComponent<T>(); };
            info->fromComponent = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
        }
        return ClassBuilder<T>(*info);
    }

    // Registers a plain class filled by name (table records).
    template <class T, class Base = void>
    ClassBuilder<T> record(const std::string& name) {
        ClassInfo* info = enter(name, typeid(T), typeid(Base));
        if constexpr (std::is_default_constructible_v<T>) {
            if (!info->create) info->create = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
        }
        return ClassBuilder<T>(*info);
    }

    const ClassInfo* find(std::string_view name) const;
    const ClassInfo* find(std::type_index type) const;
    template <class T>
    const ClassInfo* of() const {
        return find(std::type_index(typeid(T)));
    }
    // The registered class of a component's dynamic type, or of its nearest registered base.
    const ClassInfo* classOf(const Component& component) const;

    // Field access on a component by name. Return false (and log) when the field is
    // missing, read-only, or the value does not convert.
    bool setField(Component& component, std::string_view field, const FieldValue& value) const;
    std::optional<FieldValue> getField(const Component& component, std::string_view field) const;

private:
    TypeRegistry();
    ClassInfo* enter(const std::string& name, std::type_index type, std::type_index base);

    std::unordered_map<std::string, std::unique_ptr<ClassInfo>> byName_;
    std::unordered_map<std::type_index, ClassInfo*> byType_;
    std::vector<std::unique_ptr<ClassInfo>> refused_;
};

}  // namespace engine
