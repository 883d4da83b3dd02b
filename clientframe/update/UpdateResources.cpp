/*
 * Brings the installed content files up to the version the content server publishes, either as a
 * full run or for a few named resources. Both kinds claim the object through `begin`, run as a
 * frame task, and pass their result through `RunToEnd` to `end`, which releases the object and
 * calls the request's callback. A full run reads the package's and the installed config, fetches
 * the server's, decides by version number, then downloads and stores the server's two documents. A
 * targeted run relies on the server config an earlier full run left in memory. Both share
 * `UpdateFiles`, and the lists and keys it fills are members, so one run at a time may use them.
 */
#include "clientframe/update/UpdateResources.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "clientframe/table/JsonHandle.h"
#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateOptions.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/SafePath.h"
#include "engine/core/Workers.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

namespace {

// Where earlier versions downloaded first; removed when a run begins or ends.
constexpr const char* kDownloadRoot = "UpdateResourcesDownload";
// Ends the run both when the package's config and when the installed one is absent or unreadable.
// `parseConfig` logs the unreadable case by document name; an absent document is not logged there.
constexpr const char* kConfigMissing = "致命错误：加载本地资源配置表失败！";
constexpr const char* kAppTooOld = "客户端版本过旧，请更新应用后再使用";

fs::path writable() { return fs::path(LoaderManager::Instance()->writableDataPath()); }

// The error code is dropped on purpose: a folder that is absent or cannot be removed must not stop
// a run or change its result.
void removeDownloads() {
    std::error_code ec;
    fs::remove_all(writable() / kDownloadRoot, ec);
}

// A config document as a JSON object tree, or nothing (logged) when it is not one.
std::optional<DynValue> parseConfig(const std::optional<LoaderManager::Bytes>& bytes, const std::string& what) {
    // Absent bytes give nothing without a log line; the caller decides what absence means.
    if (!bytes) return std::nullopt;
    try {
        DynValue tree = JsonHandle::parsejson(JsonHandle::ClearExtraJson(std::string(bytes->begin(), bytes->end())));
        // An array or a bare value can be valid JSON too, but the configs are read by member name,
        // so only an object passes.
        if (tree.isMap()) return tree;
        engine::Log::Error("{0} is not a JSON object", what);
    } catch (const std::exception& e) {
        engine::Log::Error("{0} cannot be read: {1}", what, e.what());
    }
    return std::nullopt;
}

// A member that is absent, null or looked up in something other than an object reads as empty
// text, so callers test for empty instead of handling three cases.
std::string member(const DynValue& tree, const char* name) {
    const DynValue* v = tree.isMap() ? tree.find(name) : nullptr;
    return v && !v->isNull() ? v->asText() : std::string();
}

// The paths of the server's list to update, in list order: all of them, or the `targeted`
// ones. A list naming a path outside the content folders, or an entry without an MD5 to check
// its download against, is refused whole: nothing is fetched.
engine::Result<std::vector<std::string>> listedPaths(const XMLHandle::RowDictionary& list,
                                                     const std::vector<std::string>* targeted) {
    // The whole list is checked even when only a few resources are targeted, so one bad row
    // elsewhere in it also stops a targeted run.
    for (const auto& [path, row] : list) {
        if (!UpdateResourceHandle::IsAllowedResPath(path)) {
            return engine::Error::because("更新错误：服务器资源列表含有不允许的路径：\"" + path + "\"");
        }
        if (!UpdateFileCheck::isMd5Text(UpdateFileCheck::listCell(list, path, "md5"))) {
            return engine::Error::because("更新错误：服务器资源列表的 md5 不可用：\"" + path + "\"");
        }
    }
    std::vector<std::string> keys;
    if (!targeted) {
        for (const auto& [path, row] : list) keys.push_back(path);
        return keys;
    }
    // Targeted keys keep the order of the request, and one name the list does not have fails the
    // whole request. Every key returned is therefore a row of the list, which `UpdateFiles` relies
    // on when it looks rows up again.
    for (const std::string& p : *targeted) {
        if (!list.contains(p)) return engine::Error::because("更新错误：服务器资源列表中没有指定资源：\"" + p + "\"");
        keys.push_back(p);
    }
    return keys;
}

// The first position (over the local number's length) at which `other` differs or has no
// number; -1 when every local position is equal.
int firstDifference(const std::vector<std::int32_t>& local, const std::vector<std::int32_t>& other) {
    // Only the local length counts: 1.2.3 against 1.2.4 gives 2, 1.2.3 against 1.2 also gives 2
    // because the third number is absent, and 1.2 against 1.2.5 gives -1.
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (i >= other.size() || local[i] != other[i]) return static_cast<int>(i);
    }
    return -1;
}

