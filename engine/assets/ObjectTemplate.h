#pragma once
// An object template: a JSON description of a tree of scene objects, instantiated into
// fresh trees. The document:
//
//   { "name": "Card", "active": true, "layer": 5, "tag": "Untagged",
//     "transform": { "position": [0,0,0], "rotation": [0,90,0], "scale": [1,1,1] },
//     "rect": { "anchorMin": [0,0], "anchorMax": [1,1], "pivot": [0.5,0.5],
//               "anchoredPosition": [0,0], "sizeDelta": [0,0] },      (instead of "transform")
//     "components": [ { "type": "Spinner", "enabled": true,
//                       "fields": { "speed": 2, "target": { "ref": "Body/Arm" },
//                                   "icon": "star" } } ],
//     "children": [ { "name": "Body", ... },
//                   { "template": "UIPrefab/Button", "name": "Ok",
//                     "overrides": [ { "path": "Label", "component": "Text",
//                                      "fields": { "text": "OK" } },
//                                    { "path": "Icon", "component": "BoxCollider", "add": true,
//                                      "fields": { "size": [1, 1, 0] } } ] } ] }
//
// An override changes the first component of its class on the object at its path; with
// "add": true it adds a new one there instead (how a template gives the parts of a model it
// includes colliders, say).
//
// Rotations are Euler degrees [x,y,z] or a quaternion [x,y,z,w]. Field values follow the
// field's declared kind: object and component references are { "ref": "path" } relative to
// the template's root ("" is the root itself); asset references are asset names resolved
// through the asset database (resource packs first, then built-in resources); vectors and
// colours are arrays (colours also "#RRGGBB" or "#RRGGBBAA"); lists are arrays.
//
// Instantiating builds the whole tree inactive, sets every field, then activates the root
// (when the template's root is active), so that components see their fields in onCreate.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Color.h"
#include "engine/core/FieldValue.h"
#include "engine/core/Result.h"

namespace engine {

class SceneObject;
class Transform;
class Scene;
class Component;

class ObjectTemplate : public Asset {
public:
    static constexpr std::string_view kKind = "template";
    std::string_view kind() const override { return kKind; }

    struct ComponentSpec {
        std::string type;
        bool enabled = true;
        nlohmann::ordered_json fields;  // object; applied in the order written
        // Templates made by code (models) set fields here instead: run with the component and
        // the instance's root once the whole tree is built, before it is activated.
        std::function<void(Component&, SceneObject& root)> setUp;
    };
    struct Override {
        std::string path;
        std::string component;
        bool add = false;  // adds a new component of the class instead of changing the one there
        nlohmann::ordered_json fields;
    };
    struct Node {
        std::string name;
        std::optional<bool> active;
        std::optional<int> layer;
        std::optional<std::string> tag;
        bool rect = false;
        std::optional<glm::vec3> position, scale;
        std::optional<glm::quat> rotation;
        std::optional<glm::vec2> anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        std::vector<ComponentSpec> components;
        std::vector<Node> children;
        std::string templateRef;  // this node is an instance of another template
        std::vector<Override> overrides;
    };

    // Nested templates may reach at most this deep, and one instantiation may make at most
    // this many objects (far above any real model: a pack whose templates include each other
    // over and over must not build millions).
    static constexpr int kMaxNesting = 16;
    static constexpr int kMaxObjects = 20000;

    // Parses a document, or says where and why it is malformed.
    static Result<std::shared_ptr<ObjectTemplate>> parse(std::string_view text, std::string name);
    static Result<std::shared_ptr<ObjectTemplate>> fromJson(const nlohmann::ordered_json& doc, std::string name);

    // A fresh tree: placed under `parent` keeping its local values, else as a root of
    // `scene` (the active scene when none is given). nullptr (logged) when a nested template
    // is missing at the root, when a template includes itself, or when the tree would
    // exceed kMaxObjects or kMaxNesting; nothing is left behind then.
    SceneObject* instantiate(Transform* parent = nullptr, Scene* scene = nullptr) const;

    const Node& root() const { return root_; }

    // Converts a JSON value to a field value of the declared type; object references are
    // resolved below `refRoot`. Throws FieldError.
    static FieldValue fieldFromJson(const FieldType& type, const nlohmann::ordered_json& value, SceneObject* refRoot);

protected:
    void root(Node node) { root_ = std::move(node); }

private:
    Node root_;
};

}  // namespace engine
