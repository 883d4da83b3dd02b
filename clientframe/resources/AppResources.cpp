/*
 * Loads named tables and resource packs over several frames, keeps the results by name, and hands
 * out sprites, templates, clips and materials. A load sequence asks for its tables and begins its
 * pack openings ahead, then takes them one by one as XML, JSON, text and packs, so that waiting
 * overlaps while storing stays in order. The stages share nowloadstep, totalcount and the
 * callbacks; a table's turn ends when NoLoading is set, and finishSequence closes the pack stage.
 * The shared isResLoading flag makes an OtherLoadRes sequence wait for the one before it. Getters
 * look in a cache, then in the pack listed for the name; sprites and templates that are not listed
 * come from the built-in resources.
 */
#include "clientframe/resources/AppResources.h"

#include <exception>
#include <system_error>

#include "clientframe/loader/DataFolders.h"
#include "clientframe/node/GameNode.h"
#include "clientframe/node/UINode.h"
#include "clientframe/table/JsonHandle.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/PackOpening.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/device/Device.h"
#include "engine/net/HttpRequest.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

namespace {

using DataFolders::packagedFolder;
using DataFolders::writableFolder;

std::string urlPath(const std::string& path) { return engine::HttpRequest::encodeUrlPath(path); }

// The error_code overload is used so that a missing or unreadable path gives false instead of an
// exception.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A null list counts as 0, so a stage given no list ends at once and adds nothing to the progress
// total.
std::int32_t lengthOf(const AppResources::NameList& list) {
    return list ? static_cast<std::int32_t>(list->size()) : 0;
}

}  // namespace

AppResources::AppResources() = default;

// The hooks installed here look Instance up when they are called and do not capture this
// component. They stay installed after onDestroy and then give nullptr or an empty LoadedTables.
void AppResources::onCreate() {
    Instance = this;
    // The node classes make their templates through whichever resource manager runs now.
    UINode::prefabSource = [](const std::string& prefabName, const std::string& tname) -> engine::SceneObject* {
        return Instance ? instantiate(Instance->loadUIPrefab(prefabName), tname) : nullptr;
    };
    GameNode::prefabSource = [](const std::string& prefabName, const std::string& tname) -> engine::SceneObject* {
        return Instance ? instantiate(Instance->loadModelPrefab(prefabName), tname) : nullptr;
    };
    // The record builders read whichever resource manager's tables run now.
    TableResourcesHandler::loadedTables = [] {
        // Hands out the addresses of the maps themselves, so tables stored after this call are
        // seen through them too. The addresses are good while this component lives.
        return Instance ? TableResourcesHandler::LoadedTables{&Instance->xmlhash, &Instance->jsonhash}
                        : TableResourcesHandler::LoadedTables{};
    };
    xmlhash.clear();
    jsonhash.clear();
    texthash.clear();
    abhash.clear();
    InitResources();
}

// The reads go first, so that no arriving table is stored into the maps cleared below. Packs leave
// the asset database here as well, since it would otherwise go on resolving names through them.
void AppResources::onDestroy() {
    tableReads_.clear();  // cancelled: their tables are not stored
    packOpens_.clear();
    // isResLoading is shared between instances and outlives this one. It is lowered here when this
    // component's own sequence raised it; left up, it would keep later OtherLoadRes sequences
    // waiting.
    if (holdsResLoading_) {
        holdsResLoading_ = false;
        isResLoading = false;
    }
    if (engine::AssetDatabase::hasCurrent()) {
        for (const auto& [name, pack] : abhash) engine::AssetDatabase::current().removeResolver(pack.get());
    }
    xmlhash.clear();
    jsonhash.clear();
    // Another manager may already have taken over Instance in its onCreate; that one must stay.
    if (Instance.get() == this) Instance.reset();
}

// ---- Folders ----

std::string AppResources::writableDataUrl() const { return DataFolders::writableDataUrl(); }

std::string AppResources::packagedDataUrl() const { return DataFolders::packagedDataUrl(); }

// Prefers the copy in the writable folder. The packaged path is returned without checking that the
// file exists, so nullopt means a refused name, not a missing file.
std::optional<fs::path> AppResources::targetFilePath(const std::string& file) {
    if (auto why = engine::SafePath::whyUnsafe(file, 1); !why.empty()) {
        engine::Log::Error("Target file \"{0}\" refused: {1}", file, why);
        return std::nullopt;
    }
    const fs::path writable = writableFolder();
    if (!writable.empty() && isFile(writable / "target" / file)) return writable / "target" / file;
    return packagedFolder() / "target" / file;
}

// ---- Load sequences ----

std::int32_t AppResources::BeginTotalResNum() const {
    // Three XML tables, two JSON tables, a null text list and one pack give 3 + 2 + 0 + 1 = 6.
    return lengthOf(xmlname_arr) + lengthOf(jsonname_arr) + lengthOf(txtname_arr) + lengthOf(respackname_arr);
}