// firstDifference of two version texts, or why they cannot be compared.
engine::Result<int> firstDifference(const std::string& local, const std::string& other) {
    // `getVersionArr` throws on a malformed version; the exception becomes an error here, so the
    // decision steps can end the run with a reason.
    try {
        return firstDifference(UpdateResources::getVersionArr(local), UpdateResources::getVersionArr(other));
    } catch (const std::exception& e) {
        return engine::Error::because(std::string("更新错误：版本号无法比较：") + e.what());
    }
}

}  // namespace

std::vector<std::int32_t> UpdateResources::getVersionArr(const std::string& versionstr) {
    std::vector<std::int32_t> out;
    std::size_t from = 0;
    for (;;) {
        // `find` returns npos after the last dot, and `min` turns that into the text's length. For
        // "1.20.3" the ends are 1, 4 and 6, giving the pieces "1", "20" and "3"; reaching the
        // length ends the loop.
        const std::size_t dot = std::min(versionstr.find('.', from), versionstr.size());
        const std::string piece = versionstr.substr(from, dot - from);
        // A version's parts are digits (its grammar), each read by the one rule.
        const auto n = engine::onlyDigits(piece) ? engine::parseNumber<std::int32_t>(piece)
                                                 : engine::Result<std::int32_t>(engine::Error());
        if (!n) throw std::invalid_argument("version \"" + versionstr + "\": \"" + piece + "\" is not a 32-bit integer");
        out.push_back(*n);
        if (dot == versionstr.size()) return out;
        from = dot + 1;
    }
}

// Empties the writable folder, lists and configs in it included, and keeps only the user's
// settings. A caller that still needs the installed config must hold it in memory first.
void UpdateResources::ClearUpdateRes() {
    const fs::path root = writable();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "settings.json" || name.starts_with("settings.json.broken")) continue;  // the user's stored settings
        // Each removal has its own error code, so an entry that cannot be removed is logged and
        // the others still go, while `ec` keeps the result of listing the folder.
        std::error_code rm;
        fs::remove_all(entry.path(), rm);
        if (rm) engine::Log::Error("ClearUpdateRes cannot remove {0}: {1}", entry.path().string(), rm.message());
    }
    if (ec) engine::Log::Error("ClearUpdateRes cannot list {0}: {1}", root.string(), ec.message());
}

// Takes the callbacks by reference and moves them out only when the run is granted. On false the
// request has already been answered, so the caller just returns.
bool UpdateResources::begin(UpdateOverFun& over, PreLoaderCallBack& preloader) {
    if (running_) {
        // The run in progress keeps its callbacks; this request ends at once.
        if (over) over(false, "更新正在进行中");
        return false;
    }
    running_ = true;
    updateOver = std::move(over);
    updateProgress = std::move(preloader);
    return true;
}

// Logs before the callback runs. An ending without a level is passed on silently, for results that
// are already logged or need no line.
void UpdateResources::end(const Ending& ending) {
    if (ending.logged == engine::LogLevel::Info) engine::Log::Info(ending.reason);
    if (ending.logged == engine::LogLevel::Error) engine::Log::Error(ending.reason);
    end(ending.ok, ending.reason);
}

