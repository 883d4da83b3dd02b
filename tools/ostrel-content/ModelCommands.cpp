/*
 * Reads a glTF model and either prints its counts and clip lengths as JSON or renders it to a PNG.
 * Both commands check their arguments and the file extension first, then load the model and return
 * 2 through refuse when anything is unusable. The preview then runs in a fixed order: build an
 * engine, instantiate the model, pose it from a clip, measure its renderers, place camera and
 * light from that measurement, draw and save. The helpers before the commands do the posing and
 * measuring by walking the instantiated scene objects.
 */
#include "tools/ostrel-content/ModelCommands.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "engine/assets/ModelAsset.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Camera.h"

namespace ostrelcontent {

// Has no "usage:" heading because main.cpp prints it straight after its own usage text, which
// carries one.
const char* const kModelUsage =
    "       ostrel-content inspect FILE\n"
    "       ostrel-content preview MODEL OUT.png [--animation NAME --time T] [--size WxH]\n"
    "  inspect             prints one JSON line summarising a glTF model (.glb, .gltf)\n"
    "  preview             draws a glTF model framed on a plain background into a PNG file\n";

namespace {

namespace fs = std::filesystem;

// Returns the exit status for unusable input, so a caller can report and leave in a single return
// statement.
int refuse(const std::string& message) {
    std::fprintf(stderr, "ostrel-content: %s\n", message.c_str());
    return 2;
}

// Compares the extension in lower case, so "Robot.GLB" passes. The cast to unsigned char matters
// because tolower is undefined for negative char values.
bool modelFile(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".glb" || ext == ".gltf";
}

// The value of channel `c` at time `t`: width floats into `out`.
void sample(const engine::AnimationClip::Channel& c, float t, int width, float* out) {
    const std::size_t n = c.times.size();
    const bool cubic = c.interpolation == engine::AnimationClip::Interpolation::CubicSpline;
    // A cubic key stores in-tangent, value and out-tangent, each `width` floats. For a translation
    // (width 3) the stride is 9 and the value starts at offset 3; for the other interpolations
    // they are 3 and 0.
    const std::size_t keyStride = static_cast<std::size_t>(width) * (cubic ? 3 : 1);
    const std::size_t valueAt = cubic ? static_cast<std::size_t>(width) : 0;  // a cubic key's value follows its in-tangent
    auto value = [&](std::size_t k) { return c.values.data() + k * keyStride + valueAt; };
    // Must come before front() and back(), which need at least one key. A channel without keys or
    // with too few values leaves `out` as the caller filled it.
    if (n == 0 || c.values.size() < n * keyStride) return;
    if (t <= c.times.front() || n == 1) {
        std::copy_n(value(0), width, out);
        return;
    }
    if (t >= c.times.back()) {
        std::copy_n(value(n - 1), width, out);
        return;
    }
    // upper_bound finds the first key later than t, so the one before it starts the segment. With
    // keys at 0, 1 and 2 and t = 1 it gives index 2, hence k = 1 and u = 0. The two early returns
    // keep t inside the key range, so with ascending times key k + 1 exists and dt is above zero.
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin()) - 1;
    const float dt = c.times[k + 1] - c.times[k];
    const float u = (t - c.times[k]) / dt;
    const float* a = value(k);
    const float* b = value(k + 1);
    switch (c.interpolation) {
        case engine::AnimationClip::Interpolation::Step: std::copy_n(a, width, out); break;
        case engine::AnimationClip::Interpolation::Linear:
            if (width == 4) {
                // Four floats mean a rotation, stored x, y, z, w, while the glm::quat constructor
                // takes w first. Slerp keeps the result a unit quaternion, which a per-component
                // blend would not.
                const glm::quat q = glm::slerp(glm::quat(a[3], a[0], a[1], a[2]), glm::quat(b[3], b[0], b[1], b[2]), u);
                out[0] = q.x;
                out[1] = q.y;
                out[2] = q.z;
                out[3] = q.w;
            } else {
                for (int i = 0; i < width; ++i) out[i] = a[i] + (b[i] - a[i]) * u;
            }
            break;
        case engine::AnimationClip::Interpolation::CubicSpline: {
            // Both pointers step from the key's value to its neighbour in the stored triple: the
            // out-tangent lies just after the value, the in-tangent just before it.
            const float* outTangent = a + width;                 // of key k
            const float* inTangent = b - width;                  // of key k + 1
            const float u2 = u * u, u3 = u2 * u;
            for (int i = 0; i < width; ++i) {
                // Cubic Hermite blend. The tangents are slopes per second, so they are scaled by
                // the segment length dt. At u = 0 the weights are 1, 0, 0, 0 and give a; at u =
                // 0.5 they are 0.5, 0.125, 0.5 and -0.125.
                out[i] = (2 * u3 - 3 * u2 + 1) * a[i] + (u3 - 2 * u2 + u) * dt * outTangent[i] + (-2 * u3 + 3 * u2) * b[i] +
                         (u3 - u2) * dt * inTangent[i];
            }
            break;
        }
    }
}

// Poses the model's nodes as the clip has them at time t.
void pose(const engine::AnimationClip& clip, float t, engine::Transform& root) {
    for (const auto& c : clip.channels) {
        // An empty target means the model's root. A channel whose node is not found is skipped,
        // and the rest of the clip still applies.
        engine::Transform* node = c.target.empty() ? &root : root.find(c.target);
        if (!node) continue;
        // Starts as the identity rotation, which is what a rotation channel gets when sample
        // writes nothing.
        float v[4] = {0, 0, 0, 1};
        const bool rotation = c.property == engine::AnimationClip::Property::Rotation;
        sample(c, t, rotation ? 4 : 3, v);
        if (rotation) node->localRotation(glm::quat(v[3], v[0], v[1], v[2]));
        else if (c.property == engine::AnimationClip::Property::Translation) node->localPosition({v[0], v[1], v[2]});
        else node->localScale({v[0], v[1], v[2]});
    }
}

// Grows `out` by the bounds of each renderer with a mesh in this object and its descendants. `any`
// says whether `out` holds a real box yet: the first box replaces `out` instead of being merged,
// so the initial contents never stretch the result. The caller passes `any` as false and can tell
// from it afterwards whether something was found.
void collectBounds(const engine::SceneObject& o, engine::Bounds& out, bool& any) {
    for (const auto& c : o.components()) {
        if (auto* r = dynamic_cast<const engine::Renderer*>(c.get()); r && r->drawnMesh()) {
            const engine::Bounds b = r->bounds();
            out.min = any ? glm::min(out.min, b.min) : b.min;
            out.max = any ? glm::max(out.max, b.max) : b.max;
            any = true;
        }
    }
    for (int i = 0; i < o.childCount(); ++i) collectBounds(*o.childAt(i), out, any);
}

// Reduces the reader's several refusal reasons to a yes or no, as the callers print their own
// message.
bool parseNumber(const std::string& text, float& out) { return engine::readNumber(text, out) == engine::NumberRefusal::None; }

}  // namespace

int inspectCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) return refuse("inspect takes one file");
    const fs::path file = args[0];
    if (!modelFile(file)) return refuse(file.string() + ": inspect reads glTF models (.glb, .gltf)");
    auto model = engine::ModelAsset::readFile(file);
    if (!model) return refuse(model.error().text());
    const auto& s = (*model)->summary();
    // The ordered variant keeps the keys in insertion order; plain nlohmann::json would sort them
    // by name.
    nlohmann::ordered_json out;
    out["kind"] = "model";
    out["meshes"] = s.meshes;
    out["vertices"] = s.vertices;
    out["triangles"] = s.triangles;
    out["skins"] = s.skins;
    out["animations"] = nlohmann::ordered_json::array();
    for (const auto& clip : (*model)->clips()) {
        out["animations"].push_back({{"name", clip->name()}, {"length", static_cast<double>(clip->length)}});
    }
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

int previewCommand(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string animation;
    // Optional so that an explicit "--time 0" differs from no time at all, which the check for a
    // missing --animation depends on.
    std::optional<float> time;
    int width = 512, height = 512;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--animation" || a == "--time" || a == "--size") {
            if (i + 1 >= args.size()) return refuse(a + " needs a value");
            // Advancing i here consumes the value, so the loop does not see it again as an option
            // or a file name.
            const std::string& v = args[++i];
            if (a == "--animation") {
                animation = v;
            } else if (a == "--time") {
                float t = 0;
                if (!parseNumber(v, t) || t < 0) return refuse("--time needs a number of seconds, not \"" + v + "\"");
                time = t;
            } else {
                const auto x = v.find('x');
                float w = 0, h = 0;
                // Splits at the first 'x', so "640x480" gives 640 and 480. The floor comparison
                // turns down fractions such as "512.5x512", and the limits are checked before the
                // casts to int.
                if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h) || w < 1 || h < 1 ||
                    w > 8192 || h > 8192 || w != std::floor(w) || h != std::floor(h)) {
                    return refuse("--size needs WIDTHxHEIGHT in pixels (1 to 8192), not \"" + v + "\"");
                }
                width = static_cast<int>(w);
                height = static_cast<int>(h);
            }
        } else if (a.starts_with("-")) {
            return refuse("unknown option \"" + a + "\"");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return refuse("preview takes a model and the PNG file to write");
    if (time && animation.empty()) return refuse("--time needs --animation");
    const fs::path file = files[0], out = files[1];
    if (!modelFile(file)) return refuse(file.string() + ": preview draws glTF models (.glb, .gltf)");
    auto model = engine::ModelAsset::readFile(file);
    if (!model) return refuse(model.error().text());
    std::shared_ptr<engine::AnimationClip> clip;
    if (!animation.empty()) {
        clip = (*model)->findClip(animation);
        if (!clip) {
            std::string names;
            for (const auto& c : (*model)->clips()) names += (names.empty() ? "" : ", ") + c->name();
            return refuse(fmt::format("{}: no animation \"{}\" (it has: {})", file.string(), animation, names.empty() ? "none" : names));
        }
    }

    engine::Log::consoleEnabled(false);
    engine::EngineOptions options;
    // Names a folder under the temp directory that this function does not create.
    options.builtinDir = fs::temp_directory_path() / "ostrel-content-no-builtin";
    engine::Engine eng(options);
    eng.device().screenSize(width, height);
    engine::SceneObject* root = (*model)->instantiate();
    // The time is capped at the clip's end: --time 5 on a 1.2 second clip poses it at 1.2. Posing
    // comes before measuring, so whatever it changes in the renderers' bounds counts in the
    // framing.
    if (clip) pose(*clip, std::min(time.value_or(0.0f), clip->length), root->transform());

    engine::Bounds box;
    bool any = false;
    collectBounds(*root, box, any);
    // A model that draws nothing gets a unit box around the origin, so the camera maths still has
    // a size to work with.
    if (!any) box = {glm::vec3(-0.5f), glm::vec3(0.5f)};
    const glm::vec3 centre = box.center();
    // Half the box's diagonal is the radius of a sphere around the whole box, so the framing holds
    // from any direction. The minimum keeps the camera distance above zero for a box without
    // extent.
    const float radius = std::max(glm::length(box.size()) * 0.5f, 1e-3f);
    // Seen from the front (+z, where the model faces), a little from above and from its author's
    // right (the engine's -x: the model is mirrored into the engine's handedness).
    auto* cameraObject = engine::SceneObject::create("Preview Camera");
    cameraObject->tag("MainCamera");
    auto* camera = cameraObject->addComponent<engine::Camera>();
    camera->fieldOfView = 35.0f;
    const float fitV = std::tan(glm::radians(camera->fieldOfView) * 0.5f);
    const float fitH = fitV * static_cast<float>(width) / static_cast<float>(height);
    // A sphere touches the edge of the view at radius / sin(half angle), so the narrower of the
    // two half angles decides, with 5% to spare. For a square picture the half angle is 17.5
    // degrees, which puts the camera about 3.49 radii away; a portrait picture moves it further
    // back.
    const float distance = radius / std::sin(std::atan(std::min(fitV, fitH))) * 1.05f;
    const glm::vec3 direction = glm::normalize(glm::vec3(-0.55f, 0.45f, 1.0f));
    cameraObject->transform().position(centre + direction * distance);
    cameraObject->transform().rotation(glm::quatLookAtLH(-direction, glm::vec3(0, 1, 0)));
    // The planes leave half a radius of room on both sides of the sphere. At 3.49 radii the near
    // plane lies at about 1.99 and the far plane at 4.99. The 1% floor would keep the near plane
    // positive if a much wider field of view brought the camera closer.
    camera->nearClipPlane = std::max(distance - radius * 1.5f, distance * 0.01f);
    camera->farClipPlane = distance + radius * 1.5f;
    auto* light = engine::SceneObject::create("Directional Light")->addComponent<engine::Light>();
    // The light's direction runs down, towards -z and slightly towards +x, roughly the way the
    // camera looks, so it falls on the sides the picture shows.
    light->transform().rotation(glm::quatLookAtLH(glm::normalize(glm::vec3(0.3f, -0.8f, -0.6f)), glm::vec3(0, 1, 0)));
    light->intensity = 0.75f;

    engine::ScreenRenderer renderer;
    // From here on failures return 1 instead of 2, since the arguments and the model have already
    // been accepted.
    if (!renderer.status()) {
        std::fprintf(stderr, "ostrel-content: cannot draw: %s\n", renderer.status().error().text().c_str());
        return 1;
    }
    renderer.clearColor = engine::Color(0.86f, 0.88f, 0.9f, 1);
    renderer.ambientLight = engine::Color(0.45f, 0.45f, 0.45f, 1);
    renderer.compose();
    if (auto saved = renderer.savePNG(out); !saved) {
        std::fprintf(stderr, "ostrel-content: %s\n", saved.error().text().c_str());
        return 1;
    }
    std::printf("ostrel-content: preview %s (%d x %d)\n", out.string().c_str(), width, height);
    return 0;
}

}  // namespace ostrelcontent
