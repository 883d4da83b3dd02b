#pragma once
// The logic framework's resource manager: the built-in resource paths, the start-up name
// lists and the binder-driven load operations. One instance lives on the loading frame's
// object for the run.
//
// Every binder load ends with exactly one callback. `ok` is false when the binder could not
// be loaded at all (no resource manager, no binder table, no row for the key: each logged as
// an error and answered at once) or when some of its tables or packs failed; `failures`
// names what failed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/resources/AppResources.h"
#include "clientframe/resources/PreLoaderCallBack.h"

namespace Com::Ostrel::WebARLogicFrame {

enum class AppResourceType : std::int32_t { Xml = 0, Json = 1, Text = 2, Respack = 3 };

class GameResources : public OstrelClientFrame::AppResources {
public:
    using BinderCallBack = std::function<void(bool ok, const std::vector<std::string>& failures)>;

    inline static engine::Ref<GameResources> instance;
    // Names registered with AddResource before the instance exists; they join the start-up
    // lists.
    inline static NameList OtherXmls, OtherJsons, OtherTexts, OtherRespacks;

    void InitResources() override;
    std::string getUIconPath(const std::string& tname) override { return "UIIcon/" + tname; }
    std::string getUIPrefabPath(const std::string& tname) override { return "UIPrefab/" + tname; }
    // Model templates lie at the root of the built-in resources.
    std::string getModelPrefabPath(const std::string& tname) override { return tname; }

    // Loads and builds the binder table "resourcebinder", then calls CallBack (at once, with
    // an error line, when there is no resource manager).
    static void InitResourceBinder(std::function<void()> CallBack);
    // Loads everything binder `key` lists, then calls CallBack.
    static void LoadResForBinder(const std::string& key, BinderCallBack CallBack,
                                 OstrelClientFrame::PreLoaderCallBack preloader, LoadStartCallBack loadStart);
    // Loads the binders ablekey[index], ablekey[index + 1], ... one after another, calling
    // indexCallBack(count, i) before binder i, then CallBack (with every failure).
    static void LoadResForSingleBinder(std::optional<std::vector<std::string>> ablekey, BinderCallBack CallBack,
                                       OstrelClientFrame::PreLoaderCallBack preloader, LoadStartCallBack loadStart,
                                       OstrelClientFrame::IndexCallBack indexCallBack, int index);
    // Every installed binder except "NormalRes", the same way from index 0.
    static void LoadResForAllBinder(BinderCallBack CallBack, OstrelClientFrame::PreLoaderCallBack preloader,
                                    LoadStartCallBack loadStart, OstrelClientFrame::IndexCallBack indexCallBack);

    // Appends names to the start-up list of that kind; another type value is ignored.
    static void AddResource(const std::string& fileName, AppResourceType appResourceType);
    static void AddResource(const std::vector<std::string>& fileNames, AppResourceType appResourceType);
    // Appends otherArray to assetArray (which becomes a copy of it when absent); nothing for
    // an absent or empty otherArray.
    static void BinderAssetArray(const NameList& otherArray, NameList& assetArray);

    // Forgets the binder table, the registered names and the per-key pack states.
    static void ResetForRun();

private:
    static void singleBinderStep(std::shared_ptr<std::vector<std::string>> failures,
                                 std::optional<std::vector<std::string>> ablekey, BinderCallBack CallBack,
                                 OstrelClientFrame::PreLoaderCallBack preloader, LoadStartCallBack loadStart,
                                 OstrelClientFrame::IndexCallBack indexCallBack, int index);
};

}  // namespace Com::Ostrel::WebARLogicFrame