void UpdateResources::end(bool ok, const std::string& reason) {
    // A second call for the same run does nothing, so the callback is called at most once per run.
    if (!running_) return;
    running_ = false;
    isWait = false;
    updateProgress.clear();
    otherUpdateResNames.clear();
    removeDownloads();
    // The callback is taken out and the state reset before it is called. A request made from
    // inside it finds `running_` false and can store its own callbacks without this function
    // clearing them afterwards.
    UpdateOverFun over = std::move(updateOver);
    updateOver = nullptr;
    if (over) over(ok, reason);
}

void UpdateResources::StartUpdateResources(UpdateOverFun updateResourcesOver, PreLoaderCallBack preloader) {
    // Switched off counts as success and is answered at once, without claiming the object or
    // starting a task.
    if (MustUpdate == -1) {
        if (updateResourcesOver) updateResourcesOver(true, "更新已关闭");
        return;
    }
    CheckUpdateForConfig("config.json", std::move(updateResourcesOver), std::move(preloader));
}

void UpdateResources::CheckUpdateForConfig(const std::string& configjson, UpdateOverFun updateResourcesOver,
                                           PreLoaderCallBack preloader) {
    // From here the callbacks belong to the object; the two parameters have been moved from.
    if (!begin(updateResourcesOver, preloader)) return;
    startTask("UpdateResources", RunToEnd(FullUpdate(configjson)));
}

void UpdateResources::OtherUpdateResources(UpdateOverFun updateResourcesOver, PreLoaderCallBack preloader,
                                           const std::vector<std::string>& respackArr,
                                           const std::vector<std::string>& xmlArr,
                                           const std::vector<std::string>& txtArr,
                                           const std::vector<std::string>& jsonArr,
                                           const std::vector<std::string>& targetSourcesArr) {
    std::vector<std::string> names;
    std::optional<std::string> refused;
    const std::pair<const std::vector<std::string>*, std::pair<const char*, const char*>> groups[] = {
        {&respackArr, {"respack/", ".vpak3d"}}, {&xmlArr, {"xml/", ".xml"}},        {&txtArr, {"txt/", ".txt"}},
        {&jsonArr, {"json/", ".json"}},         {&targetSourcesArr, {"target/", ""}},
    };
    // Callers give bare names and the group supplies folder and extension: "hero" in `respackArr`
    // becomes "respack/hero.vpak3d". Names in `targetSourcesArr` carry their own extension, so
    // "tiger.png" becomes "target/tiger.png".
    for (const auto& [list, affix] : groups) {
        for (const std::string& name : *list) {
            const std::string path = affix.first + name + affix.second;
            // A separator or ".." in a name could lead out of the group's folder once the prefix
            // is added, so such names are refused before the general path rule is asked.
            const bool plainName = !name.empty() && name.find_first_of("/\\") == std::string::npos &&
                                   name.find("..") == std::string::npos;
            if (!plainName || !UpdateResourceHandle::IsAllowedResPath(path)) {
                // Only the first refused name is kept, for the message; one is enough to fail the
                // whole request below.
                if (!refused) refused = name;
                continue;
            }
            names.push_back(path);
        }
    }
    // Tested before the refusal, so with updates switched off even an unusable name is answered
    // with success. An empty request also succeeds, but a request holding only refused names does
    // not count as empty.
    if (MustUpdate == -1 || (names.empty() && !refused)) {
        if (updateResourcesOver) updateResourcesOver(true, MustUpdate == -1 ? "更新已关闭" : "没有指定资源");
        return;
    }
    if (refused) {
        const std::string reason = "更新错误：指定资源名不可用：\"" + *refused + "\"";
        engine::Log::Error(reason);
        if (updateResourcesOver) updateResourcesOver(false, reason);
        return;
    }
    if (!begin(updateResourcesOver, preloader)) return;
    // Set only after `begin` has granted the run, since a run in progress may still read its own
    // names, and before the task starts, since `ReadFileLists` reads them from the member.
    otherUpdateResNames = std::move(names);
    startTask("UpdateResources", RunToEnd(TargetedUpdate()));
}

