#pragma once
// Scenes as data. A scene file "Scenes/<name>.json" in the built-in resources lists the
// scene's root objects, inline or as template instances (the node format of object
// templates):  { "objects": [ { "name": "Frame", "components": [...] },
//                             { "template": "UIPrefab/UIMainCanvas" } ] }
// The build's scenes are listed in order in "Scenes/build.json": { "scenes": ["A", "B"] };
// the first is the app's first scene.
//
// Loads and unloads are asynchronous: they are carried out in the delivery phase of a later
// frame, one operation a frame in the order they were asked for, then complete (an
// Operation<void>: its Status, and `completed`, in the delivery phase). A single
// load replaces every loaded scene (objects marked to survive scene loads stay); an
// additive load adds a scene. A name the build does not contain fails when the load starts.
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Operation.h"

namespace engine {

class BuiltinResources;
class Scene;
class World;

enum class LoadSceneMode { Single, Additive };

class SceneLoadError : public std::runtime_error {
public:
    explicit SceneLoadError(const std::string& what) : std::runtime_error(what) {}
};

class SceneManager {
public:
    SceneManager(World& world, BuiltinResources& builtin);
    ~SceneManager();

    static SceneManager& current();
    static bool hasCurrent();
    static void setCurrent(SceneManager* manager);

    // Throws SceneLoadError when `name` is not in the build.
    static std::shared_ptr<Operation<>> LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Throws SceneLoadError when no loaded scene has that name.
    static std::shared_ptr<Operation<>> UnloadSceneAsync(const std::string& name);
    // Makes the loaded scene of that name active; false when none is loaded under it.
    static bool SetActiveScene(const std::string& name);
    static Scene& GetActiveScene();
    static Scene* GetSceneByName(const std::string& name);
    static int SceneCount();

    // The build's scene names, in order.
    const std::vector<std::string>& buildScenes() const { return build_; }
    bool inBuild(std::string_view name) const;
    // Re-reads "Scenes/build.json" (an error line when it is missing or malformed).
    void readBuildList();

    // Loads a scene at once (used for the first scene of a run and by the frame phase).
    Scene* loadNow(const std::string& name, LoadSceneMode mode);

    // Frame phase: carries out the first waiting operation.
    void processPending();
    bool hasPending() const { return !pending_.empty(); }

private:
    struct Pending {
        enum Kind { Load, Unload } kind;
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<Operation<>> op;
    };

    void populate(Scene& scene, const std::string& name);

    World& world_;
    BuiltinResources& builtin_;
    std::vector<std::string> build_;
    std::deque<Pending> pending_;
};

}  // namespace engine
