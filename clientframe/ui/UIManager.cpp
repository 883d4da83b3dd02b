/*
 * Keeps windows and stages by name in two maps of references, where a key can outlive its object,
 * so lookups test the reference as well as the key. Opening by type or by class name leads to
 * openWith, which raises a live window or has loadWith instantiate one through an Adder, the piece
 * that knows the component class. Windows become children of a stage, or of the manager when that
 * stage is not there. Closing only deactivates a window; removing destroys it.
 */
#include "clientframe/ui/UIManager.h"

#include "engine/core/Log.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::OstrelClientFrame {

void UIManager::onCreate() {
    initUIManager();
    OpenOrCreateStage(kNormalStage, 0);
    if (auto* canvas = getComponent<engine::Canvas>()) canvas->renderCamera = engine::Ref<engine::Camera>(engine::Camera::main());
}

UINode* UIManager::liveWindow(const std::string& UIname) const {
    const auto* entry = UIhash.get(UIname);
    return entry ? entry->get() : nullptr;
}

UINode* UIManager::openWith(const std::string& UIname, const std::string& prefabName, const std::string& stage,
                            const CallBackFun& callBackFun, const Adder& adder) {
    const std::string templateName = prefabName.empty() ? UIname : prefabName;
    if (!UIhash.contains(UIname)) {
        loadWith(UIname, templateName, stage, callBackFun, adder);
    } else if (UINode* live = liveWindow(UIname)) {
        // A live window is only reactivated and raised: the template, stage and callback passed
        // with this call have no effect on it.
        stagelistui(live);
    } else {
        UIhash.erase(UIname);
        loadWith(UIname, templateName, stage, callBackFun, adder);
    }
    // Looked up again so that a new and a brought-back window take the same path; after a failed
    // load this is null and WindowShown is not raised.
    UINode* shown = liveWindow(UIname);
    if (shown) WindowShown(UIname);
    return shown;
}

UINode* UIManager::loadWith(const std::string& tname, const std::string& prefabName, const std::string& stage,
                            const CallBackFun& callBackFun, const Adder& adder) {
    // The name is in the map without a window while the adder runs, so until the second assignment
    // liveWindow gives nullptr for it.
    UIhash.insert_or_assign(tname, engine::Ref<UINode>());
    // The callback runs inside the adder, before the object gets its window name, its parent and
    // its activation; what it sets of these is overwritten below.
    UINode* window = adder(prefabName, tname, callBackFun);
    if (!window) {
        // The entry stays without a window; the next open tries again.
        engine::Log::Warning("Window \"{0}\" cannot be opened: no window template \"{1}\"", tname, prefabName);
        return nullptr;
    }
    UIhash.insert_or_assign(tname, engine::Ref<UINode>(window));
    engine::SceneObject& o = window->sceneObject();
    o.name(tname);
    UINode* stageNode = nullptr;
    if (!stage.empty()) {
        if (auto* s = UIStageDic.get(stage)) stageNode = s->get();
    }
    // An empty stage name, an unknown stage and a destroyed one all leave stageNode null, which
    // puts the window directly under the manager.
    o.transform().setParent(stageNode ? &stageNode->transform() : &transform(), false);
    o.setActive(true);
    return window;
}

UIManager::Adder UIManager::adderFor(const engine::ClassInfo& info) {
    // The function captures only this pointer, so the ClassInfo has to outlive the Adder.
    const engine::ClassInfo* cls = &info;
    return [cls](const std::string& prefabName, const std::string& tname, const CallBackFun& cb) -> UINode* {
        engine::SceneObject* o = prefabSource ? prefabSource(prefabName, tname) : nullptr;
        if (!o) return nullptr;
        // A registered class need not be a window, hence the checked cast; on failure the fresh
        // instance is destroyed so that it does not stay in the scene.
        auto* node = dynamic_cast<UINode*>(cls->addTo(*o));
        if (!node) {
            engine::Log::Error("{0} is not a window class", cls->name);
            engine::destroy(o);
            return nullptr;
        }
        if (cb) cb(o, tname);
        return node;
    };
}

UINode* UIManager::openlistUIForReflex(const std::vector<std::string>& snodetype_Arr, const std::string& UIname,
                                       const std::string& prefabName, const std::string& stage) {
    if (snodetype_Arr.empty()) return nullptr;
    return openlistUIForReflex(snodetype_Arr.front(), UIname, prefabName, stage);
}

UINode* UIManager::openlistUIForReflex(const std::string& UINodeType, const std::string& UIname,
                                       const std::string& prefabName, const std::string& stage) {
    const engine::ClassInfo* info = engine::TypeRegistry::instance().find(UINodeType);
    if (!info || !info->addTo) {
        engine::Log::Error("No window class named \"{0}\"", UINodeType);
        return nullptr;
    }
    return openWith(UIname, prefabName, stage, {}, adderFor(*info));
}

void UIManager::closeUI(const std::string& UIname) {
    // The map entry stays, so the next open of this name reuses the hidden window with its state.
    if (UINode* w = liveWindow(UIname)) w->sceneObject().setActive(false);
}

void UIManager::removeUI(const std::string& UIname) {
    UINode* w = liveWindow(UIname);
    // A dead entry is left in the map here; openWith replaces it.
    if (!w) return;
    engine::destroy(&w->sceneObject());
    UIhash.erase(UIname);
}

void UIManager::OpenOrCreateStage(const std::string& stageName, int parentid) {
    if (auto* existing = UIStageDic.get(stageName)) {
        if (UINode* s = existing->get()) {
            s->sceneObject().setActive(true);
            return;
        }
        UIStageDic.erase(stageName);  // destroyed behind the manager's back: made again
    }
    const engine::Component* parent = nullptr;
    if (parentid == 0) parent = this;
    else if (parentid == 1) parent = windowCanvas.get();
    // Parent code 1 without a live windowCanvas, or a code other than 0 and 1, ends here with no
    // stage made.
    if (!parent) return;
    UINode* stage = UINode::giveUINode<UINode>(stageName, parent);
    stage->fullListForParent();
    UIStageDic.insert_or_assign(stageName, engine::Ref<UINode>(stage));
}

void UIManager::CloseStage(const std::string& stageName, int) {
    if (auto* s = UIStageDic.get(stageName); s && *s) (*s)->sceneObject().setActive(false);
}

void UIManager::RemoveStage(const std::string& stageName, int) {
    auto* s = UIStageDic.get(stageName);
    if (!s) return;
    // Unlike removeUI, this forgets the name even when the object is already gone.
    if (*s) engine::destroy(&(*s)->sceneObject());
    UIStageDic.erase(stageName);
}

void UIManager::stagelistui(UINode* uiobj) {
    if (!uiobj) return;
    if (!uiobj->sceneObject().activeInHierarchy()) uiobj->sceneObject().setActive(true);
    uiobj->transform().setAsLastSibling();
}

}  // namespace Com::Ostrel::OstrelClientFrame