engine::FrameTask<> UpdateResources::RunToEnd(engine::FrameTask<Ending> run) {
    const Ending ending = co_await std::move(run);
    end(ending);
}

// Each stage returns a `Stop`: empty means go on, a value is the ending of the run. The config
// name is taken by value because the coroutine outlives the call that started it.
engine::FrameTask<UpdateResources::Ending> UpdateResources::FullUpdate(std::string configjson) {
    engine::Log::Info(LoaderManager::Instance()->writableDataUrl());
    auto configs = ReadConfigs(std::move(configjson));
    Stop stop = co_await std::move(configs);
    if (!stop) stop = ApplyPackageRule();
    if (stop) co_return *stop;
    auto server = ReadServerConfig();
    stop = co_await std::move(server);
    if (!stop) stop = DecideByServer();
    if (stop) co_return *stop;
    auto files = UpdateAndStore();
    const Ending ending = co_await std::move(files);
    co_return ending;
}

// 1.-2. The package's config and the installed one.
engine::FrameTask<UpdateResources::Stop> UpdateResources::ReadConfigs(std::string configjson) {
    // `configjson` names only the package's document; the installed one is always read as
    // config.json.
    auto package = UpdateFileCheck::ReadPackaged(configjson);
    const std::optional<LoaderManager::Bytes> packageBytes = co_await std::move(package);
    std::optional<DynValue> packaged = parseConfig(packageBytes, "the package's " + configjson);
    if (!packaged) co_return Ending::failed(kConfigMissing);
    steamingConfigHash = std::move(*packaged);
    auto installed = UpdateFileCheck::ReadLocal("config.json");
    const std::optional<LoaderManager::Bytes> localBytes = co_await std::move(installed);
    std::optional<DynValue> local = parseConfig(localBytes, "the installed config.json");
    if (!local) co_return Ending::failed(kConfigMissing);
    localConfigHash = std::move(*local);
    co_return std::nullopt;
}

// 3.-4. A new app package replaces the installed config; a new first or second number means
// its content no longer fits what was downloaded.
UpdateResources::Stop UpdateResources::ApplyPackageRule() {
    // A forced update takes the package's config in memory, so the server address also comes from
    // the package, but nothing on disk is cleared.
    if (MustUpdate == 1) {
        localConfigHash = steamingConfigHash;
        return std::nullopt;
    }
    // Other values pass through untouched; `DecideByServer` ends the run for them.
    if (MustUpdate != 0) return std::nullopt;
    const engine::Result<int> at = firstDifference(member(localConfigHash, "version"), member(steamingConfigHash, "version"));
    if (!at) return Ending::failed(at.error().text());
    // Any difference counts, higher or lower. Installed 1.4.9 with package 1.5.0 differs at
    // position 1 and clears the folder; with package 1.4.2 it differs at position 2, and the
    // downloaded content stays.
    if (*at == 0 || *at == 1) {
        engine::Log::Info(*at == 0 ? "客户端版本按版本号更新" : "客户端版本强制更新");
        // The later comparison with the server then starts from the package's version, matching
        // the content that is left after the clearing.
        localConfigHash = steamingConfigHash;
        ClearUpdateRes();
    }
    return std::nullopt;
}

