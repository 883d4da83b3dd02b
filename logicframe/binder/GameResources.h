#pragma once
// The logic framework's resource manager: the built-in resource paths and the binder-driven
// load operations. One instance lives on the loading frame's object for the run.
#include <functional>
#include <string>

#include "clientframe/resources/AppResources.h"
#include "clientframe/resources/PreLoaderCallBack.h"

namespace Com::Ostrel::WebARLogicFrame {

class GameResources : public OstrelClientFrame::AppResources {
public:
    inline static engine::Ref<GameResources> instance;

    void InitResources() override;
    std::string getUIconPath(const std::string& tname) override { return "UIIcon/" + tname; }
    std::string getUIPrefabPath(const std::string& tname) override { return "UIPrefab/" + tname; }
    // Model templates lie at the root of the built-in resources.
    std::string getModelPrefabPath(const std::string& tname) override { return tname; }

    // Loads and builds the binder table, then calls CallBack.
    static void InitResourceBinder(std::function<void()> CallBack);
    // Loads everything binder `key` lists, then calls CallBack.
    static void LoadResForBinder(const std::string& key, std::function<void()> CallBack,
                                 OstrelClientFrame::PreLoaderCallBack preloader,
                                 std::function<void(const std::string&)> loadStart);
};

}  // namespace Com::Ostrel::WebARLogicFrame