// The fraction is the progress inside the current item, not of the whole: with totalcount 5,
// totalResNum 6 and fraction 0.5, the sixth item is half done.
void AppResources::report(float fraction) { PreLoaderCallBack(PreLoaderMsg, totalcount, totalResNum, fraction); }

// Counters and callbacks are set before the task starts, because its stages report through them
// from the first table on.
void AppResources::startLoadRes(OverCallBack loadover, Preloader preloader) {
    LoadOverCallBack = std::move(loadover);
    PreLoaderCallBack = std::move(preloader);
    totalResNum = BeginTotalResNum();
    totalcount = 0;
    lastLoadFailures.clear();
    startTask("startLoadRes", startLoadResTask());
}

engine::FrameTask<> AppResources::startLoadResTask() {
    // Every table of the sequence is asked for at once; each is stored in its turn.
    const SequenceReads reads(this);
    beginTableReads(xmlname_arr, "xml/", ".xml", reads.sequence);
    beginTableReads(jsonname_arr, "json/", ".json", reads.sequence);
    beginTableReads(txtname_arr, "txt/", ".txt", reads.sequence);
    beginPackOpens(respackname_arr);
    {
        // The empty store makes LoadAndCreateData choose the storing method by the type string,
        // here "xml".
        engine::FrameTask<> t = tableStage(xmlname_arr, ".xml", "xml", "xml/", {}, {});
        co_await std::move(t);
    }
    {
        engine::FrameTask<> t = tableStage(jsonname_arr, ".json", "json", "json/", {}, {});
        co_await std::move(t);
    }
    {
        engine::FrameTask<> t = tableStage(txtname_arr, ".txt", "txt", "txt/", {}, {});
        co_await std::move(t);
    }
    // packStage counts on from the present value, and the text stage leaves its own count there:
    // after two text tables it is 2, and the first two packs would be passed over without this
    // reset.
    nowloadstep = 0;
    engine::FrameTask<> packs = packStage(respackname_arr, {});
    co_await std::move(packs);
}

// The lists come in as packs, XML, text, JSON but are loaded as XML, JSON, text, packs.
void AppResources::OtherLoadRes(OverCallBack loadover, Preloader preloader, NameList respackArr, NameList xmlArr,
                                NameList txtArr, NameList jsonArr, LoadStartCallBack loadStart) {
    // The callbacks travel inside the task and are put into the members when its turn comes.
    // Setting them here would replace those of a sequence still running.
    startTask("OtherLoadRes", otherLoadResTask(std::move(loadover), std::move(preloader), std::move(respackArr),
                                               std::move(xmlArr), std::move(txtArr), std::move(jsonArr),
                                               std::move(loadStart)));
}

engine::FrameTask<> AppResources::otherLoadResTask(OverCallBack loadover, Preloader preloader, NameList respackArr,
                                                 NameList xmlArr, NameList txtArr, NameList jsonArr,
                                                 LoadStartCallBack loadStart) {
    // Every table of the sequence is asked for at once, and each is stored in its turn. A
    // sequence that must wait for another asks for its tables before it waits, so that they
    // are there when its turn comes; it asks again if the folders' content changed meanwhile.
    const SequenceReads reads(this);
    auto beginReads = [&] {
        beginTableReads(xmlArr, "xml/", ".xml", reads.sequence);
        beginTableReads(jsonArr, "json/", ".json", reads.sequence);
        beginTableReads(txtArr, "txt/", ".txt", reads.sequence);
    };
    // Whether there was a wait is noted before waiting, since afterwards the flag is down in
    // either case.
    const bool waits = isResLoading;
    const std::uint64_t content = DataFolders::contentGeneration();
    if (waits) beginReads();
    co_await engine::WaitUntil{[] { return !isResLoading; }};
    if (waits && DataFolders::contentGeneration() != content) dropUnclaimedReads(reads.sequence);
    // Three cases: without a wait the reads begin here; after a wait with unchanged content the
    // earlier reads are used; after a wait in which the generation went, say, from 4 to 5, the
    // earlier reads have been dropped and are begun anew.
    if (!waits || DataFolders::contentGeneration() != content) beginReads();
    // Nothing between the end of the wait and this line suspends, so the flag is up again before
    // this task next gives way. The member beside it records that this instance raised it, for
    // onDestroy.
    isResLoading = true;
    holdsResLoading_ = true;
    LoadOverCallBack = std::move(loadover);
    PreLoaderCallBack = std::move(preloader);
    totalResNum = lengthOf(respackArr) + lengthOf(xmlArr) + lengthOf(txtArr) + lengthOf(jsonArr);
    totalcount = 0;
    lastLoadFailures.clear();
    // Begun after the wait, unlike the tables: beginPackOpens empties packOpens_ first and would
    // throw away the openings of the sequence being waited for.
    beginPackOpens(respackArr);
    {
        engine::FrameTask<> t = tableStage(xmlArr, ".xml", "xml", "xml/", {}, loadStart);
        co_await std::move(t);
    }
    {
        engine::FrameTask<> t = tableStage(jsonArr, ".json", "json", "json/", {}, loadStart);
        co_await std::move(t);
    }
    {
        engine::FrameTask<> t = tableStage(txtArr, ".txt", "txt", "txt/", {}, loadStart);
        co_await std::move(t);
    }
    nowloadstep = 0;
    engine::FrameTask<> packs = packStage(respackArr, loadStart);
    co_await std::move(packs);
}