// 5. The server's config; one that cannot be fetched skips the update for this start.
engine::FrameTask<UpdateResources::Stop> UpdateResources::ReadServerConfig() {
    // The address is joined without a separator, so `ConfigServer` has to end with its own slash.
    auto fetching = UpdateFileCheck::FetchDocument(member(localConfigHash, "ConfigServer") + "config.json");
    std::optional<LoaderManager::Bytes> server = co_await std::move(fetching);
    if (!server) {
        // Not a failure of the installed content: the app goes on with it.
        co_return Ending{true, "更新错误：加载服务器资源配置表失败！跳过本次更新", engine::LogLevel::Error};
    }
    std::optional<DynValue> serverTree = parseConfig(server, "the server's config.json");
    // Unlike a config that cannot be fetched, one that arrives but cannot be read is a failure. It
    // carries no log level because `parseConfig` has already logged the cause.
    if (!serverTree) co_return Ending{false, "更新错误：服务器资源配置表无法读取", std::nullopt};
    // The bytes are kept beside the tree because `UpdateAndStore` saves the document exactly as
    // received. They are moved only after the parse has read them.
    serverConfigbytes = std::move(*server);
    serverConfigHash = std::move(*serverTree);
    co_return std::nullopt;
}

// 6.-7. Whether and what to update.
UpdateResources::Stop UpdateResources::DecideByServer() {
    if (MustUpdate == 1) {
        engine::Log::Info("跳过版本检查强制更新版本");
        return std::nullopt;
    }
    // `StartUpdateResources` filters this value out itself, but `CheckUpdateForConfig` can be
    // called directly and then arrives here.
    if (MustUpdate == -1) return Ending{true, "更新已关闭", std::nullopt};
    if (MustUpdate != 0) return Ending::failed("更新错误：MustUpdate 的值 " + std::to_string(MustUpdate) + " 不可用");
    const std::string localText = member(localConfigHash, "version");
    const std::string serverText = member(serverConfigHash, "version");
    if (localText == serverText) return Ending{true, "已经是最新版本，无需更新", engine::LogLevel::Info};
    engine::Log::Info("发现版本差异，检查更新");
    const engine::Result<int> at = firstDifference(localText, serverText);
    if (!at) return Ending::failed(at.error().text());
    // These calls cannot throw: `firstDifference` has just parsed both texts without error.
    localverson = getVersionArr(localText);
    serverVerson = getVersionArr(serverText);
    if (*at == 1 || *at == 2) {
        engine::Log::Info(*at == 1 ? "客户端版本强制更新" : "资源包更新");
        return std::nullopt;
    }
    if (*at == 0) {
        // The server's content needs a newer app: nothing is downloaded.
        engine::Log::Info("客户端版本强制更新");
        return Ending::failed(kAppTooOld);
    }
    // Equal at every local position: the same numbers written differently, or a server
    // version that only adds numbers.
    return Ending::failed(*at < 0 ? "版本号各位数值相同，无法按版本更新：" + localText + "," + serverText
                                  : "版本差异不在前三位，无需更新：" + localText + "," + serverText);
}

// 8.-9. The files, then the server's two documents as received.
engine::FrameTask<UpdateResources::Ending> UpdateResources::UpdateAndStore() {
    auto files = UpdateFiles(false);
    engine::Status updated = co_await std::move(files);
    if (updated) {
        try {
            auto loader = LoaderManager::Instance();
            // The list goes first and config.json last, because the version in config.json is what
            // the next run compares with the server. If saving stops between the two, the old
            // version is still stored and the next run updates again.
            loader->saveFileForLocal("versionctrl.xml", serverVersionCtrlbytes);
            loader->saveFileForLocal("config.json", serverConfigbytes);
        } catch (const std::exception& e) {
            updated = engine::Error::because(std::string("更新错误：版本文件无法保存：") + e.what());
        }
    }
    if (!updated) co_return Ending::failed(updated.error().text());
    co_return Ending{true, "版本更新完成", engine::LogLevel::Info};
}

