#pragma once
// The scene switcher: every scene change by name, one request at a time. A request made
// while another is in progress is dropped without notice.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Operation.h"

namespace Com::Ostrel::WebARLogicFrame {

class SceneFrame {
public:
    using CallBack = std::function<void()>;

    inline static bool busy = false;
    inline static CallBack OverCallBack;
    inline static std::vector<std::string> sceneNameList;

    // Replaces every loaded scene by `sceneName`; CallBack runs when it has loaded.
    static void EnterSceneByName(const std::string& sceneName, CallBack callBack = {});
    // Loads the scenes one after the other, each added to those loaded; CallBack after the last.
    static void AddSceneByNames(CallBack callBack, const std::vector<std::string>& sceneNames);
    // Unloads the scenes one after the other; CallBack after the last.
    static void RemoveSceneByNames(CallBack callBack, const std::vector<std::string>& sceneNames);
    static void SetActiveScene(const std::string& sceneName);

    // Back to idle with nothing stored (for a fresh run).
    static void Reset();

private:
    static void LoadSceneOver(engine::Operation<>& op);
    static void NextAddSceneByNames();
    static void NextAddSceneByNamesOver(engine::Operation<>& op);
    static void NextRemoveSceneByNames();
    static void NextRemoveSceneByNamesOver(engine::Operation<>& op);
    // Ends the current request: clears busy and runs the stored callback once. A request
    // started by that callback keeps its own callback and its busy guard.
    static void finishRequest();
};

}  // namespace Com::Ostrel::WebARLogicFrame
