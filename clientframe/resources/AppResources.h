#pragma once
// The resource manager: loads data tables and resource packs by name from the two data
// folders, keeps them for the run, and hands out assets (icons, textures, UI and model
// templates, audio and video clips, materials) by name, from its caches first, then from the
// pack the asset table names, then from the built-in resources at the paths its concrete
// class supplies. One instance lives on the application frame's object for the run.
//
// Folders: a file in the writable data folder always wins over the same relative path in the
// packaged one. Tables are "xml/" + name + ".xml", "json/" + name + ".json", "txt/" + name +
// ".txt", read with requests on file:// URLs (writable folder first, then packaged; a table
// that is not in the writable folder at all is asked of the packaged one at once); packs
// are "respack/" + name + ".vpak3d", opened from plain paths on a worker thread.
//
// Load sequences run one item at a time as frame tasks on this component, reporting progress
// (PreLoaderMsg, items done, items in total, fraction of the current pack). A sequence asks
// for all its tables at its start, so that they are read together; each is then stored (or
// skipped), counted and reported in its turn, in list order, as soon as it has arrived. An item that
// cannot be loaded (missing from both folders, a refused name, a corrupt pack, a malformed
// table) is logged as an error, named in lastLoadFailures and counted as done; the sequence
// goes on and always completes. Names that become paths must be plain file names: anything
// else is refused with an error line and touches nothing.
//
// Main thread only.
#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/resources/PreLoaderCallBack.h"
#include "clientframe/resources/ResManagerTable.h"
#include "clientframe/table/TableResourcesHandler.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/util/DynValue.h"
#include "engine/core/Asset.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/ResourcePack.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/VideoClip.h"
#include "engine/core/Component.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/core/FrameTask.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame {

class AppResources : public engine::Component {
public:
    using InstanceCallBack = std::function<void(engine::SceneObject*, const std::string&)>;
    using NameList = std::optional<std::vector<std::string>>;
    using OverCallBack = std::function<void()>;
    // Receives texts about what is being loaded.
    using LoadStartCallBack = std::function<void(const std::string&)>;
    using Preloader = ::Com::Ostrel::OstrelClientFrame::PreLoaderCallBack;
    // A table's store operation: (response text, table name).
    using DataLoadOverFun = std::function<void(const std::string&, const std::string&)>;
    using PackCallBack = std::function<void(const std::shared_ptr<engine::ResourcePack>&)>;
    using IconCallBack = std::function<void(const std::shared_ptr<engine::Sprite>&, const std::string&)>;
    using TextureCallBack = std::function<void(const std::shared_ptr<engine::Texture>&, const std::string&)>;

    AppResources();

    inline static engine::Ref<AppResources> Instance;
    // Base address of a browser build. This platform has none: it is kept as data only.
    inline static std::string WebResourcePath;
    // An OtherLoadRes sequence is running.
    inline static bool isResLoading = false;

    // Version entries (relative path to attribute table with "md5") a browser build may use
    // for cache-busting queries. Nothing fills it here.
    std::optional<XMLHandle::RowDictionary> localResDic;

    OverCallBack LoadOverCallBack;
    OverCallBack SelfOverCallBack;
    Preloader PreLoaderCallBack;

    // Loaded tables by table name (the file name without folder and extension), in the
    // order each name was first loaded: parsed XML documents, JSON trees (null for a text
    // that read as nothing) and whole texts. Loaded packs by pack name.
    engine::OrderedMap<std::string, std::shared_ptr<pugi::xml_document>> xmlhash;
    engine::OrderedMap<std::string, DynValue> jsonhash;
    engine::OrderedMap<std::string, std::string> texthash;
    engine::OrderedMap<std::string, std::shared_ptr<engine::ResourcePack>> abhash;

    // The start-up name lists (set by InitResources) and the packs of a running
    // CurrentLoadRespack.
    NameList xmlname_arr, jsonname_arr, txtname_arr, respackname_arr;
    NameList currentRespackName_arr;

    std::int32_t nowloadstep = 0;  // index of the item being loaded in the current list
    std::int32_t totalcount = 0;   // items done
    std::int32_t totalResNum = 0;  // items in the whole sequence

    // Cache key to loaded asset ("uiPrefab_" + name, "modelPrefab_", "audioClip_",
    // "videoClip_", "material_") and to icon ("UIicon_" + name).
    engine::OrderedMap<std::string, std::shared_ptr<engine::Asset>> resCache;
    engine::OrderedMap<std::string, std::shared_ptr<engine::Sprite>> resSpriteCache;
    // The asset table (asset name to row); absent until the catalog tables are built.
    std::optional<StringRecordDictionary<ResManagerTable>> ResManagerTablehash;

