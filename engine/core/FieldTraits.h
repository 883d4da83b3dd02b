/*
 * Maps C++ member types to field declarations at compile time. Each FieldTraits specialisation
 * offers the same three functions: type() builds the FieldType, to() wraps a member's value in a
 * FieldValue, and from() unwraps one or throws FieldError. The from() functions lean on the
 * non-template converters in detail, which inspect the stored alternative, and add only what
 * depends on the member type, such as limits or a class check. Enums and vectors delegate to the
 * traits of their underlying or element type, so nested types work by recursion.
 */
#pragma once
// How a C++ member type maps to a declared field kind and converts to and from FieldValue.
// Numbers convert between integer and real forms when the value fits; anything else that
// does not match raises FieldError with a clear message.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/FieldValue.h"
#include "engine/core/SceneObject.h"

namespace engine {

class SceneObject;
class Component;

// Declared but not defined, so using a member type without a specialisation fails to compile. The
// Enable parameter lets the partial specialisations below select whole families of types through
// enable_if.
template <class M, class Enable = void>
struct FieldTraits;

namespace detail {

// Both bounds are inclusive; what names the wanted type in the error text.
std::int64_t toInteger(const FieldValue& v, std::int64_t lo, std::int64_t hi, const char* what);
double toReal(const FieldValue& v);
bool toBool(const FieldValue& v);
std::string toText(const FieldValue& v);
// The result has four components whatever n is, with the unused ones zero. n must be 2, 3 or 4, as
// it also bounds the writes into that result.
glm::vec4 toVector(const FieldValue& v, int n);
glm::quat toQuat(const FieldValue& v);
Color toColor(const FieldValue& v);
Ref<SceneObject> toObject(const FieldValue& v);
Ref<Component> toComponent(const FieldValue& v);
std::shared_ptr<Asset> toAsset(const FieldValue& v);
// Returns a reference into v, so v must outlive its use.
const FieldList& toList(const FieldValue& v);

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsSharedAsset : std::false_type {};
// is_base_of needs T to be a complete type, so the asset's header must be included wherever such a
// member is declared. A shared_ptr to a class not derived from Asset yields false and so finds no
// specialisation.
template <class T>
struct IsSharedAsset<std::shared_ptr<T>> : std::bool_constant<std::is_base_of_v<Asset, T>> {
    using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

}  // namespace detail

template <>
struct FieldTraits<std::string> {
    static FieldType type() { return {FieldKind::Text}; }
    static FieldValue to(const std::string& v) { return v; }
    static std::string from(const FieldValue& v) { return detail::toText(v); }
};

template <class I>
struct FieldTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static FieldType type() {
        if constexpr (sizeof(I) <= 2) return {FieldKind::Int16};
        else if constexpr (sizeof(I) <= 4) return {FieldKind::Int32};
        else return {FieldKind::Int64};
    }
    static FieldValue to(I v) { return static_cast<std::int64_t>(v); }
    static I from(const FieldValue& v) {
        using L = std::numeric_limits<I>;
        std::int64_t lo = static_cast<std::int64_t>(L::min());
        // FieldValue holds integers as int64_t, so the upper limit for uint64_t is capped at the
        // int64_t maximum. A uint32_t member keeps its own limit of 4294967295.
        std::int64_t hi = L::max() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                              ? std::numeric_limits<std::int64_t>::max()
                              : static_cast<std::int64_t>(L::max());
        return static_cast<I>(detail::toInteger(v, lo, hi, sizeof(I) <= 2 ? "16-bit integer" : sizeof(I) <= 4 ? "32-bit integer" : "64-bit integer"));
    }
};

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    using U = std::underlying_type_t<E>;
    static FieldType type() { return FieldTraits<U>::type(); }
    static FieldValue to(E v) { return static_cast<std::int64_t>(static_cast<U>(v)); }
    // The range check is that of the underlying type; whether an enumerator has the value is not
    // checked.
    static E from(const FieldValue& v) { return static_cast<E>(FieldTraits<U>::from(v)); }
};

template <class F>
struct FieldTraits<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static FieldType type() { return {sizeof(F) <= 4 ? FieldKind::Float : FieldKind::Double}; }
    static FieldValue to(F v) { return static_cast<double>(v); }
    // A float widened by to() comes back unchanged, but a double from data is rounded to the
    // nearest float when F is float.
    static F from(const FieldValue& v) { return static_cast<F>(detail::toReal(v)); }
};

template <>
struct FieldTraits<bool> {
    static FieldType type() { return {FieldKind::Bool}; }
    static FieldValue to(bool v) { return v; }
    static bool from(const FieldValue& v) { return detail::toBool(v); }
};

