/*
 * Turns a JSON description of an object tree into checked nodes, and makes live scene objects from
 * those nodes. A document with any structural mistake is refused whole, since the first ParseError
 * ends the parse, while instantiation logs most problems and carries on with the rest.
 * Instantiation works in two passes over one shared Build: buildNode and buildInstance call each
 * other to create objects and components and only queue the field values, then instantiate()
 * applies the queue in order. Queueing lets a reference name an object that is built later in the
 * tree. The outermost object gets its final active state as the last step.
 */
#include "engine/assets/ObjectTemplate.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/AssetJson.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

using json = nlohmann::ordered_json;

namespace {

// Carries the place in the document and the problem up through the recursive parse; fromJson()
// catches it and makes an error Result of it.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads exactly n numbers, with n at most 4 because the result is a vec4. Components past n stay
// zero and callers narrow the result: [1,2,3] with n = 3 gives (1,2,3,0), and glm::vec3 drops the
// last.
glm::vec4 readNumbers(const json& v, std::size_t n, const std::string& where) {
    if (!v.is_array() || v.size() != n) throw ParseError(fmt::format("{}: expected an array of {} numbers", where, n));
    glm::vec4 out(0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) throw ParseError(fmt::format("{}: expected an array of {} numbers", where, n));
        out[static_cast<int>(i)] = v[i].get<float>();
    }
    return out;
}

// The array's length picks the form: three numbers are Euler degrees, four are a quaternion.
glm::quat readRotation(const json& v, const std::string& where) {
    if (v.is_array() && v.size() == 3) return eulerToQuat(glm::vec3(readNumbers(v, 3, where)));
    if (v.is_array() && v.size() == 4) {
        glm::vec4 q = readNumbers(v, 4, where);
        // The document puts w last but the glm constructor takes it first. Normalizing lets a
        // scaled quaternion through as a pure rotation: [0,0,0,2] becomes the identity.
        return glm::normalize(glm::quat(q.w, q.x, q.y, q.z));
    }
    throw ParseError(where + ": expected Euler degrees [x,y,z] or a quaternion [x,y,z,w]");
}

// Makes a misspelt key an error instead of a setting that silently does nothing: "postion" in the
// root's transform is reported as root.transform: unknown key "postion".
void checkKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || it.key() == a;
        if (!ok) throw ParseError(fmt::format("{}: unknown key \"{}\"", where, it.key()));
    }
}

