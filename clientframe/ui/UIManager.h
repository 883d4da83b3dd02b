#pragma once
// A UI manager: a UI node on a canvas that opens and closes windows by name. Below it sit
// named stages (full-size layers); windows are instances of UI object templates placed on
// a stage and remembered by window name. Opening a window that exists brings it back and to
// the front; opening one that does not exist instantiates its template.
#include <functional>
#include <string>
#include <vector>

#include "clientframe/node/UINode.h"
#include "engine/core/Action.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"

namespace engine {
struct ClassInfo;
}

namespace Com::Ostrel::OstrelClientFrame {

class UIManager : public UINode {
public:
    // The stage every window opens on unless told otherwise; each manager makes it when created.
    static constexpr const char* kNormalStage = "NormalStage";

    // Runs once when a window is instantiated, with its scene object and its window name.
    using CallBackFun = std::function<void(engine::SceneObject*, const std::string&)>;

    // Window name to window. An entry whose window was destroyed (or never came) counts as
    // absent and is replaced on the next open.
    engine::OrderedMap<std::string, engine::Ref<UINode>> UIhash;
    engine::OrderedMap<std::string, engine::Ref<UINode>> UIStageDic;
    // The alternative parent of stages (stage parent code 1).
    engine::Ref<UINode> windowCanvas;

    // Raised with a window's name whenever a window shows: opened or brought back through a
    // manager, or a window placed in a scene when it first shows.
    inline static engine::Action<const std::string&> WindowShown;

    virtual void initUIManager() = 0;
    virtual void initUIList() {}

    // Opens the window `UIname` (template `prefabName`, the same name when empty) on `stage`
    // (empty: the manager itself) and returns its component of class C, or nullptr.
    template <class C>
    C* openlistUI(const std::string& UIname, const std::string& prefabName = "", const std::string& stage = "",
                  const CallBackFun& callBackFun = {}) {
        static_assert(std::is_base_of_v<UINode, C>, "windows are UI nodes");
        UINode* w = openWith(UIname, prefabName, stage, callBackFun, adderFor<C>());
        return w ? w->sceneObject().getComponent<C>() : nullptr;
    }
    template <class C>
    C* loadnewUI(const std::string& tname, const std::string& prefabName, const std::string& stage,
                 const CallBackFun& callBackFun = {}) {
        UINode* w = loadWith(tname, prefabName.empty() ? tname : prefabName, stage, callBackFun, adderFor<C>());
        return w ? w->sceneObject().getComponent<C>() : nullptr;
    }
    template <class C>
    C* openlistUIWithReflex(const std::string& UIname, const std::string& prefabName = "", const std::string& stage = "") {
        return openlistUI<C>(UIname, prefabName, stage, {});
    }
    // The window class chosen at run time by registered class name (the first of a list).
    UINode* openlistUIForReflex(const std::vector<std::string>& snodetype_Arr, const std::string& UIname,
                                const std::string& prefabName = "", const std::string& stage = "");
    UINode* openlistUIForReflex(const std::string& UINodeType, const std::string& UIname,
                                const std::string& prefabName = "", const std::string& stage = "");

    // Hides the window; nothing for a name without a live window.
    void closeUI(const std::string& UIname);
    // Destroys the window and forgets the name; nothing for a name without a live window.
    void removeUI(const std::string& UIname);

    // Shows the stage, creating it under the manager (0) or under windowCanvas (1).
    void OpenOrCreateStage(const std::string& stageName, int parentid = 0);
    void CloseStage(const std::string& stageName, int parentid = 0);
    // Destroys the stage with its windows; their names stay as dead entries.
    void RemoveStage(const std::string& stageName, int parentid = 0);
    // Brings a window back: active again, and last among its siblings (drawn on top).
    void stagelistui(UINode* uiobj);

    // The live window of a name, or nullptr.
    UINode* liveWindow(const std::string& UIname) const;

protected:
    void onCreate() override;

private:
    using Adder = std::function<UINode*(const std::string& prefabName, const std::string& tname, const CallBackFun&)>;
    template <class C>
    static Adder adderFor() {
        return [](const std::string& prefabName, const std::string& tname, const CallBackFun& cb) -> UINode* {
            engine::SceneObject* o = prefabSource ? prefabSource(prefabName, tname) : nullptr;
            C* window = o ? o->addComponent<C>() : nullptr;
            if (window && cb) cb(o, tname);
            return window;
        };
    }
    static Adder adderFor(const engine::ClassInfo& info);
    UINode* openWith(const std::string& UIname, const std::string& prefabName, const std::string& stage,
                     const CallBackFun& callBackFun, const Adder& adder);
    UINode* loadWith(const std::string& tname, const std::string& prefabName, const std::string& stage,
                     const CallBackFun& callBackFun, const Adder& adder);
};

}  // namespace Com::Ostrel::OstrelClientFrame