// A null list returns without calling either callback, while an empty list still runs the task and
// calls OverCallback. This path leaves isResLoading and SelfOverCallBack alone.
void AppResources::CurrentLoadRespack(NameList abname_arr, OverCallBack OverCallback, Preloader preloader) {
    if (!abname_arr) return;
    currentRespackName_arr = std::move(abname_arr);
    nowloadstep = 0;
    totalcount = 0;
    totalResNum = lengthOf(currentRespackName_arr);
    LoadOverCallBack = std::move(OverCallback);
    PreLoaderCallBack = std::move(preloader);
    lastLoadFailures.clear();
    startTask("CurrentLoadRespack", currentLoadRespackTask());
}

engine::FrameTask<> AppResources::currentLoadRespackTask() {
    // A copy, because another call may replace currentRespackName_arr while this task is
    // suspended.
    const std::vector<std::string> names = currentRespackName_arr ? *currentRespackName_arr : std::vector<std::string>{};
    while (nowloadstep < static_cast<std::int32_t>(names.size())) {
        engine::FrameTask<> t = loadABresTask(names[static_cast<std::size_t>(nowloadstep)], {});
        co_await std::move(t);
        ++nowloadstep;
        // A pack that failed to open is counted as well, so the bar still reaches the total; its
        // name is in lastLoadFailures.
        ++totalcount;
        report(0);
    }
    engine::Log::Info("当前AB包加载完成");
    PreLoaderCallBack.clear();
    // Taken out and cleared before the call: the callback may start another load and install its
    // own LoadOverCallBack, which clearing afterwards would wipe out.
    OverCallBack over = std::move(LoadOverCallBack);
    LoadOverCallBack = nullptr;
    if (over) over();
}

void AppResources::loadRespack(NameList respack_arr, LoadStartCallBack loadStart) {
    startTask("loadRespack", packStage(std::move(respack_arr), std::move(loadStart)));
}

// Goes on from whatever nowloadstep holds on entry and does not reset it. Each pack has its turn
// through loadABresTask, and the sequence is finished even when the list is null or empty.
engine::FrameTask<> AppResources::packStage(NameList names, LoadStartCallBack) {
    const std::int32_t count = lengthOf(names);
    while (nowloadstep < count) {
        engine::FrameTask<> t = loadABresTask((*names)[static_cast<std::size_t>(nowloadstep)], {});
        co_await std::move(t);
        ++nowloadstep;
        ++totalcount;
        report(0);
    }
    finishSequence();
}

void AppResources::finishSequence() {
    engine::Log::Info("数据表加载完成");
    PreLoaderCallBack.clear();
    // A callback may start the next sequence or end this component: take what is needed first.
    OverCallBack self = SelfOverCallBack;
    // The locals are copies, so they stay valid if a callback replaces the members.
    // SelfOverCallBack runs first; if it throws, the other is not called.
    OverCallBack over = LoadOverCallBack;
    // Ownership is given up before the callbacks. If one of them destroys this component,
    // onDestroy leaves the shared flag alone and the last line of this method lowers it.
    holdsResLoading_ = false;
    try {
        if (self) self();
        if (over) over();
    } catch (const std::exception& e) {
        engine::Log::Error("Load sequence completion failed: {0}", e.what());
    }
    // Lowered after the callbacks, so a sequence started by one of them through OtherLoadRes waits
    // until both have returned. The catch above lets this line run after a callback has thrown a
    // std::exception.
    isResLoading = false;
}