engine::FrameTask<UpdateResources::Ending> UpdateResources::TargetedUpdate() {
    // It is enough that this object has read the server's config once, even if that run then found
    // nothing to update.
    if (!serverConfigHash.isMap()) co_return Ending::failed("更新错误：指定资源更新前需要先完成一次完整更新");
    auto files = UpdateFiles(true);
    engine::Status updated = co_await std::move(files);
    // Only the file list is saved, with the rows `UpdateFiles` replaced. The installed config.json
    // keeps its version, so a later full run still sees the difference from the server.
    if (updated && downloaded_) {
        try {
            const std::string list = XMLHandle::giveVersionctrlxmlForDictionary(localResDic, "resPath");
            LoaderManager::Instance()->saveFileForLocal("versionctrl.xml", LoaderManager::Bytes(list.begin(), list.end()));
            engine::Log::Info("更新指定资源完成");
        } catch (const std::exception& e) {
            updated = engine::Error::because(std::string("更新错误：已安装的资源列表无法保存：") + e.what());
        }
    }
    if (!updated) co_return Ending::failed(updated.error().text());
    co_return Ending{true, downloaded_ ? "更新指定资源完成" : "指定资源已是最新", std::nullopt};
}

engine::FrameTask<engine::Status> UpdateResources::UpdateFiles(bool targeted) {
    // Reset for each run, because `TargetedUpdate` decides by it whether to save the list and
    // which result to report.
    downloaded_ = false;
    auto lists = ReadFileLists(targeted);
    const engine::Status read = co_await std::move(lists);
    if (!read) co_return read;
    // Each entry: skipped when the installed list has its MD5, else the installed file is
    // hashed; a differing file is downloaded, checked and renamed over the installed one.
    const fs::path root = writable();
    removeDownloads();
    // What a download killed with the app left beside an installed file goes first.
    std::set<fs::path> folders;
    // A set, so a folder holding many of the files is searched only once.
    for (const std::string& p : updateResKeys) folders.insert((root / p).parent_path());
    // The folders are copied into the job, so the worker does not touch the object's members.
    auto clearing = engine::Workers::current().run("stale downloads in " + root.string(), [folders] {
        for (const auto& folder : folders) engine::AtomicFile::removeStaleTempsIn(folder);
    });
    // The result is dropped: leftovers that cannot be removed do not stop the update.
    static_cast<void>(co_await clearing);
    auto chain = std::make_shared<UpdateFileChain>(FileEntries(root), ChainOptions());
    auto taking = UpdateFileCheck::TakeInOrder(
        chain,
        [this](int done, int total) {
            updateResCount = done;
            // An empty list reports no progress, which also spares the receiver a total of zero.
            if (total > 0 && updateProgress) updateProgress(PreLoaderMsg, done, total, 0.0f);
        },
        [this, targeted](std::size_t i) {
            downloaded_ = true;
            const std::string& p = updateResKeys[i];
            // The row exists because `listedPaths` took every key from this same list. Only rows
            // reported here are replaced, so the others keep describing the files that are
            // installed.
            if (targeted) localResDic.insert_or_assign(p, *updateResDic.get(p));
        });
    // Covers just the wait for the chain and is cleared before the outcome is tested, so a failed
    // download resets it too.
    isWait = true;
    const engine::Status taken = co_await std::move(taking);
    isWait = false;
    if (!taken) {
        co_return engine::Error::because("更新错误：下载资源失败：" + CDNAddress +
                                         engine::HttpRequest::encodeUrlPath(taken.error().where) + "," + taken.error().why);
    }
    // The downloads are durable before the lists that vouch for them are written.
    auto syncing = engine::Workers::current().run("sync of " + root.string(), [root]() -> engine::Status {
        // A failed sync becomes an error status, and both callers then leave the stored lists
        // unwritten.
        try {
            engine::AtomicFile::syncFileSystem(root);
        } catch (const std::exception& e) {
            return engine::Error::because(std::string("更新错误：下载的资源无法写入：") + e.what());
        }
        return {};
    });
    const engine::Status synced = co_await syncing;
    co_return synced;
}

