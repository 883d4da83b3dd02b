/*
 * Queues scene loads and unloads and builds scenes from JSON in the built-in resources. The
 * asynchronous calls check the name at once, then queue a Pending entry holding the Operation they
 * return. processPending takes one entry a call, changes the World and finishes that operation.
 * Loading goes through loadNow, which creates the scene in the World and has populate instantiate
 * its root objects.
 */
#include "engine/scene/SceneManager.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetJson.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {
SceneManager* currentManager = nullptr;
}

SceneManager::SceneManager(World& world, BuiltinResources& builtin) : world_(world), builtin_(builtin) {
    readBuildList();
}

SceneManager::~SceneManager() {
    // A manager already replaced as the current one leaves its successor in place.
    if (currentManager == this) currentManager = nullptr;
}

SceneManager& SceneManager::current() {
    if (!currentManager) throw std::logic_error("no scene manager is current: create an engine::Engine first");
    return *currentManager;
}
bool SceneManager::hasCurrent() { return currentManager != nullptr; }
void SceneManager::setCurrent(SceneManager* manager) { currentManager = manager; }

void SceneManager::readBuildList() {
    // Cleared before reading, so with a missing or malformed file the build has no scenes and
    // LoadSceneAsync throws for every name.
    build_.clear();
    if (!builtin_.exists("Scenes/build.json")) return;
    auto text = builtin_.loadText("Scenes/build.json");
    auto read = AssetJson::read(text.value_or(""), "Scenes/build.json");
    if (!read || !read->is_object() || !read->contains("scenes") || !(*read)["scenes"].is_array()) {
        Log::Error("Scenes/build.json is malformed: expected {\"scenes\": [names]}{0}",
                   read ? std::string() : " (" + read.error().why + ")");
        return;
    }
    const auto& doc = *read;
    for (const auto& n : doc["scenes"]) {
        if (!n.is_string()) {
            Log::Error("Scenes/build.json is malformed: scene names must be text");
            continue;
        }
        build_.push_back(n.get<std::string>());
    }
}

bool SceneManager::inBuild(std::string_view name) const {
    for (const auto& n : build_) {
        if (n == name) return true;
    }
    return false;
}

std::shared_ptr<Operation<>> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    auto& self = current();
    // Only the build list is checked here; the scene file is first read by populate, when the
    // request's turn comes.
    if (!self.inBuild(name)) throw SceneLoadError("Scene \"" + name + "\" cannot be loaded: it is not in the build");
    auto op = std::make_shared<Operation<>>("loading scene \"" + name + "\"");
    self.pending_.push_back({Pending::Load, name, mode, op});
    return op;
}

std::shared_ptr<Operation<>> SceneManager::UnloadSceneAsync(const std::string& name) {
    auto& self = current();
    if (!self.world_.findScene(name)) throw SceneLoadError("Scene \"" + name + "\" cannot be unloaded: it is not loaded");
    auto op = std::make_shared<Operation<>>("unloading scene \"" + name + "\"");
    self.pending_.push_back({Pending::Unload, name, LoadSceneMode::Single, op});
    return op;
}

bool SceneManager::SetActiveScene(const std::string& name) {
    auto& self = current();
    Scene* s = self.world_.findScene(name);
    if (!s) return false;
    self.world_.setActiveScene(*s);
    return true;
}

Scene& SceneManager::GetActiveScene() { return current().world_.activeScene(); }
Scene* SceneManager::GetSceneByName(const std::string& name) { return current().world_.findScene(name); }
int SceneManager::SceneCount() { return static_cast<int>(current().world_.scenes().size()); }

Scene* SceneManager::loadNow(const std::string& name, LoadSceneMode mode) {
    if (mode == LoadSceneMode::Single) {
        // Every loaded scene goes; the survivors' scene stays.
        std::vector<Scene*> old;
        // Collected before createScene, so the new scene is not among those to remove, even under
        // the same name.
        for (const auto& s : world_.scenes()) old.push_back(s.get());
        Scene& fresh = world_.createScene(name);
        // The new scene becomes active before the old ones go, so the active scene is not one
        // being removed.
        world_.setActiveScene(fresh);
        for (Scene* s : old) world_.removeScene(*s);
        world_.setActiveScene(fresh);
        populate(fresh, name);
        return &fresh;
    }
    Scene& added = world_.createScene(name);
    populate(added, name);
    return &added;
}

// Problems are logged, not returned: a load whose file is missing or malformed still finishes its
// operation without an error from here.
void SceneManager::populate(Scene& scene, const std::string& name) {
    std::string file = "Scenes/" + name + ".json";
    auto text = builtin_.loadText(file);
    if (!text) {
        Log::Error("Scene \"{0}\": {1} is missing; the scene is empty", name, file);
        return;
    }
    // The same bounds as every JSON document: a scene nested thousands deep is refused, not
    // read into a stack overflow.
    auto read = AssetJson::read(*text, file);
    if (!read || !read->is_object() || !read->contains("objects") || !(*read)["objects"].is_array()) {
        Log::Error("Scene \"{0}\": {1} is malformed (expected {{\"objects\": [...]}}{2}); the scene is empty", name, file,
                   read ? std::string() : ": " + read.error().why);
        return;
    }
    const auto& objects = (*read)["objects"];
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each entry stands alone: if object 1 of three is malformed, objects 0 and 2 are still
        // created, in file order.
        auto tpl = ObjectTemplate::fromJson(objects[i], name);
        if (!tpl) {
            Log::Error("Scene \"{0}\": object {1} is malformed: {2}", name, i, tpl.error().text());
            continue;
        }
        (*tpl)->instantiate(nullptr, &scene);
    }
}

void SceneManager::processPending() {
    if (pending_.empty()) return;
    // Taken off the queue before it is carried out, so a request made during the load joins the
    // queue and waits for a later call.
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    Status outcome;
    if (p.kind == Pending::Load) {
        loadNow(p.name, p.mode);
        Log::Info("Scene loaded: {0}{1}", p.name, p.mode == LoadSceneMode::Additive ? " (additive)" : "");
    } else if (Scene* s = world_.findScene(p.name)) {
        world_.removeScene(*s);
        Log::Info("Scene unloaded: {0}", p.name);
    } else {
        // The scene was loaded when the unload was asked for but may have gone since: of two
        // queued unloads of a single scene, the first removes it and the second ends here.
        outcome = Error(p.op->description(), "the scene was no longer loaded");
    }
    // Finished last, so whoever reacts to the completion finds the World already changed.
    p.op->finish(outcome);
}

}  // namespace engine