// Runs a single table stage outside a full sequence; totalcount and totalResNum are not reset, so
// progress adds to the present count. A DataLoadOver passed in must lead to NoLoading being set,
// as the three DataLoadOver methods do, because tableStage waits for it.
void AppResources::DoLoadDateRes(NameList resname_arr, const std::string& dataExt, const std::string& dataType,
                                 const std::string& dataPath, DataLoadOverFun DataLoadOver, OverCallBack AllLoadOver,
                                 LoadStartCallBack loadStart) {
    // With nothing to load, AllLoadOver is called within this call and no task is started.
    if (!resname_arr || resname_arr->empty()) {
        if (AllLoadOver) AllLoadOver();
        return;
    }
    // The coroutine takes its arguments by value because it outlives this call, and with it the
    // strings that dataExt, dataType and dataPath refer to.
    struct Run {
        static engine::FrameTask<> go(AppResources* self, NameList names, std::string ext, std::string type,
                                    std::string path, DataLoadOverFun store, OverCallBack over,
                                    LoadStartCallBack loadStart) {
            engine::FrameTask<> t = self->tableStage(std::move(names), std::move(ext), std::move(type), std::move(path),
                                                   std::move(store), std::move(loadStart));
            co_await std::move(t);
            if (over) over();
        }
    };
    startTask("DoLoadDateRes", Run::go(this, std::move(resname_arr), dataExt, dataType, dataPath,
                                       std::move(DataLoadOver), std::move(AllLoadOver), std::move(loadStart)));
}

// Takes the tables strictly one after another: the next name is not touched until the current one
// has been stored or skipped, even when its text arrived long before.
engine::FrameTask<> AppResources::tableStage(NameList names, std::string dataExt, std::string dataType,
                                           std::string dataPath, DataLoadOverFun store, LoadStartCallBack loadStart) {
    nowloadstep = 0;
    const std::int32_t count = lengthOf(names);
    while (nowloadstep < count) {
        // Must be cleared before the call below. That call can end the turn at once, for a refused
        // name or a read already done, and clearing afterwards would lose the signal and leave the
        // stage waiting.
        NoLoading = false;
        LoadAndCreateData((*names)[static_cast<std::size_t>(nowloadstep)], dataExt, dataType, dataPath, store,
                          loadStart);
        co_await engine::WaitUntil{[this] { return NoLoading; }};
        ++nowloadstep;
    }
}

void AppResources::LoadAndCreateData(const std::string& dataName, const std::string& dataExt,
                                     const std::string& dataType, const std::string& dataPath,
                                     DataLoadOverFun DataLoadOver, LoadStartCallBack) {
    // "xml/", "item" and ".xml" give "xml/item.xml". beginTableReads has to build the same string,
    // because a read begun ahead is found by comparing it.
    const std::string relative = dataPath + dataName + dataExt;
    if (auto why = engine::SafePath::whyUnsafe(relative, 2); !why.empty()) {
        engine::Log::Error("资源加载错误:001,{0},refused table name: {1}", dataName, why);
        // A refused name still has to end its turn, or the stage would not move on.
        skipTable(dataName);
        return;
    }
    DataLoadOverFun store = DataLoadOver;
    if (!store) {
        // The captured this is used through finish, which first checks that the component still
        // exists.
        store = [this, dataType](const std::string& text, const std::string& name) { storeDataFor(dataType, text, name); };
    }
    // The read a sequence began for this table, else a read begun now.
    std::shared_ptr<TableRead> read;
    // Claimed reads are passed over, so a name listed twice takes two separate reads instead of
    // waiting twice on the same one.
    auto it = std::find_if(tableReads_.begin(), tableReads_.end(),
                           [&](const auto& r) { return !r->claimed && r->relative == relative; });
    if (it != tableReads_.end()) {
        read = *it;
    } else {
        // Reached when no sequence asked ahead, as with DoLoadDateRes.
        read = beginTableRead(relative);
        tableReads_.push_back(read);
    }
    // From here on dropUnclaimedReads leaves the read alone, since a stage is waiting for it.
    read->claimed = true;
    // Holds the read weakly: this closure is kept in the read's own onDone, and a shared pointer
    // would make the read keep itself alive.
    auto finish = [self = engine::Ref<AppResources>(this), weak = std::weak_ptr<TableRead>(read), dataName, store] {
        auto done = weak.lock();
        AppResources* me = self.get();
        if (!done || !me) return;
        // Off the list before storing, while the local shared pointer keeps the text alive for the
        // store call.
        std::erase(me->tableReads_, done);
        // No text means that the last request tried has failed; address and error are those of
        // that request.
        if (!done->text) {
            engine::Log::Error("资源加载错误:001,{0},{1} {2}", dataName, done->address, done->error);
            return me->skipTable(dataName);
        }
        store(*done->text, dataName);
    };
    // A read begun ahead may be over before its turn, in which case nobody would call onDone any
    // more; it is finished here in the same call.
    if (read->done) finish();
    else read->onDone = std::move(finish);
}

