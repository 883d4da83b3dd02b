/*
 * Keeps the modules by binder name and the one scene tracker in function-local statics, built on
 * first use, so registering does not depend on the initialization order of source files.
 */
#include "app/modules/base/ModuleBinderRegistry.h"

#include "engine/core/Ref.h"
#include "logicframe/tracker/OstrelARTracker.h"

namespace Com::Ostrel::App {

engine::OrderedMap<std::string, ModuleBinder>& ModuleBinderRegistry::binders() {
    static engine::OrderedMap<std::string, ModuleBinder> all;
    return all;
}

void ModuleBinderRegistry::Register(const std::string& binderName, ModuleBinder binder) {
    // A name registered twice keeps the later binder.
    binders().insert_or_assign(binderName, std::move(binder));
}

const ModuleBinder* ModuleBinderRegistry::Find(const std::string& binderName) { return binders().get(binderName); }

namespace {

engine::Ref<WebARLogicFrame::OstrelARTracker>& sceneTracker() {
    static engine::Ref<WebARLogicFrame::OstrelARTracker> tracker;
    return tracker;
}

}  // namespace

// Passing nullptr clears the tracker, and SceneTracker() then returns nullptr.
void ModuleBinderRegistry::SetSceneTracker(WebARLogicFrame::OstrelARTracker* tracker) { sceneTracker() = tracker; }

WebARLogicFrame::OstrelARTracker* ModuleBinderRegistry::SceneTracker() { return sceneTracker().get(); }

}  // namespace Com::Ostrel::App