    std::string PreLoaderMsg = "Loading...{0}%";
    // No table request is outstanding.
    bool NoLoading = true;

    // The items (table or pack names) that could not be loaded by the last sequence, in the
    // order they failed; cleared when a sequence starts. Completion callbacks read it.
    std::vector<std::string> lastLoadFailures;

    // Set up by the concrete class when the component is created.
    virtual void InitResources() = 0;
    // Built-in resource paths of icons, UI templates and model templates.
    virtual std::string getUIconPath(const std::string& tname) = 0;
    virtual std::string getUIPrefabPath(const std::string& tname) = 0;
    virtual std::string getModelPrefabPath(const std::string& tname) = 0;

    // ---- Folders ----

    // "file://" + the writable folder (absolute, %-encoded) + "/".
    std::string writableDataUrl() const;
    // The packaged folder's read URL ("jar:file://" + package + "!/assets/" on Android);
    // empty when the run has no packaged folder.
    std::string packagedDataUrl() const;
    // The file a recognition target reads: writable folder + "/target/" + file when it
    // exists, else packaged folder + "/target/" + file. nullopt (with an error line) for a
    // name that is not a plain file name.
    static std::optional<std::filesystem::path> targetFilePath(const std::string& file);

    // ---- Load sequences ----

    // The start-up lists: XML, JSON, text tables, then packs; `loadover` at the end.
    void startLoadRes(OverCallBack loadover, Preloader preloader);
    // The sum of the four start-up list lengths (absent lists count 0).
    std::int32_t BeginTotalResNum() const;
    // Waits until no other such sequence runs, then loads the given XML, JSON and text tables
    // and packs in that order (any list may be absent) and calls `loadover`.
    void OtherLoadRes(OverCallBack loadover, Preloader preloader, NameList respackArr, NameList xmlArr,
                      NameList txtArr, NameList jsonArr, LoadStartCallBack loadStart = {});
    // Only the given packs, with its own counters; nothing for an absent list.
    void CurrentLoadRespack(NameList abname_arr, OverCallBack OverCallback, Preloader preloader);
    // The pack stage on its own (from nowloadstep), ending the sequence.
    void loadRespack(NameList respack_arr, LoadStartCallBack loadStart = {});
    // The table stage on its own: each named table of one kind, then AllLoadOver.
    void DoLoadDateRes(NameList resname_arr, const std::string& dataExt, const std::string& dataType,
                       const std::string& dataPath, DataLoadOverFun DataLoadOver, OverCallBack AllLoadOver,
                       LoadStartCallBack loadStart = {});
    // Requests one table; NoLoading turns true once it is stored or has failed.
    void LoadAndCreateData(const std::string& dataName, const std::string& dataExt, const std::string& dataType,
                           const std::string& dataPath, DataLoadOverFun DataLoadOver, LoadStartCallBack loadStart = {});
    // Store one received table (counted and reported first). A malformed XML or JSON text
    // is logged and not stored.
    void XmlDataLoadOver(const std::string& downloadText, const std::string& resName);
    void JsonDataLoadOver(const std::string& downloadText, const std::string& resName);
    void TextDataLoadOver(const std::string& downloadText, const std::string& resName);
    // One pack, asynchronously: `completeCallBack` receives it, or nullptr when it could not
    // be opened from either folder (logged).
    void loadABresAsync(const std::string& abname, PackCallBack completeCallBack, LoadStartCallBack loadStart = {});
    // One pack, at once: whether it is loaded.
    bool loadABres(const std::string& abname);
    // "?" + the MD5 localResDic holds for the relative path, or the empty text.
    std::string CheckResMd5ForWeb(const std::string& sPath) const;

    // ---- Asset getters ----

    // The asset `resname` of kind `type` (empty: any) from pack `abname`, loading the pack
    // at once when needed; nullptr when either is missing.
    std::shared_ptr<engine::Asset> giveresforAB(const std::string& resname, const std::string& abname,
                                                const std::string& type = {});

    void GiveUIcon(const std::string& iconName, const IconCallBack& callbackfun, const OverCallBack& unloadCallBack = {});
    std::shared_ptr<engine::Sprite> LoadSprite(const std::string& iconName);
    void GiveUITexture(const std::string& iconName, const TextureCallBack& callbackfun);

    // Loads the built-in template at `tPath`; when found, names it `tname` and caches it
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

