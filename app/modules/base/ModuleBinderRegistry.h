#pragma once
// The content modules a scene without the main menu can run (the stand-alone dinosaur scene),
// each by the name of its binder resource: the content group it needs (downloaded when the
// server has a newer one, then its binder's packs and tables loaded and the catalog rebuilt),
// its own loading (its binder resource's StartLoadAssetArray) and the template of its manager,
// made once that loading has called back. A scene's root lists the names it runs, in order,
// in its template; the app registers each module here (app/AppTypes.cpp). Such a scene also
// names the one tracker its modules bind to (SetSceneTracker); a module's manager takes it where
// no main logic manager runs (ContentModuleManager::findTracker).
#include <functional>
#include <string>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::WebARLogicFrame {
class OstrelARTracker;
}

namespace Com::Ostrel::App {

struct ModuleBinder {
    using LoadOverCallBack = std::function<void()>;
    // The content group (update key and binder key) of the module's content; may be empty.
    std::string contentGroup;
    // The object template of the module's manager.
    std::string managerTemplate;
    // Loads what the module loads itself, then calls back (always, also on failure).
    std::function<void(LoadOverCallBack)> StartLoadAssetArray;
};

class ModuleBinderRegistry {
public:
    // Registers (or replaces) the module of a binder resource's name.
    static void Register(const std::string& binderName, ModuleBinder binder);
    // The module of that name, or nullptr.
    static const ModuleBinder* Find(const std::string& binderName);
    // The tracker of the scene that runs the modules without the main menu, while it lives.
    static void SetSceneTracker(WebARLogicFrame::OstrelARTracker* tracker);
    static WebARLogicFrame::OstrelARTracker* SceneTracker();

private:
    static engine::OrderedMap<std::string, ModuleBinder>& binders();
};

}  // namespace Com::Ostrel::App