// The caller has to put the result into tableReads_. The request's completion holds the read
// weakly, so a read nobody keeps is gone, with its request, before its text arrives.
std::shared_ptr<AppResources::TableRead> AppResources::beginTableRead(const std::string& relative) {
    auto read = std::make_shared<TableRead>();
    read->relative = relative;
    // The writable folder first; a table that is not there is read from the packaged folder
    // straight away (no request that must fail first), and a failed read there is retried
    // once in the packaged folder.
    requestTable(read, !DataFolders::nothingAt(writableFolder(), relative));
    return read;
}

void AppResources::beginTableReads(const NameList& names, const std::string& dataPath, const std::string& dataExt,
                                   std::uint64_t sequence) {
    if (!names) return;
    for (const auto& name : *names) {
        const std::string relative = dataPath + name + dataExt;
        if (!engine::SafePath::whyUnsafe(relative, 2).empty()) continue;  // refused when its turn comes
        tableReads_.push_back(beginTableRead(relative));
        // The number lets dropUnclaimedReads tell this sequence's reads from those of another
        // sequence that is still waiting.
        tableReads_.back()->sequence = sequence;
    }
}

// Claimed reads stay because a stage waits for their onDone. Removing the others releases them,
// and their completions then find nothing to report to.
void AppResources::dropUnclaimedReads(std::uint64_t sequence) {
    std::erase_if(tableReads_, [sequence](const auto& r) { return !r->claimed && r->sequence == sequence; });
}

// The counter is raised before it is read, so sequences of one component get different numbers.
AppResources::SequenceReads::SequenceReads(AppResources* owner_) : owner(owner_), sequence(++owner_->sequence_) {}

// Runs when the task ends and also when it is destroyed part-way, so reads whose turn never came
// are not left in tableReads_. The owner may already be gone by then.
AppResources::SequenceReads::~SequenceReads() {
    if (AppResources* me = owner.get()) me->dropUnclaimedReads(sequence);
}

void AppResources::requestTable(const std::shared_ptr<TableRead>& read, bool writable) {
    if (writable) {
        read->address = writableDataUrl() + urlPath(read->relative);
    } else {
        const std::string packaged = packagedDataUrl();
        // An empty packaged URL leaves the whole address empty, so that a bare relative path is
        // not requested.
        read->address = packaged.empty() ? std::string() : packaged + urlPath(read->relative);
    }
    read->request = engine::HttpRequest::get(read->address);
    // Handled in the delivery phase of the frame the table arrives in, so that the next table
    // of the stage is taken in that same frame. The request lives as long as the read, which
    // this component holds (through its sequence's wait) for as long as it lives.
    std::weak_ptr<TableRead> weak = read;
    // The read owns the request and the request owns this callback, so the callback holds the read
    // weakly to avoid a cycle.
    read->request->onComplete([self = engine::Ref<AppResources>(this), weak, writable](engine::HttpRequest& done) {
        auto read = weak.lock();
        AppResources* me = self.get();
        if (!read || !me) return;
        if (done.failed()) {
            // The retry passes false for writable, so a failure there goes on to the error below:
            // a read makes two requests at most.
            if (writable) return me->requestTable(read, false);
            read->error = done.error().why;
        } else {
            read->text = done.text();
        }
        read->done = true;
        // Empty when the table arrives before its turn; LoadAndCreateData then sees done and
        // finishes the read itself.
        auto onDone = std::move(read->onDone);
        read->onDone = nullptr;
        if (onDone) onDone();
    });
    // Sent after the completion handler is in place, so that the result cannot arrive without one.
    read->request->send();
}

// A skipped table counts as handled: the bar moves on, the name is kept in lastLoadFailures, and
// NoLoading releases the stage.
void AppResources::skipTable(const std::string& dataName) {
    lastLoadFailures.push_back(dataName);
    ++totalcount;
    report(0);
    NoLoading = true;
}

// Any type other than "json" and "txt" is stored as XML.
void AppResources::storeDataFor(const std::string& dataType, const std::string& text, const std::string& name) {
    if (dataType == "json") JsonDataLoadOver(text, name);
    else if (dataType == "txt") TextDataLoadOver(text, name);
    else XmlDataLoadOver(text, name);
}

// Counts the table before parsing, so a broken one moves the bar too. When parsing throws, an
// earlier table stored under the same name stays as it was.
void AppResources::XmlDataLoadOver(const std::string& downloadText, const std::string& resName) {
    ++totalcount;
    report(0);
    try {
        xmlhash.insert_or_assign(resName, XMLHandle::parsexml(downloadText));
    } catch (const std::exception& e) {
        engine::Log::Error("XML table \"{0}\" is not stored: {1}", resName, e.what());
        lastLoadFailures.push_back(resName);
    }
    // Outside the try block, so that a table that failed to parse also ends its turn.
    NoLoading = true;
}