    // Clips and materials: from the asset table's pack only.
    std::shared_ptr<engine::AudioClip> LoadAudioClip(const std::string& clipName);
    std::shared_ptr<engine::AudioClip> GiveAudioClip(const std::string& clipName) { return LoadAudioClip(clipName); }
    std::shared_ptr<engine::VideoClip> LoadVideoClip(const std::string& clipName);
    std::shared_ptr<engine::VideoClip> GiveVideoClip(const std::string& clipName) { return LoadVideoClip(clipName); }
    std::shared_ptr<engine::Material> LoadMaterial(const std::string& materialName);
    std::shared_ptr<engine::Material> GiveMaterial(const std::string& materialName) { return LoadMaterial(materialName); }

protected:
    void onCreate() override;
    void onDestroy() override;

private:
    engine::FrameTask<> otherLoadResTask(OverCallBack loadover, Preloader preloader, NameList respackArr,
                                       NameList xmlArr, NameList txtArr, NameList jsonArr, LoadStartCallBack loadStart);
    engine::FrameTask<> startLoadResTask();
    engine::FrameTask<> currentLoadRespackTask();
    engine::FrameTask<> tableStage(NameList names, std::string dataExt, std::string dataType, std::string dataPath,
                                 DataLoadOverFun store, LoadStartCallBack loadStart);
    engine::FrameTask<> packStage(NameList names, LoadStartCallBack loadStart);
    // One table's read: the writable folder's file, else the packaged folder's.
    struct TableRead {
        std::string relative;
        std::string address;               // of the last request
        std::shared_ptr<engine::HttpRequest> request;
        bool done = false;
        std::optional<std::string> text;   // the table, or nothing when it could not be read
        std::string error;                 // why not
        bool claimed = false;              // its turn has come
        std::uint64_t sequence = 0;        // the sequence that began it ahead of its turn
        std::function<void()> onDone;      // set by its turn when that comes first
    };
    std::shared_ptr<TableRead> beginTableRead(const std::string& relative);
    // Begins the reads of a list of tables ahead of their turns (refused names are left to
    // their turn).
    void beginTableReads(const NameList& names, const std::string& dataPath, const std::string& dataExt,
                         std::uint64_t sequence);
    // Drops the reads `sequence` began and its turns did not take.
    void dropUnclaimedReads(std::uint64_t sequence);
    // A load sequence's number, held for as long as the sequence runs: the reads it began
    // and never took (it was stopped, or a table was left out) are dropped when it ends.
    struct SequenceReads {
        explicit SequenceReads(AppResources* owner);
        ~SequenceReads();
        SequenceReads(const SequenceReads&) = delete;
        SequenceReads& operator=(const SequenceReads&) = delete;
        engine::Ref<AppResources> owner;
        std::uint64_t sequence;
    };
    void requestTable(const std::shared_ptr<TableRead>& read, bool writable);
    // Opens one pack (writable folder, then packaged) with per-frame progress; nullptr (logged) when it cannot.
    engine::FrameTask<std::shared_ptr<engine::ResourcePack>> openPack(std::string abname);
    // A pack's opening begun with its sequence, ahead of its turn (taken by openPack unless
    // the folders' content changed since it began).
    struct PackOpen {
        std::string name;
        std::filesystem::path file;
        std::shared_ptr<engine::PackOpening> opening;
        std::uint64_t content = 0;  // DataFolders::contentGeneration() when it began
    };
    // Begins opening the packs of a list that are not held yet, each from the first folder
    // that has its file, so that they open while the sequence reads its tables.
    void beginPackOpens(const NameList& names);
    // The first folder's file of a pack (writable, then packaged), when either has it.
    std::optional<std::filesystem::path> packFile(const std::string& relative) const;
    engine::FrameTask<> loadABresTask(std::string abname, PackCallBack completeCallBack);

    // The end of the pack stage: callbacks, then the sequence flag released.
    void finishSequence();
    // A table that could not be had: logged already; counted, reported, named.
    void skipTable(const std::string& dataName);
    void report(float fraction);
    void storeDataFor(const std::string& dataType, const std::string& text, const std::string& name);
    // The pack file of `abname` in each folder, or nullopt for a refused name (logged).
    std::optional<std::string> packRelative(const std::string& abname) const;
    void addPack(const std::string& abname, std::shared_ptr<engine::ResourcePack> pack);
    // The asset table's pack for `name`, or nullptr when the table does not list it.
    const ResManagerTable* listed(const std::string& name) const;
    template <class T>
    std::shared_ptr<T> packAsset(const std::string& prefix, const std::string& name);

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

    // This instance holds isResLoading (released when it is destroyed mid-sequence).
    bool holdsResLoading_ = false;
    // Table reads in flight or waiting for their turn; dropped (cancelled) with this component.
    std::vector<std::shared_ptr<TableRead>> tableReads_;
    // Pack openings begun ahead of their turn; dropped with this component or the next sequence.
    std::vector<PackOpen> packOpens_;
    std::uint64_t sequence_ = 0;  // load sequences started
};

}  // namespace Com::Ostrel::OstrelClientFrame
