#include "clientframe/resources/AppResources.h"

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::OstrelClientFrame {

void AppResources::onCreate() {
    Instance = this;
    InitResources();
}

void AppResources::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

std::shared_ptr<engine::Asset> AppResources::LoadResources(const std::string& tPath, const std::string& tname,
                                                           const std::string& cacheResName) {
    auto tpl = engine::Engine::current().builtin().loadTemplate(tPath);
    if (!tpl) return nullptr;
    // The built-in template is shared; the cached entry is a named copy.
    auto named = std::make_shared<engine::ObjectTemplate>(*tpl);
    named->name(tname);
    resCache.insert_or_assign(cacheResName, named);
    return named;
}

std::shared_ptr<engine::ObjectTemplate> AppResources::loadTemplate(const std::string& cacheKey, const std::string& path,
                                                                   const std::string& tname) {
    if (tname.empty()) return nullptr;
    if (auto* cached = resCache.get(cacheKey)) return std::dynamic_pointer_cast<engine::ObjectTemplate>(*cached);
    return std::dynamic_pointer_cast<engine::ObjectTemplate>(LoadResources(path, tname, cacheKey));
}

std::shared_ptr<engine::ObjectTemplate> AppResources::loadUIPrefab(const std::string& tname) {
    return loadTemplate("uiPrefab_" + tname, getUIPrefabPath(tname), tname);
}

std::shared_ptr<engine::ObjectTemplate> AppResources::loadModelPrefab(const std::string& tname) {
    return loadTemplate("modelPrefab_" + tname, getModelPrefabPath(tname), tname);
}

engine::SceneObject* AppResources::instantiate(const std::shared_ptr<engine::ObjectTemplate>& tpl, const std::string& tname) {
    if (!tpl) return nullptr;
    engine::SceneObject* o = tpl->instantiate();
    if (o) o->name(tname);
    return o;
}

engine::SceneObject* AppResources::giveUIPrefab(const std::string& tname) { return instantiate(loadUIPrefab(tname), tname); }

engine::SceneObject* AppResources::giveModelPrefab(const std::string& tname) {
    return instantiate(loadModelPrefab(tname), tname);
}

}  // namespace Com::Ostrel::OstrelClientFrame