template <>
struct FieldTraits<glm::vec2> {
    static FieldType type() { return {FieldKind::Vec2}; }
    static FieldValue to(const glm::vec2& v) { return v; }
    // toVector() pads to four components, and the glm::vec2 constructor drops the padding again.
    static glm::vec2 from(const FieldValue& v) { return glm::vec2(detail::toVector(v, 2)); }
};
template <>
struct FieldTraits<glm::vec3> {
    static FieldType type() { return {FieldKind::Vec3}; }
    static FieldValue to(const glm::vec3& v) { return v; }
    static glm::vec3 from(const FieldValue& v) { return glm::vec3(detail::toVector(v, 3)); }
};
template <>
struct FieldTraits<glm::vec4> {
    static FieldType type() { return {FieldKind::Vec4}; }
    static FieldValue to(const glm::vec4& v) { return v; }
    static glm::vec4 from(const FieldValue& v) { return detail::toVector(v, 4); }
};
template <>
struct FieldTraits<glm::quat> {
    static FieldType type() { return {FieldKind::Quat}; }
    static FieldValue to(const glm::quat& v) { return v; }
    static glm::quat from(const FieldValue& v) { return detail::toQuat(v); }
};
template <>
struct FieldTraits<Color> {
    static FieldType type() { return {FieldKind::Color}; }
    static FieldValue to(const Color& v) { return v; }
    static Color from(const FieldValue& v) { return detail::toColor(v); }
};

template <class R>
struct FieldTraits<R, std::enable_if_t<detail::IsRef<R>::value>> {
    using T = typename detail::IsRef<R>::Target;
    static FieldType type() {
        if constexpr (std::is_same_v<T, SceneObject>) {
            return {FieldKind::ObjectRef};
        } else {
            FieldType t{FieldKind::ComponentRef};
            // Keeps T inside a plain function object, so code that sees only the FieldType can
            // still pick the right component from an object. refClass stays empty here, since this
            // code knows only the C++ type.
            t.pickComponent = [](SceneObject& o) -> Component* { return o.getComponent<T>(); };
            return t;
        }
    }
    // FieldValue has reference alternatives only for SceneObject and Component, so a reference to
    // a derived component is stored as one to its base; from() casts it back.
    static FieldValue to(const R& v) {
        if constexpr (std::is_same_v<T, SceneObject>) return v;
        else return Ref<Component>(v.get());
    }
    static R from(const FieldValue& v) {
        if constexpr (std::is_same_v<T, SceneObject>) {
            return detail::toObject(v);
        } else {
            Ref<Component> c = detail::toComponent(v);
            // An empty reference passes and gives an empty R; only a component of another class is
            // an error. A reference to a scene object never gets this far, because toComponent()
            // refuses it.
            if (c && !dynamic_cast<T*>(c.get())) throw FieldError("component is not of the declared class");
            return R(dynamic_cast<T*>(c.get()));
        }
    }
};

template <class P>
struct FieldTraits<P, std::enable_if_t<detail::IsSharedAsset<P>::value>> {
    using T = typename detail::IsSharedAsset<P>::Target;
    static FieldType type() {
        FieldType t{FieldKind::AssetRef};
        // An asset class without a kKind member still compiles and leaves assetKind empty.
        if constexpr (requires { T::kKind; }) t.assetKind = std::string(T::kKind);
        return t;
    }
    static FieldValue to(const P& v) { return std::static_pointer_cast<Asset>(v); }
    static P from(const FieldValue& v) {
        auto a = detail::toAsset(v);
        if (!a) return nullptr;
        // The stored pointer is a plain Asset, so the class is checked at run time. Null was
        // returned above, which leaves a failed cast as the only way to get null here.
        auto t = std::dynamic_pointer_cast<T>(a);
        if (!t) throw FieldError("asset \"" + a->name() + "\" is of kind \"" + std::string(a->kind()) + "\"");
        return t;
    }
};

template <class V>
struct FieldTraits<V, std::enable_if_t<detail::IsVector<V>::value>> {
    using E = typename detail::IsVector<V>::Element;
    static FieldType type() {
        FieldType t{FieldKind::List};
        // The element type is itself a full FieldType: a vector of vectors of int becomes a List
        // of List of Int32. Copies of the FieldType share this element.
        t.element = std::make_shared<const FieldType>(FieldTraits<E>::type());
        return t;
    }
    static FieldValue to(const V& v) {
        FieldList out;
        out.reserve(v.size());
        for (const auto& e : v) out.push_back(FieldTraits<E>::to(e));
        return out;
    }
    static V from(const FieldValue& v) {
        V out;
        // toList() refuses an empty value, so it is turned into an empty vector first. If an
        // element fails to convert, its FieldError leaves this function and the partly filled
        // vector is discarded.
        if (v.isEmpty()) return out;
        for (const auto& e : detail::toList(v)) out.push_back(FieldTraits<E>::from(e));
        return out;
    }
};

}  // namespace engine