// Makes one entry per key in the same order and skips none: the callback in `UpdateFiles` uses an
// entry's index to find its key in `updateResKeys`.
std::vector<UpdateFileEntry> UpdateResources::FileEntries(const fs::path& root) const {
    std::vector<UpdateFileEntry> entries;
    for (const std::string& p : updateResKeys) {
        UpdateFileEntry e;
        e.path = p;
        e.shown = p;
        e.smd5 = UpdateFileCheck::listCell(updateResDic, p, "md5");
        // The MD5s are compared as text, so one written in different letter case does not count as
        // listed and the file is hashed instead.
        e.listed = localResDic.contains(p) && UpdateFileCheck::listCell(localResDic, p, "md5") == e.smd5;
        e.file = root / p;  // never a half file there: a download replaces it only once checked
        // Only the address is encoded; the file on disk keeps the path as the list writes it.
        e.url = CDNAddress + engine::HttpRequest::encodeUrlPath(p);
        entries.push_back(std::move(e));
    }
    return entries;
}

UpdateFileChain::Options UpdateResources::ChainOptions() const {
    const UpdateOptions options = UpdateOptions::Current();
    // A positive `StallSeconds` replaces both the stall limit and the document limit: 5 gives 5
    // for each. Otherwise both come from the current options.
    const double stall = StallSeconds > 0 ? StallSeconds : options.downloadStallSeconds;
    return {options.parallelDownloads, StallSeconds > 0 ? StallSeconds : options.documentSeconds, stall};
}

// The installed list (one that cannot be read counts as none: every file is then hashed),
// the server's list, and the paths to update.
engine::FrameTask<engine::Status> UpdateResources::ReadFileLists(bool targeted) {
    // Cleared first, so rows from an earlier run cannot pass for installed files when the list is
    // absent or unreadable.
    localResDic = {};
    auto reading = UpdateFileCheck::ReadLocal("versionctrl.xml");
    const std::optional<LoaderManager::Bytes> local = co_await std::move(reading);
    if (local) {
        try {
            localResDic = XMLHandle::givexmlfortableStringID(std::string(local->begin(), local->end()), "resPath");
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("the installed versionctrl.xml cannot be read, every file is checked: ") + e.what());
        }
    }
    const std::string version = member(serverConfigHash, "version");
    const std::string resourceServer = member(serverConfigHash, "ResourceServer");
    // The version becomes a folder name in the download address, so it must form an acceptable
    // relative path before anything is requested with it.
    if (resourceServer.empty() || !engine::SafePath::isSafeRelative("V" + version, 1)) {
        co_return engine::Error::because("更新错误：服务器资源配置表的 ResourceServer 或 version 不可用");
    }
    // Version 1.2.4 gives the folder "V1.2.4/" directly behind `ResourceServer`, which must
    // therefore end with its own slash. The list and all files of the run are fetched from below
    // this address.
    CDNAddress = resourceServer + "V" + version + "/";
    auto fetching = UpdateFileCheck::FetchDocument(CDNAddress + "versionctrl.xml");
    std::optional<LoaderManager::Bytes> server = co_await std::move(fetching);
    if (!server) co_return engine::Error::because("更新错误：加载服务器资源列表失败！" + CDNAddress + "versionctrl.xml");
    // Kept as received, because a full run stores these bytes as the new installed list.
    serverVersionCtrlbytes = std::move(*server);
    const std::string listText(serverVersionCtrlbytes.begin(), serverVersionCtrlbytes.end());
    engine::Log::Info(listText);
    auto rows = UpdateFileCheck::ReadServerList(listText);
    if (!rows) co_return engine::Error::because("更新错误：服务器资源列表无法读取：" + rows.error().text());
    updateResDic = std::move(*rows);
    // A null pointer selects the whole list. The keys are replaced only after the check has
    // passed, so a refused list starts no download.
    auto keys = listedPaths(updateResDic, targeted ? &otherUpdateResNames : nullptr);
    if (!keys) co_return keys.error();
    updateResKeys = std::move(*keys);
    co_return engine::Status();
}

}  // namespace Com::Ostrel::OstrelClientFrame
