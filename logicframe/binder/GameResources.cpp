/*
 * Loads resources grouped under binder keys and keeps the name lists that seed the start-up load.
 * InitResourceBinder has to finish before a binder load can succeed, because LoadResForBinder
 * looks its key up in the table built there. Loads of several binders run through
 * singleBinderStep, which starts the next binder only from the callback of the one before. The
 * static loads work on the object that InitResources stored in instance.
 */
#include "logicframe/binder/GameResources.h"

#include <exception>

#include "clientframe/update/UpdateResourceManager.h"
#include "engine/core/Log.h"
#include "logicframe/binder/ChildBinderResource.h"
#include "logicframe/binder/ResourceBinderTable.h"

namespace Com::Ostrel::WebARLogicFrame {

using OstrelClientFrame::IndexCallBack;
using OstrelClientFrame::TableResourcesHandler;

void GameResources::InitResources() {
    instance = this;
    // Each list is made present but empty first, which drops names from an earlier call and leaves
    // an empty list, not an absent one, when nothing was registered.
    xmlname_arr.emplace();
    jsonname_arr.emplace();
    txtname_arr.emplace();
    respackname_arr.emplace();
    // The names are copied here, so a name registered after this call does not reach the start-up
    // lists.
    BinderAssetArray(OtherXmls, xmlname_arr);
    BinderAssetArray(OtherJsons, jsonname_arr);
    BinderAssetArray(OtherTexts, txtname_arr);
    BinderAssetArray(OtherRespacks, respackname_arr);
}

void GameResources::InitResourceBinder(std::function<void()> CallBack) {
    GameResources* self = instance.get();
    if (!self) {
        engine::Log::Error("InitResourceBinder: there is no resource manager");
        if (CallBack) CallBack();
        return;
    }
    // The table is requested as an xml, the third argument; packs, txts and jsons are absent.
    self->OtherLoadRes(
        [CallBack] {
            // A std::exception from building the table is logged and goes no further, so CallBack
            // still runs and the caller's sequence continues.
            try {
                TableResourcesHandler::createtablehashforxml<ResourceBinderTable>(
                    "resourcebinder", "name", "name", ResourceBinderTable::ResourceBinderTables);
            } catch (const std::exception& e) {
                engine::Log::Error("装载表数据出错，检查XML数据表结构存在问题{0}", e.what());
            }
            if (CallBack) CallBack();
        },
        {}, std::nullopt, std::vector<std::string>{"resourcebinder"}, std::nullopt, std::nullopt, {});
}

void GameResources::LoadResForBinder(const std::string& key, BinderCallBack CallBack, Preloader preloader,
                                     LoadStartCallBack loadStart) {
    // Logs the reason and answers with one failure name: the key itself, or "resourcebinder" when
    // the table is absent. It captures by reference, which holds because it is only called before
    // this function returns.
    auto fail = [&](const std::string& why, const std::string& what) {
        engine::Log::Error("LoadResForBinder(\"{0}\"): {1}", key, why);
        if (CallBack) CallBack(false, std::vector<std::string>{what});
    };
    GameResources* self = instance.get();
    if (!self) return fail("there is no resource manager", key);
    if (!ResourceBinderTable::ResourceBinderTables) return fail("the binder table is not loaded", "resourcebinder");
    const auto* row = ResourceBinderTable::ResourceBinderTables->get(key);
    if (!row || !*row) return fail("the binder table has no such row", key);
    const ResourceBinderTable& binder = **row;
    // The list order here is respacks, xmls, txts, jsons. They share one type, so a swapped pair
    // would still compile.
    self->OtherLoadRes(
        [CallBack] {
            // The failures are read when the load ends, not when it starts, and an empty list is
            // what makes ok true.
            std::vector<std::string> failures;
            if (GameResources* res = instance.get()) failures = res->lastLoadFailures;
            if (CallBack) CallBack(failures.empty(), failures);
        },
        std::move(preloader), binder.respacks, binder.xmls, binder.txts, binder.jsons, std::move(loadStart));
}

void GameResources::LoadResForSingleBinder(std::optional<std::vector<std::string>> ablekey, BinderCallBack CallBack,
                                           Preloader preloader, LoadStartCallBack loadStart,
                                           IndexCallBack indexCallBack, int index) {
    // One failure list is created per request and shared by its steps, so the final callback sees
    // the failures of every binder loaded.
    singleBinderStep(std::make_shared<std::vector<std::string>>(), std::move(ablekey), std::move(CallBack),
                     std::move(preloader), std::move(loadStart), std::move(indexCallBack), index);
}

// Loads one binder, then calls itself with index + 1 from that load's callback. With two keys from
// index 0 it reports (2, 0), then (2, 1), and at index 2 it ends with CallBack.
void GameResources::singleBinderStep(std::shared_ptr<std::vector<std::string>> failures,
                                     std::optional<std::vector<std::string>> ablekey, BinderCallBack CallBack,
                                     Preloader preloader, LoadStartCallBack loadStart,
                                     IndexCallBack indexCallBack, int index) {
    // An absent list, an empty one or a start index out of range ends here too; with no failures
    // collected, that counts as success.
    if (!ablekey || index < 0 || index >= static_cast<int>(ablekey->size())) {
        if (CallBack) CallBack(failures->empty(), *failures);
        return;
    }
    indexCallBack(static_cast<int>(ablekey->size()), index);
    const std::string key = (*ablekey)[static_cast<std::size_t>(index)];
    LoadResForBinder(
        key,
        [failures, ablekey, CallBack, preloader, loadStart, indexCallBack, index](bool, const std::vector<std::string>& failed) {
            // The bool can be ignored because a failed load always names at least one failure. A
            // failed binder does not stop the ones after it.
            failures->insert(failures->end(), failed.begin(), failed.end());
            singleBinderStep(failures, ablekey, CallBack, preloader, loadStart, indexCallBack, index + 1);
        },
        preloader, loadStart);
}

void GameResources::LoadResForAllBinder(BinderCallBack CallBack, Preloader preloader,
                                        LoadStartCallBack loadStart, IndexCallBack indexCallBack) {
    LoadResForSingleBinder(OstrelClientFrame::UpdateResourceManager::GetAllAbleBinderResource({"NormalRes"}),
                           std::move(CallBack), std::move(preloader), std::move(loadStart), std::move(indexCallBack),
                           0);
}

namespace {
GameResources::NameList* listFor(AppResourceType type) {
    switch (type) {
        case AppResourceType::Xml: return &GameResources::OtherXmls;
        case AppResourceType::Json: return &GameResources::OtherJsons;
        case AppResourceType::Text: return &GameResources::OtherTexts;
        case AppResourceType::Respack: return &GameResources::OtherRespacks;
    }
    // Reached only by a value cast from outside the four enumerators; AddResource then does
    // nothing.
    return nullptr;
}
}  // namespace

void GameResources::AddResource(const std::string& fileName, AppResourceType appResourceType) {
    AddResource(std::vector<std::string>{fileName}, appResourceType);
}

void GameResources::AddResource(const std::vector<std::string>& fileNames, AppResourceType appResourceType) {
    if (NameList* list = listFor(appResourceType)) BinderAssetArray(fileNames, *list);
}

void GameResources::BinderAssetArray(const NameList& otherArray, NameList& assetArray) {
    if (!otherArray || otherArray->empty()) return;
    // An absent target cannot be appended to, so it takes a copy. Otherwise names go to the end in
    // order, and duplicates are kept.
    if (!assetArray) {
        assetArray = otherArray;
        return;
    }
    assetArray->insert(assetArray->end(), otherArray->begin(), otherArray->end());
}

// After this, binder loads answer "the binder table is not loaded" until InitResourceBinder has
// run again. The start-up lists already copied into the instance are not touched.
void GameResources::ResetForRun() {
    OtherXmls.reset();
    OtherJsons.reset();
    OtherTexts.reset();
    OtherRespacks.reset();
    ResourceBinderTable::ResourceBinderTables.reset();
    ChildBinderResource::LoadState.clear();
    ChildBinderResource::ResetForRun();
}

}  // namespace Com::Ostrel::WebARLogicFrame