// Reads one node and, by recursion, its children. `where` grows with each level, as in
// root.children[2].components[0], so an error points at its exact place. Settings that are left
// out stay unset rather than getting a default here, because buildInstance() and applyPose() must
// tell "not given" from a given value.
ObjectTemplate::Node parseNode(const json& j, const std::string& where, const std::string& defaultName) {
    if (!j.is_object()) throw ParseError(where + ": expected an object");
    checkKeys(j, {"name", "active", "layer", "tag", "transform", "rect", "components", "children", "template", "overrides"},
              where);
    ObjectTemplate::Node n;
    if (j.contains("template")) {
        if (!j["template"].is_string() || j["template"].get<std::string>().empty())
            throw ParseError(where + ".template: expected a template name");
        n.templateRef = j["template"].get<std::string>();
        // An instance's components and children come from the template it names; a component is
        // added to it through an override with "add": true.
        if (j.contains("components") || j.contains("children"))
            throw ParseError(where + ": a template instance takes overrides, not components or children");
    }
    if (j.contains("name")) {
        if (!j["name"].is_string()) throw ParseError(where + ".name: expected text");
        n.name = j["name"].get<std::string>();
    } else if (n.templateRef.empty()) {
        // Only the document's root is handed a default name, so every plain child must name
        // itself. A template instance may leave its name empty, and buildInstance() then keeps the
        // name the nested root already has.
        if (defaultName.empty()) throw ParseError(where + ": a child needs a \"name\"");
        n.name = defaultName;
    }
    if (j.contains("active")) {
        if (!j["active"].is_boolean()) throw ParseError(where + ".active: expected true or false");
        n.active = j["active"].get<bool>();
    }
    if (j.contains("layer")) {
        // The integer test comes first, so a value such as 2.5 is refused rather than cut to 2 by
        // get<int>(). Both 0 and 31 are accepted.
        if (!j["layer"].is_number_integer() || j["layer"].get<int>() < 0 || j["layer"].get<int>() > 31)
            throw ParseError(where + ".layer: expected an integer 0 to 31");
        n.layer = j["layer"].get<int>();
    }
    if (j.contains("tag")) {
        if (!j["tag"].is_string()) throw ParseError(where + ".tag: expected text");
        n.tag = j["tag"].get<std::string>();
    }
    // Both keys write the same position, rotation and scale of the node, so accepting both would
    // let one overwrite the other.
    if (j.contains("transform") && j.contains("rect")) throw ParseError(where + ": give \"transform\" or \"rect\", not both");
    auto readPose = [&](const json& t, const std::string& w) {
        if (t.contains("position")) n.position = glm::vec3(readNumbers(t["position"], 3, w + ".position"));
        if (t.contains("rotation")) n.rotation = readRotation(t["rotation"], w + ".rotation");
        if (t.contains("scale")) n.scale = glm::vec3(readNumbers(t["scale"], 3, w + ".scale"));
    };
    if (j.contains("transform")) {
        const json& t = j["transform"];
        if (!t.is_object()) throw ParseError(where + ".transform: expected an object");
        checkKeys(t, {"position", "rotation", "scale"}, where + ".transform");
        readPose(t, where + ".transform");
    }
    if (j.contains("rect")) {
        const json& r = j["rect"];
        std::string w = where + ".rect";
        if (!r.is_object()) throw ParseError(w + ": expected an object");
        checkKeys(r, {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta", "position", "rotation", "scale"}, w);
        // Set even for an empty "rect": {}, which is how a document asks for a rectangle with
        // default values. The flag counts only for plain nodes: an instance's object is created
        // from the nested template's root, whose own flag decides.
        n.rect = true;
        auto v2 = [&](const char* key, std::optional<glm::vec2>& out) {
            if (r.contains(key)) out = glm::vec2(readNumbers(r[key], 2, w + "." + key));
        };
        v2("anchorMin", n.anchorMin);
        v2("anchorMax", n.anchorMax);
        v2("pivot", n.pivot);
        v2("anchoredPosition", n.anchoredPosition);
        v2("sizeDelta", n.sizeDelta);
        readPose(r, w);
    }
    if (j.contains("components")) {
        const json& cs = j["components"];
        if (!cs.is_array()) throw ParseError(where + ".components: expected an array");
        for (std::size_t i = 0; i < cs.size(); ++i) {
            std::string w = fmt::format("{}.components[{}]", where, i);
            const json& c = cs[i];
            if (!c.is_object()) throw ParseError(w + ": expected an object");
            checkKeys(c, {"type", "enabled", "fields"}, w);
            if (!c.contains("type") || !c["type"].is_string() || c["type"].get<std::string>().empty())
                throw ParseError(w + ".type: expected a class name");
            ObjectTemplate::ComponentSpec spec;
            spec.type = c["type"].get<std::string>();
            if (c.contains("enabled")) {
                if (!c["enabled"].is_boolean()) throw ParseError(w + ".enabled: expected true or false");
                spec.enabled = c["enabled"].get<bool>();
            }
            // Missing fields become an empty object, so buildNode() can test for empty() and queue
            // nothing.
            spec.fields = c.contains("fields") ? c["fields"] : json::object();
            if (!spec.fields.is_object()) throw ParseError(w + ".fields: expected an object");
            n.components.push_back(std::move(spec));
        }
    }
    if (j.contains("children")) {
        const json& ch = j["children"];
        if (!ch.is_array()) throw ParseError(where + ".children: expected an array");
        for (std::size_t i = 0; i < ch.size(); ++i) {
            // The empty default name is what forces a child to give its own.
            n.children.push_back(parseNode(ch[i], fmt::format("{}.children[{}]", where, i), ""));
        }
    }
    if (j.contains("overrides")) {
        if (n.templateRef.empty()) throw ParseError(where + ".overrides: only a template instance takes overrides");
        const json& os = j["overrides"];
        if (!os.is_array()) throw ParseError(where + ".overrides: expected an array");
        for (std::size_t i = 0; i < os.size(); ++i) {
            std::string w = fmt::format("{}.overrides[{}]", where, i);
            const json& o = os[i];
            if (!o.is_object()) throw ParseError(w + ": expected an object");
            checkKeys(o, {"path", "component", "add", "fields"}, w);
            ObjectTemplate::Override ov;
            if (o.contains("path")) {
                if (!o["path"].is_string()) throw ParseError(w + ".path: expected text");
                ov.path = o["path"].get<std::string>();
            }
            if (!o.contains("component") || !o["component"].is_string()) throw ParseError(w + ".component: expected a class name");
            ov.component = o["component"].get<std::string>();
            if (o.contains("add")) {
                if (!o["add"].is_boolean()) throw ParseError(w + ".add: expected true or false");
                ov.add = o["add"].get<bool>();
            }
            ov.fields = o.contains("fields") ? o["fields"] : json::object();
            if (!ov.fields.is_object()) throw ParseError(w + ".fields: expected an object");
            n.overrides.push_back(std::move(ov));
        }
    }
    return n;
}

// Finds an object by its path below `root`; an empty path or "." is the root itself. Overrides and
// "ref" fields both go through here, so they read paths alike. Gives nullptr for a null root or a
// path that leads nowhere.
SceneObject* resolvePath(SceneObject* root, const std::string& path) {
    if (!root) return nullptr;
    if (path.empty() || path == ".") return root;
    Transform* t = root->transform().find(path);
    return t ? &t->sceneObject() : nullptr;
}

// One job for the second pass: either a set of JSON fields or a setUp function, the other pointer
// being null. Both point into template nodes instead of copying them, so those nodes must outlive
// the queue. refRoot is the object that "ref" paths in these fields start from.
struct PendingFields {
    Component* component;
    const json* fields;
    SceneObject* refRoot;
    std::string where;
    const std::function<void(Component&, SceneObject&)>* setUp = nullptr;
};

// The state of one instantiate() call, shared by every nested template it expands, so the object
// cap and the loop check cover the whole tree and not each template alone.
struct Build {
    const std::string& templateName;
    std::vector<PendingFields> pending;
    // The templates being expanded, outermost first, with the names they were reached by.
    std::vector<std::pair<const ObjectTemplate*, std::string>> chain;
    // Instances open at this moment. It rises and falls together with chain, which holds one entry
    // more because instantiate() puts the outermost template in first.
    int depth = 0;
    int objects = 0;
    bool tooMany = false;  // the object cap was reached: the whole instantiation fails
    bool topActive = true;
    bool topTaken = false;  // the outermost object has been made
};

// Shows the way to a failing include: with A and B open and A asked for again, the text is "A" ->
// "B" -> "A".
std::string chainText(const std::vector<std::pair<const ObjectTemplate*, std::string>>& chain, const std::string& next) {
    std::string out;
    for (const auto& link : chain) out += "\"" + link.second + "\" -> ";
    return out + "\"" + next + "\"";
}

// Sets only what the node gives. An instance's object passes through here again after the nested
// root's own pose was applied, so the instance wins value by value: if the nested root sets a
// scale and the instance only a position, the scale stays.
void applyPose(const ObjectTemplate::Node& n, SceneObject& o) {
    Transform& t = o.transform();
    if (auto* r = o.rectTransform()) {
        if (n.anchorMin) r->anchorMin = *n.anchorMin;
        if (n.anchorMax) r->anchorMax = *n.anchorMax;
        if (n.pivot) r->pivot = *n.pivot;
        if (n.sizeDelta) r->sizeDelta = *n.sizeDelta;
        if (n.anchoredPosition) r->anchoredPosition = *n.anchoredPosition;
        if (n.position) {
            // For a rectangle "position" only sets the depth (z); x and y come from the anchors.
            glm::vec3 p = r->localPosition();
            r->localPosition({p.x, p.y, n.position->z});
        }
    } else if (n.position) {
        t.localPosition(*n.position);
    }
    if (n.rotation) t.localRotation(*n.rotation);
    if (n.scale) t.localScale(*n.scale);
}

// Declared ahead because buildNode() and buildInstance() call each other.
SceneObject* buildNode(const ObjectTemplate::Node& n, Transform* parent, Scene* scene, Build& b, SceneObject* refRoot,
                       const std::string& where);

// Builds the template a node names, then lays the node's own name, state, pose and overrides over
// the result. The name is looked up at each instantiation, not at parsing, so a document naming an
// absent template still parses and the error appears here. On failure it gives nullptr, and the
// enclosing tree is built without this part.
SceneObject* buildInstance(const ObjectTemplate::Node& n, Transform* parent, Scene* scene, Build& b, const std::string& where) {
    if (b.tooMany) return nullptr;
    auto nested = AssetDatabase::current().resolveAs<ObjectTemplate>(n.templateRef);
    if (!nested) {
        Log::Error("Template \"{0}\": {1}: no template \"{2}\"", b.templateName, where, n.templateRef);
        return nullptr;
    }
    auto inChain = [&](const auto& link) { return link.first == nested.get(); };
    // Compares the template objects and not their names, so a loop is found even when the same
    // template is reached by two names. Without this check a loop would recurse until the nesting
    // limit.
    if (std::any_of(b.chain.begin(), b.chain.end(), inChain)) {
        Log::Error("Template \"{0}\": {1}: a template includes itself: {2}", b.templateName, where, chainText(b.chain, n.templateRef));
        return nullptr;
    }
    // depth counts the instances already open, so kMaxNesting levels are allowed and the next one
    // is refused.
    if (b.depth >= ObjectTemplate::kMaxNesting) {
        Log::Error("Template \"{0}\": {1}: templates nest more than {2} deep: {3}", b.templateName, where,
                   ObjectTemplate::kMaxNesting, chainText(b.chain, n.templateRef));
        return nullptr;
    }
    // Must be read before the nested build, which sets topTaken as soon as it creates an object.
    bool isTop = !b.topTaken;
    b.topTaken = true;
    ++b.depth;
    b.chain.emplace_back(nested.get(), n.templateRef);
    // The null refRoot makes the nested root the starting point for its own template's references,
    // so they mean the same wherever the template is included.
    SceneObject* o = buildNode(nested->root(), parent, scene, b, nullptr, where + " (" + n.templateRef + ")");
    // Undone before the null check, so a failed instance leaves the chain and depth right for its
    // siblings.
    b.chain.pop_back();
    --b.depth;
    if (!o) return nullptr;
    if (!n.name.empty()) o->name(n.name);
    // The instance's own setting comes first, then the nested root's, then true. It has to be
    // worked out here because buildNode() switched the nested root off: an instance that says
    // nothing about a root with "active": false leaves it inactive.
    bool active = n.active.value_or(nested->root().active.value_or(true));
    if (isTop) b.topActive = active;  // activated by instantiate() once every field is set
    else o->setActive(active);
    if (n.layer) o->layer(*n.layer);
    if (n.tag) o->tag(*n.tag);
    applyPose(n, *o);
    for (const auto& ov : n.overrides) {
        std::string w = where + " override \"" + ov.path + "\"";
        SceneObject* target = resolvePath(o, ov.path);
        if (!target) {
            Log::Error("Template \"{0}\": {1}: no object at that path", b.templateName, w);
            continue;
        }
        // An added component exists at once, and only its field values wait for the second pass.
        Component* c = ov.add ? target->addComponent(ov.component) : target->getComponent(ov.component);
        if (!c) {
            if (!ov.add) Log::Error("Template \"{0}\": {1}: no {2} on it", b.templateName, w, ov.component);
            continue;  // (a class that cannot be added is logged by addComponent)
        }
        // Queued after everything the nested template queued, so override values are set last and
        // win; in nested includes the outermost override wins. References in the override start
        // from the instance's root, not from the enclosing template's.
        b.pending.push_back({c, &ov.fields, o, w});
    }
    return o;
}

// Creates one plain object with its components and then its children, or passes the node on to
// buildInstance(). A null refRoot marks the root of a template, outermost or nested. A component
// that cannot be made is logged and skipped, and the object is kept.
SceneObject* buildNode(const ObjectTemplate::Node& n, Transform* parent, Scene* scene, Build& b, SceneObject* refRoot,
                       const std::string& where) {
    if (!n.templateRef.empty()) return buildInstance(n, parent, scene, b, where);
    if (b.tooMany) return nullptr;
    // Counted before creating, so exactly kMaxObjects objects can be made and the next one stops
    // the build. Once tooMany is set, further calls return at once and the error is logged a
    // single time.
    if (++b.objects > ObjectTemplate::kMaxObjects) {
        Log::Error("Template \"{0}\": {1}: more than {2} objects in one instantiation; nothing is made", b.templateName, where,
                   ObjectTemplate::kMaxObjects);
        b.tooMany = true;
        return nullptr;
    }
    SceneObject* o = SceneObject::create(n.name, parent, n.rect, scene);
    b.topTaken = true;
    if (!refRoot) {
        refRoot = o;
        o->setActive(false);  // no hooks until the whole tree is built and filled
    }
    // A template's root is left out, since its state is decided by buildInstance() or
    // instantiate(). Other nodes can take theirs now.
    if (n.active && refRoot != o) o->setActive(*n.active);
    if (n.layer) o->layer(*n.layer);
    if (n.tag) o->tag(*n.tag);
    applyPose(n, *o);
    for (const auto& spec : n.components) {
        const ClassInfo* info = TypeRegistry::instance().find(spec.type);
        std::string w = fmt::format("{} \"{}\" component {}", where, n.name, spec.type);
        if (!info || !info->isComponent()) {
            Log::Error("Template \"{0}\": {1}: no component class of that name", b.templateName, w);
            continue;
        }
        Component* c = nullptr;
        // The object already has its transform, so such an entry sets fields on the existing one
        // instead of attaching a second.
        if (info->type == typeid(Transform) || info->type == typeid(RectTransform)) {
            c = &o->transform();
        } else if (!info->addTo) {
            Log::Error("Template \"{0}\": {1}: the class cannot be attached", b.templateName, w);
            continue;
        } else {
            c = info->addTo(*o);
        }
        if (!c) continue;
        if (!spec.enabled) c->enabled(false);
        // setUp is queued ahead of the fields, so values given as JSON are applied over whatever
        // it did.
        if (spec.setUp) b.pending.push_back({c, nullptr, refRoot, w, &spec.setUp});
        if (!spec.fields.empty()) b.pending.push_back({c, &spec.fields, refRoot, w});
    }
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        // The result is not needed: a child that fails has been logged and is simply absent, and
        // its siblings are still built.
        buildNode(n.children[i], &o->transform(), nullptr, b, refRoot, where + "/" + n.name);
    }
    return o;
}

}  // namespace

