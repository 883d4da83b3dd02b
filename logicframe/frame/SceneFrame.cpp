#include "logicframe/frame/SceneFrame.h"

#include "engine/core/Operation.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"

namespace Com::Ostrel::WebARLogicFrame {

void SceneFrame::Reset() {
    busy = false;
    OverCallBack = nullptr;
    sceneNameList.clear();
}

void SceneFrame::EnterSceneByName(const std::string& sceneName, CallBack callBack) {
    if (busy) return;
    busy = true;
    OverCallBack = std::move(callBack);
    try {
        auto op = engine::SceneManager::LoadSceneAsync(sceneName, engine::LoadSceneMode::Single);
        op->completed.add(&SceneFrame::LoadSceneOver);
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
        // The callback is dropped without running. The busy flag must fall here, or every later
        // request would be refused.
        busy = false;
        OverCallBack = nullptr;
    }
}

void SceneFrame::finishRequest() {
    // Idle before the callback runs, so that the callback may start the next request; that
    // request then keeps its own callback and its busy guard.
    CallBack callback = std::move(OverCallBack);
    // A moved-from std::function may still hold something, so it is emptied explicitly.
    OverCallBack = nullptr;
    busy = false;
    // A throwing callback is stopped here. If the exception reached the catch blocks of the list
    // steps, they would clear the state of a request that the callback had just started.
    try {
        if (callback) callback();
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
    }
}

void SceneFrame::LoadSceneOver(engine::Operation<>& op) {
    op.completed.clear();
    finishRequest();
}

void SceneFrame::AddSceneByNames(CallBack callBack, const std::vector<std::string>& sceneNames) {
    if (busy) return;
    busy = true;
    engine::Log::Info("AddSceneByNames");
    OverCallBack = std::move(callBack);
    sceneNameList = sceneNames;
    NextAddSceneByNames();
}

void SceneFrame::NextAddSceneByNames() {
    try {
        engine::Log::Info("NextAddSceneByNames{0}", busy);
        // With names A and B, the first call starts A and leaves B in the list, A's completion
        // starts B, and B's completion finds the list empty and finishes. An empty list from the
        // caller finishes at once, with the callback run before AddSceneByNames returns.
        if (!sceneNameList.empty()) {
            std::string next = sceneNameList.front();
            auto op = engine::SceneManager::LoadSceneAsync(next, engine::LoadSceneMode::Additive);
            op->completed.add(&SceneFrame::NextAddSceneByNamesOver);
            sceneNameList.erase(sceneNameList.begin());
            return;
        }
        engine::Log::Info("NextAddSceneByNames{0}", OverCallBack ? "callback" : "");
        finishRequest();
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
        // Names still in the list need no clearing, as the next add or remove request overwrites
        // it.
        busy = false;
        OverCallBack = nullptr;
    }
}

void SceneFrame::NextAddSceneByNamesOver(engine::Operation<>& op) {
    op.completed.clear();
    NextAddSceneByNames();
}

void SceneFrame::RemoveSceneByNames(CallBack callBack, const std::vector<std::string>& sceneNames) {
    if (busy) return;
    busy = true;
    OverCallBack = std::move(callBack);
    sceneNameList = sceneNames;
    NextRemoveSceneByNames();
}

// Walks the list as NextAddSceneByNames does, with unload operations. Both use sceneNameList, and
// the busy flag keeps it to one request at a time.
void SceneFrame::NextRemoveSceneByNames() {
    try {
        if (!sceneNameList.empty()) {
            std::string next = sceneNameList.front();
            auto op = engine::SceneManager::UnloadSceneAsync(next);
            op->completed.add(&SceneFrame::NextRemoveSceneByNamesOver);
            sceneNameList.erase(sceneNameList.begin());
            return;
        }
        finishRequest();
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
        busy = false;
        OverCallBack = nullptr;
    }
}

void SceneFrame::NextRemoveSceneByNamesOver(engine::Operation<>& op) {
    op.completed.clear();
    NextRemoveSceneByNames();
}

void SceneFrame::SetActiveScene(const std::string& sceneName) { engine::SceneManager::SetActiveScene(sceneName); }

}  // namespace Com::Ostrel::WebARLogicFrame
