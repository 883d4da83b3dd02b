#pragma once
// The resource manager: hands out object templates (and later icons, clips, materials and
// packs) by name, from its caches first, then from the built-in resources at the paths its
// concrete class supplies. One instance lives on the application frame's object for the run.
#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>

#include "clientframe/util/DynValue.h"
#include "engine/assets/Asset.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Component.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace Com::Ostrel::OstrelClientFrame {

class AppResources : public engine::Component {
public:
    using InstanceCallBack = std::function<void(engine::SceneObject*, const std::string&)>;

    inline static engine::Ref<AppResources> Instance;

    // Loaded tables by table name (the file name without folder and extension), in the
    // order each name was first loaded: parsed XML documents, JSON trees (null for a text
    // that read as nothing) and whole texts.
    engine::OrderedMap<std::string, std::shared_ptr<pugi::xml_document>> xmlhash;
    engine::OrderedMap<std::string, DynValue> jsonhash;
    engine::OrderedMap<std::string, std::string> texthash;

    // Cache key to loaded asset ("uiPrefab_" + name, "modelPrefab_" + name, ...).
    engine::OrderedMap<std::string, std::shared_ptr<engine::Asset>> resCache;

    // Set up by the concrete class when the component is created.
    virtual void InitResources() = 0;
    // Built-in resource paths of icons, UI templates and model templates.
    virtual std::string getUIconPath(const std::string& tname) = 0;
    virtual std::string getUIPrefabPath(const std::string& tname) = 0;
    virtual std::string getModelPrefabPath(const std::string& tname) = 0;

    // Loads the built-in resource at `tPath`; when found, names it `tname` and caches it
    // under `cacheResName`.
    std::shared_ptr<engine::Asset> LoadResources(const std::string& tPath, const std::string& tname,
                                                 const std::string& cacheResName);

    // UI object templates.
    std::shared_ptr<engine::ObjectTemplate> loadUIPrefab(const std::string& tname);
    // A new instance named `tname`, or nullptr when there is no such template.
    engine::SceneObject* giveUIPrefab(const std::string& tname);
    // A new instance of `prefabName` named `tname` with a new component of class T added;
    // `callBackFun` runs with the instance and `tname`. nullptr when the template is missing.
    template <class T>
    T* giveUIPrefab(const std::string& prefabName, const std::string& tname, const InstanceCallBack& callBackFun = {}) {
        return withComponent<T>(loadUIPrefab(prefabName), tname, callBackFun);
    }

    // Model object templates, the same way.
    std::shared_ptr<engine::ObjectTemplate> loadModelPrefab(const std::string& tname);
    engine::SceneObject* giveModelPrefab(const std::string& tname);
    template <class T>
    T* giveModelPrefab(const std::string& prefabName, const std::string& tname, const InstanceCallBack& callBackFun = {}) {
        return withComponent<T>(loadModelPrefab(prefabName), tname, callBackFun);
    }
    // The model template itself, not an instance.
    std::shared_ptr<engine::ObjectTemplate> LoadModelObject(const std::string& tname) { return loadModelPrefab(tname); }

protected:
    void onCreate() override;
    void onDestroy() override;

private:
    std::shared_ptr<engine::ObjectTemplate> loadTemplate(const std::string& cacheKey, const std::string& path,
                                                         const std::string& tname);
    static engine::SceneObject* instantiate(const std::shared_ptr<engine::ObjectTemplate>& tpl, const std::string& tname);

    template <class T>
    T* withComponent(const std::shared_ptr<engine::ObjectTemplate>& tpl, const std::string& tname,
                     const InstanceCallBack& callBackFun) {
        engine::SceneObject* o = instantiate(tpl, tname);
        if (!o) return nullptr;
        T* c = o->addComponent<T>();
        if (callBackFun) callBackFun(o, tname);
        return c;
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