Result<std::shared_ptr<ObjectTemplate>> ObjectTemplate::parse(std::string_view text, std::string name) {
    // Bounded first: the tree is read recursively, so a hostile document must not nest deeply.
    auto doc = AssetJson::read(text, name);
    if (!doc) return Error::because(doc.error().why);
    return fromJson(*doc, std::move(name));
}

// Accepts a document that is already parsed. parseNode() recurses once per level of children, so
// the caller is responsible for how deep the tree goes; parse() has that bounded by its reader.
Result<std::shared_ptr<ObjectTemplate>> ObjectTemplate::fromJson(const json& doc, std::string name) {
    try {
        auto t = std::make_shared<ObjectTemplate>();
        // Uses name as the root's default, so it must run before the next line moves name away.
        t->root_ = parseNode(doc, "root", name);
        t->name(std::move(name));
        return t;
    } catch (const ParseError& e) {
        return Error::because(e.what());
    } catch (const json::exception& e) {
        return Error::because(e.what());
    }
}

// Makes one live copy of the template under `parent`. Gives nullptr when the root cannot be made
// or the object cap is passed; other errors are logged and leave a tree without the faulty part.
SceneObject* ObjectTemplate::instantiate(Transform* parent, Scene* scene) const {
    Build b{name(), {}, {}};
    // With the template itself in the chain, a direct self-include is caught at its first nested
    // use.
    b.chain.emplace_back(this, name());
    bool rootActive = root_.templateRef.empty() ? root_.active.value_or(true) : true;
    SceneObject* root = buildNode(root_, parent, scene, b, nullptr, "");
    if (b.tooMany) {
        // The partial tree is thrown away before any queued field is applied.
        if (root) destroy(root);
        return nullptr;
    }
    if (!root) return nullptr;
    if (!root_.templateRef.empty()) rootActive = b.topActive;
    // The order of the queue is the order of precedence: a later entry for the same field
    // overwrites an earlier one.
    for (const auto& p : b.pending) {
        // Setters and setUp functions of earlier entries run code of their own, so a component may
        // be gone by its turn.
        if (!p.component->alive()) continue;
        if (p.setUp) {
            try {
                (*p.setUp)(*p.component, *p.refRoot);
            } catch (const std::exception& e) {
                Log::Error("Template \"{0}\":{1}: {2}", name(), p.where, e.what());
            }
            continue;
        }
        const ClassInfo* info = TypeRegistry::instance().classOf(*p.component);
        for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
            // The field may belong to a base class of the component. The setter needs a pointer to
            // the class that declares it, which is why owner, not info, converts the component
            // below.
            const ClassInfo* owner = info ? info->declaringClass(it.key()) : nullptr;
            if (!owner) {
                Log::Error("Template \"{0}\":{1}: no field \"{2}\"", name(), p.where, it.key());
                continue;
            }
            const FieldInfo* f = owner->findField(it.key());
            if (!f->set) {
                Log::Error("Template \"{0}\":{1}: field \"{2}\" is read-only", name(), p.where, it.key());
                continue;
            }
            // Caught for each field, so one bad value leaves that field as it was and the others
            // are still set.
            try {
                FieldValue v = fieldFromJson(f->type, it.value(), p.refRoot);
                f->set(owner->fromComponent(p.component), v);
            } catch (const std::exception& e) {
                Log::Error("Template \"{0}\":{1}: field \"{2}\": {3}", name(), p.where, it.key(), e.what());
            }
        }
    }
    // Comes last so that an object which becomes active here does so with its fields already
    // filled.
    root->setActive(rootActive);
    return root;
}