void AppResources::JsonDataLoadOver(const std::string& downloadText, const std::string& resName) {
    ++totalcount;
    report(0);
    try {
        // ClearExtraJson is inside the try as well: an exception from it is recorded like a parse
        // error.
        jsonhash.insert_or_assign(resName, JsonHandle::parsejson(JsonHandle::ClearExtraJson(downloadText)));
    } catch (const std::exception& e) {
        engine::Log::Error("JSON table \"{0}\" is not stored: {1}", resName, e.what());
        lastLoadFailures.push_back(resName);
    }
    NoLoading = true;
}

// The text is kept as it came, with no parsing that could fail; a second table of the same name
// replaces the first.
void AppResources::TextDataLoadOver(const std::string& downloadText, const std::string& resName) {
    ++totalcount;
    report(0);
    texthash.insert_or_assign(resName, downloadText);
    NoLoading = true;
}

// ---- Packs ----

std::optional<std::string> AppResources::packRelative(const std::string& abname) const {
    // For the name "ui" this is "respack/ui" followed by the pack extension, relative to either
    // data folder. A refusal is logged here, so callers just give up on nullopt.
    const std::string relative = "respack/" + abname + std::string(engine::ResourcePack::kExtension);
    if (auto why = engine::SafePath::whyUnsafe(relative, 2); !why.empty()) {
        engine::Log::Error("Resource pack name \"{0}\" refused: {1}", abname, why);
        return std::nullopt;
    }
    return relative;
}

void AppResources::addPack(const std::string& abname, std::shared_ptr<engine::ResourcePack> pack) {
    // Templates find the pack's assets by name through the asset database.
    if (engine::AssetDatabase::hasCurrent()) engine::AssetDatabase::current().addResolver(pack);
    // The move comes last: the resolver above needs its own share of the pack, and the pointer is
    // empty afterwards.
    abhash.insert_or_assign(abname, std::move(pack));
}

void AppResources::loadABresAsync(const std::string& abname, PackCallBack completeCallBack, LoadStartCallBack) {
    startTask("loadABresAsync", loadABresTask(abname, std::move(completeCallBack)));
}

engine::FrameTask<> AppResources::loadABresTask(std::string abname, PackCallBack completeCallBack) {
    // Gives way for a frame even when the pack is already held, so the callback does not run
    // inside loadABresAsync.
    co_await engine::NextFrame{};
    std::shared_ptr<engine::ResourcePack> pack;
    if (auto* held = abhash.get(abname)) {
        pack = *held;
    } else {
        pack = co_await openPack(abname);
        if (pack) {
            addPack(abname, pack);
        } else {
            lastLoadFailures.push_back(abname);
        }
    }
    // Called after a failure too, with a null pack, so callers must check it.
    if (completeCallBack) completeCallBack(pack);
}

// The writable folder is looked at first, so a pack there takes the place of the packaged one of
// the same name. An empty folder path is passed over.
std::optional<fs::path> AppResources::packFile(const std::string& relative) const {
    for (const fs::path& folder : {writableFolder(), packagedFolder()}) {
        if (!folder.empty() && isFile(folder / relative)) return folder / relative;
    }
    return std::nullopt;
}

void AppResources::beginPackOpens(const NameList& names) {
    packOpens_.clear();  // an earlier sequence's that were never taken (it was stopped)
    if (!names) return;
    for (const auto& name : *names) {
        if (abhash.get(name)) continue;
        const std::string relative = "respack/" + name + std::string(engine::ResourcePack::kExtension);
        if (!engine::SafePath::whyUnsafe(relative, 2).empty()) continue;  // refused when its turn comes
        // Noted before the file is looked up, so a change of the folders during the lookup makes
        // this opening count as outdated in openPack.
        const std::uint64_t content = DataFolders::contentGeneration();
        // A pack found in neither folder is left out silently; openPack searches again in its turn
        // and logs the error.
        if (auto file = packFile(relative)) {
            packOpens_.push_back({name, *file, engine::ResourcePack::openAsync(*file), content});
        }
    }
}

