#pragma once
// Values and declared kinds of fields that data (scene files, object templates, table
// records) fills by name. A field table entry declares one FieldType; values travel as
// FieldValue and are converted to the member's C++ type by the field's setter.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Color.h"
#include "engine/core/Ref.h"

namespace engine {

class SceneObject;
class Component;

enum class FieldKind {
    Text,
    Int16,
    Int32,
    Int64,
    Float,
    Double,
    Bool,
    Vec2,
    Vec3,
    Vec4,
    Quat,
    Color,
    ObjectRef,     // a scene object
    ComponentRef,  // a component of a given class on a scene object
    AssetRef,      // a named asset of a given kind
    List,          // a list of values of one element type
};

std::string_view toString(FieldKind kind);

struct FieldType {
    FieldType(FieldKind k = FieldKind::Text) : kind(k) {}

    FieldKind kind;
    // ComponentRef: the referenced class (registered name, filled once known) and how to
    // pick that component from a scene object.
    std::string refClass;
    std::function<Component*(SceneObject&)> pickComponent;
    // AssetRef: the asset kind ("sprite", "template", ...).
    std::string assetKind;
    // List: the element type.
    std::shared_ptr<const FieldType> element;
};

class FieldError : public std::runtime_error {
public:
    explicit FieldError(const std::string& what) : std::runtime_error(what) {}
};

struct FieldValue;
using FieldList = std::vector<FieldValue>;

using FieldVariant = std::variant<std::monostate, bool, std::int64_t, double, std::string, glm::vec2, glm::vec3,
                                  glm::vec4, glm::quat, Color, Ref<SceneObject>, Ref<Component>,
                                  std::shared_ptr<Asset>, FieldList>;

struct FieldValue : FieldVariant {
    using FieldVariant::FieldVariant;
    using FieldVariant::operator=;
    FieldValue() = default;
    FieldValue(int v) : FieldVariant(static_cast<std::int64_t>(v)) {}
    FieldValue(float v) : FieldVariant(static_cast<double>(v)) {}
    FieldValue(const char* v) : FieldVariant(std::string(v)) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(*this); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(*this);
    }
    template <class T>
    const T& as() const {
        return std::get<T>(*this);
    }
    // A short description for error messages ("text", "integer 12", ...).
    std::string describe() const;
};

}  // namespace engine