// Converts one JSON value to the form a field's setter takes, and throws FieldError when the shape
// does not fit the field's kind. List fields recurse into their element type. refRoot is where
// "ref" paths start; with a null one every reference fails as not found.
FieldValue ObjectTemplate::fieldFromJson(const FieldType& type, const json& v, SceneObject* refRoot) {
    auto expect = [&](bool ok, const char* what) {
        if (!ok) throw FieldError(fmt::format("expected {} for a {} field, got {}", what, toString(type.kind), v.dump()));
    };
    switch (type.kind) {
        case FieldKind::Text:
            expect(v.is_string(), "text");
            return v.get<std::string>();
        case FieldKind::Int16:
        case FieldKind::Int32:
        case FieldKind::Int64:
            expect(v.is_number(), "a number");
            // Whole numbers stay integers because a double is exact only up to 2^53:
            // 9007199254740993 would come out as 9007199254740992. A number with a fraction goes
            // on as a double.
            if (v.is_number_integer()) return v.get<std::int64_t>();
            return v.get<double>();
        case FieldKind::Float:
        case FieldKind::Double:
            expect(v.is_number(), "a number");
            return v.get<double>();
        case FieldKind::Bool:
            expect(v.is_boolean(), "true or false");
            return v.get<bool>();
        case FieldKind::Vec2:
        case FieldKind::Vec3:
        case FieldKind::Vec4:
        case FieldKind::Quat: {
            std::size_t n = type.kind == FieldKind::Vec2 ? 2 : type.kind == FieldKind::Vec3 ? 3 : 4;
            // Three numbers for a rotation are Euler degrees, as in readRotation(). Four pass on
            // as a plain list in the document's order, not normalized here.
            if (type.kind == FieldKind::Quat && v.is_array() && v.size() == 3) {
                expect(v[0].is_number() && v[1].is_number() && v[2].is_number(), "Euler degrees");
                return eulerToQuat({v[0].get<float>(), v[1].get<float>(), v[2].get<float>()});
            }
            expect(v.is_array() && v.size() == n, "an array of numbers");
            FieldList out;
            for (const auto& e : v) {
                expect(e.is_number(), "an array of numbers");
                out.push_back(e.get<double>());
            }
            return out;
        }
        case FieldKind::Color:
            // Text is handed on as it is; its format is not checked here.
            if (v.is_string()) return v.get<std::string>();
            expect(v.is_array() && (v.size() == 3 || v.size() == 4), "[r,g,b,a] or \"#RRGGBB\"");
            {
                FieldList out;
                for (const auto& e : v) {
                    expect(e.is_number(), "[r,g,b,a] or \"#RRGGBB\"");
                    out.push_back(e.get<double>());
                }
                return out;
            }
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef: {
            // An explicit null gives an empty value, which is different from leaving the key out:
            // then the field is not touched at all.
            if (v.is_null()) return FieldValue{};
            expect(v.is_object() && v.contains("ref") && v["ref"].is_string(), "{\"ref\": \"path\"}");
            std::string path = v["ref"].get<std::string>();
            // Works for objects anywhere in the tree, because instantiate() converts fields only
            // after every object has been built.
            SceneObject* target = resolvePath(refRoot, path);
            if (!target) throw FieldError(fmt::format("no object at \"{}\"", path));
            if (type.kind == FieldKind::ObjectRef) return Ref<SceneObject>(target);
            // The field's type chooses the matching component on the target; a type without a
            // chooser is reported like a missing component.
            Component* c = type.pickComponent ? type.pickComponent(*target) : nullptr;
            if (!c) throw FieldError(fmt::format("\"{}\" has no component of the field's class", path));
            return Ref<Component>(c);
        }
        case FieldKind::AssetRef: {
            if (v.is_null()) return FieldValue{};
            expect(v.is_string(), "an asset name");
            auto asset = AssetDatabase::current().resolve(type.assetKind, v.get<std::string>());
            if (!asset) throw FieldError(fmt::format("no {} asset \"{}\"", type.assetKind.empty() ? "" : type.assetKind, v.get<std::string>()));
            return asset;
        }
        case FieldKind::List: {
            expect(v.is_array(), "an array");
            FieldList out;
            // A bad element throws out of the whole call, so a list is set complete or not at all.
            // Without a known element type each entry becomes an empty value, which keeps the
            // length.
            for (const auto& e : v) out.push_back(type.element ? fieldFromJson(*type.element, e, refRoot) : FieldValue{});
            return out;
        }
    }
    // Reached only for a kind that has no case above.
    return FieldValue{};
}

}  // namespace engine