// Opens a pack over several frames, trying the writable folder and then the packaged one, and
// gives nullptr when neither yields it. The caller registers the result through addPack.
engine::FrameTask<std::shared_ptr<engine::ResourcePack>> AppResources::openPack(std::string abname) {
    const auto relative = packRelative(abname);
    if (!relative) co_return nullptr;
    // The opening the sequence began, when it began one for this pack.
    std::shared_ptr<engine::PackOpening> begun;
    fs::path begunFile;
    if (auto it = std::find_if(packOpens_.begin(), packOpens_.end(), [&](const PackOpen& o) { return o.name == abname; });
        it != packOpens_.end()) {
        // An opening begun before the folders' content changed may belong to an outdated file, so
        // it is not used. The entry is removed either way.
        if (it->content == DataFolders::contentGeneration()) {
            begun = std::move(it->opening);
            begunFile = std::move(it->file);
        }
        packOpens_.erase(it);
    }
    const fs::path folders[] = {writableFolder(), packagedFolder()};
    bool tried = false;
    for (const fs::path& folder : folders) {
        if (folder.empty() || !isFile(folder / *relative)) continue;
        tried = true;
        // The begun opening serves just the file it was begun on. It is moved out when used, so if
        // it fails, the next folder gets a fresh opening.
        auto op = begun && begunFile == folder / *relative ? std::move(begun)
                                                            : engine::ResourcePack::openAsync(folder / *relative);
        // The bar shows the pack's share from the frame its turn comes, also for a pack whose
        // opening (begun with the sequence) is already over by then.
        for (;;) {
            report(op->isDone() ? 1.0f : op->progress());
            if (op->isDone()) break;
            co_await engine::NextFrame{};
        }
        // A pack that fails to open in the writable folder does not end the search; the loop goes
        // on to the packaged copy.
        if (op->succeeded()) co_return op->result();
    }
    // Separates a pack that was not found from one that was found but would not open.
    if (!tried) {
        engine::Log::Error("Resource pack \"{0}\" is in neither the writable nor the packaged data folder", abname);
    } else {
        engine::Log::Error("Resource pack \"{0}\" could not be opened", abname);
    }
    co_return nullptr;
}

// Opens the pack within the call, without giving way to other frames; giveresforAB relies on this
// when an asset is wanted before its pack was loaded. A failed opening falls through to the next
// folder.
bool AppResources::loadABres(const std::string& abname) {
    if (auto* held = abhash.get(abname)) return *held != nullptr;
    const auto relative = packRelative(abname);
    if (!relative) return false;
    for (const fs::path& folder : {writableFolder(), packagedFolder()}) {
        if (folder.empty() || !isFile(folder / *relative)) continue;
        if (auto pack = engine::ResourcePack::open(folder / *relative)) {
            addPack(abname, std::move(*pack));
            return true;
        }
    }
    return false;
}

// A row whose md5 is "ab12" gives "?ab12". A missing dictionary, row or md5 field gives an empty
// string, so the result can be appended without a check.
std::string AppResources::CheckResMd5ForWeb(const std::string& sPath) const {
    if (!localResDic) return {};
    const DynValue* row = localResDic->get(sPath);
    if (!row) return {};
    const DynValue* md5 = row->find("md5");
    return md5 ? "?" + md5->asText() : std::string();
}

// ---- Asset getters ----

std::shared_ptr<engine::Asset> AppResources::giveresforAB(const std::string& resname, const std::string& abname,
                                                          const std::string& type) {
    if (resname.empty()) return nullptr;
    // The first request for an asset may open its whole pack right here, which takes the time of a
    // file read inside the getter.
    if (!abhash.contains(abname) && !loadABres(abname)) return nullptr;
    const auto* pack = abhash.get(abname);
    if (!pack || !*pack) return nullptr;
    return (*pack)->load(type, resname);
}

// Gives nullptr when the table is absent, the name has no row or the row is empty. The row still
// belongs to the table, so the pointer must not be kept.
const ResManagerTable* AppResources::listed(const std::string& name) const {
    if (!ResManagerTablehash) return nullptr;
    const auto* row = ResManagerTablehash->get(name);
    return row && *row ? row->get() : nullptr;
}

template <class T>
std::shared_ptr<T> AppResources::packAsset(const std::string& prefix, const std::string& name) {
    if (name.empty()) return nullptr;
    // The prefix keeps kinds apart in the shared cache: an audio clip and a material both named
    // "gold" are stored as "audioClip_gold" and "material_gold".
    const std::string key = prefix + name;
    if (auto* cached = resCache.get(key)) return std::dynamic_pointer_cast<T>(*cached);
    const ResManagerTable* row = listed(name);
    if (!row) return nullptr;
    auto asset = std::dynamic_pointer_cast<T>(giveresforAB(name, row->abname, std::string(T::kKind)));
    // Failures are not cached, so a later call tries again. An unlisted name gives nullptr, with
    // no built-in fallback here.
    if (asset) resCache.insert_or_assign(key, asset);
    return asset;
}

std::shared_ptr<engine::Sprite> AppResources::LoadSprite(const std::string& iconName) {
    if (iconName.empty()) return nullptr;
    const std::string key = "UIicon_" + iconName;
    if (auto* cached = resSpriteCache.get(key)) return *cached;
    if (const ResManagerTable* row = listed(iconName)) {
        auto sprite = std::dynamic_pointer_cast<engine::Sprite>(giveresforAB(iconName, row->abname, "sprite"));
        if (sprite) resSpriteCache.insert_or_assign(key, sprite);
        // Returned even when null: a listed sprite missing from its pack is not looked for in the
        // built-in resources.
        return sprite;
    }
    if (!engine::Engine::hasCurrent()) return nullptr;
    return engine::Engine::current().builtin().load<engine::Sprite>(getUIconPath(iconName));
}

// Calls unloadCallBack when there is no sprite, otherwise callbackfun. A std::exception from
// callbackfun is logged here, while one from unloadCallBack reaches the caller.
void AppResources::GiveUIcon(const std::string& iconName, const IconCallBack& callbackfun,
                             const OverCallBack& unloadCallBack) {
    auto sprite = LoadSprite(iconName);
    if (!sprite) {
        if (unloadCallBack) unloadCallBack();
        return;
    }
    if (!callbackfun) return;
    try {
        callbackfun(sprite, iconName);
    } catch (const std::exception& e) {
        engine::Log::Error("GiveUIcon:{0} {1}", iconName, e.what());
    }
}

// Reads just the built-in resources: "map" is looked up as "UIPictureRes/map". When nothing is
// found, the callback is not called.
void AppResources::GiveUITexture(const std::string& iconName, const TextureCallBack& callbackfun) {
    if (iconName.empty() || !engine::Engine::hasCurrent()) return;
    auto texture = engine::Engine::current().builtin().load<engine::Texture>("UIPictureRes/" + iconName);
    if (!texture || !callbackfun) return;
    try {
        callbackfun(texture, iconName);
    } catch (const std::exception& e) {
        engine::Log::Error("GiveUITexture:{0} {1}", iconName, e.what());
    }
}

// Needs a current engine. A missing template returns nullptr and leaves the cache untouched.
std::shared_ptr<engine::Asset> AppResources::LoadResources(const std::string& tPath, const std::string& tname,
                                                           const std::string& cacheResName) {
    auto tpl = engine::Engine::current().builtin().loadTemplate(tPath);
    if (!tpl) return nullptr;
    // The built-in template is shared; the cached entry is a named copy.
    auto named = std::make_shared<engine::ObjectTemplate>(*tpl);
    // The name goes on the copy; set on the built-in template, it would change for all its other
    // users.
    named->name(tname);
    resCache.insert_or_assign(cacheResName, named);
    return named;
}

std::shared_ptr<engine::ObjectTemplate> AppResources::loadTemplate(const std::string& cacheKey, const std::string& path,
                                                                   const std::string& tname) {
    if (tname.empty()) return nullptr;
    if (auto* cached = resCache.get(cacheKey)) return std::dynamic_pointer_cast<engine::ObjectTemplate>(*cached);
    // A listed template comes from its pack or not at all; the built-in path is tried for unlisted
    // names. That fallback needs no caching here, as LoadResources stores its copy under cacheKey
    // itself.
    if (const ResManagerTable* row = listed(tname)) {
        auto tpl = std::dynamic_pointer_cast<engine::ObjectTemplate>(giveresforAB(tname, row->abname, "template"));
        if (tpl) resCache.insert_or_assign(cacheKey, tpl);
        return tpl;
    }
    return std::dynamic_pointer_cast<engine::ObjectTemplate>(LoadResources(path, tname, cacheKey));
}

// The key prefix differs from the one in loadModelPrefab, so a UI template and a model template
// may share a name.
std::shared_ptr<engine::ObjectTemplate> AppResources::loadUIPrefab(const std::string& tname) {
    return loadTemplate("uiPrefab_" + tname, getUIPrefabPath(tname), tname);
}

std::shared_ptr<engine::ObjectTemplate> AppResources::loadModelPrefab(const std::string& tname) {
    return loadTemplate("modelPrefab_" + tname, getModelPrefabPath(tname), tname);
}

// Accepts a null template, so that the hooks and getters can pass a lookup result straight in. The
// new object takes tname in place of the template's own name.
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

std::shared_ptr<engine::AudioClip> AppResources::LoadAudioClip(const std::string& clipName) {
    return packAsset<engine::AudioClip>("audioClip_", clipName);
}

std::shared_ptr<engine::VideoClip> AppResources::LoadVideoClip(const std::string& clipName) {
    // Checked here although packAsset does so again, so that the loading messages are not logged
    // for a cached clip.
    if (auto* cached = resCache.get("videoClip_" + clipName)) return std::dynamic_pointer_cast<engine::VideoClip>(*cached);
    engine::Log::Info("加载AB包内视频:{0}", clipName);
    auto clip = packAsset<engine::VideoClip>("videoClip_", clipName);
    if (clip) engine::Log::Info("完成加载AB包内视频:{0}，{1}", clipName, clip->name());
    return clip;
}

std::shared_ptr<engine::Material> AppResources::LoadMaterial(const std::string& materialName) {
    return packAsset<engine::Material>("material_", materialName);
}

}  // namespace Com::Ostrel::OstrelClientFrame
