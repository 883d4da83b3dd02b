#include "clientframe/update/UpdateResourceHandle.h"

#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "clientframe/update/UpdateVersionCheck.h"
#include "engine/assets/AssetJson.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/core/SceneObject.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCacheRoot = "UpdateCache";
constexpr const char* kStagingRoot = "UpdateStaging";
constexpr const char* kDownloadRoot = "UpdateDownload";
constexpr const char* kJournal = "UpdateJournal.json";

fs::path writable() { return fs::path(LoaderManager::Instance()->writableDataPath()); }

// Removes the run's download folder, and the download root once it is empty.
void removeDownloads(const fs::path& root, const std::string& key) {
    std::error_code ec;
    fs::remove_all(root / kDownloadRoot / key, ec);
    fs::remove(root / kDownloadRoot, ec);  // only when empty
}

// Applies the renames the journal names (idempotent), then removes the staging folder and
// the journal. File-system errors raise.
void applyJournal(const fs::path& root) {
    auto journal = engine::AssetJson::read(engine::AtomicFile::read(root / kJournal), (root / kJournal).string());
    if (!journal) throw std::runtime_error(journal.error().text());
    const nlohmann::ordered_json& moves = *journal;
    for (const auto& m : moves.at("moves")) {
        const fs::path from = root / m.at(0).get<std::string>();
        const fs::path to = root / m.at(1).get<std::string>();
        if (!fs::exists(fs::symlink_status(from))) continue;  // moved before an interruption
        fs::create_directories(to.parent_path());
        fs::rename(from, to);
        engine::Log::Info("{0},{1},{2}", to.parent_path().string(), to.filename().string(), to.string());
    }
    fs::remove_all(root / kStagingRoot / moves.at("key").get<std::string>());
    std::error_code ec;
    fs::remove(root / kStagingRoot, ec);  // only when empty
    fs::remove(root / kJournal);
}

// Journals and applies the move of one staged set.
void moveStaged(const fs::path& root, const std::string& key) {
    const fs::path staged = root / kStagingRoot / key;
    nlohmann::json moves = nlohmann::json::array();
    for (const auto& folder : fs::directory_iterator(staged)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(folder.path())) {
            const std::string name = folder.path().filename().string() + "/" + file.path().filename().string();
            moves.push_back({std::string(kStagingRoot) + "/" + key + "/" + name, name});
        }
    }
    // The set's own list, then its version: once the version is in place, the set is.
    for (const char* own : {"versionctrl.xml", "config.json"}) {
        if (fs::exists(staged / own)) moves.push_back({std::string(kStagingRoot) + "/" + key + "/" + own, key + "/" + own});
    }
    engine::AtomicFile::write(root / kJournal, nlohmann::json{{"key", key}, {"moves", moves}}.dump());
    applyJournal(root);
}

}  // namespace

bool UpdateResourceHandle::IsAllowedResPath(const std::string& path) {
    static const std::set<std::string> folders = {"respack", "xml", "json", "txt", "target"};
    return engine::SafePath::isSafeRelative(path, 2) && folders.count(path.substr(0, path.find('/'))) != 0;
}

engine::Status UpdateResourceHandle::MoveCaches(const fs::path& root) {
    try {
        if (fs::exists(root / kJournal)) applyJournal(root);
        if (fs::is_directory(root / kStagingRoot)) {
            for (const auto& staged : fs::directory_iterator(root / kStagingRoot)) {
                if (fs::exists(staged.path() / "config.json")) moveStaged(root, staged.path().filename().string());
            }
        }
        if (fs::is_directory(root / kCacheRoot)) {
            for (const auto& cache : fs::directory_iterator(root / kCacheRoot)) {
                if (!cache.is_directory() || !fs::exists(cache.path() / "config.json")) continue;  // incomplete: stays
                const std::string key = cache.path().filename().string();
                fs::create_directories(root / kStagingRoot);
                fs::remove_all(root / kStagingRoot / key);
                fs::rename(cache.path(), root / kStagingRoot / key);
                moveStaged(root, key);
            }
            if (fs::is_empty(root / kCacheRoot)) fs::remove(root / kCacheRoot);
        }
    } catch (const std::exception& e) {
        return engine::Error(root.string(), e.what());
    }
    return {};
}

void UpdateResourceHandle::CheckCacheToLocalResources(const std::function<void()>& CallBack) {
    UpdateResourceManager::CheckCacheToLocalResource(CallBack);
}

void UpdateResourceHandle::StartUpdateResources(const std::string& UpdateKey, const UpdateTarget& target,
                                                UpdateOverFun CallBack, PreLoaderCallBack PreLoaderCallBack) {
    engine::SceneObject* holder = engine::SceneObject::create("UpdateResourceHandle");
    UpdateResourceHandle* run = holder->addComponent<UpdateResourceHandle>();
    run->UpdatePath = UpdateKey;
    run->UpdateTargetInfo = target;
    run->UpdateOver = std::move(CallBack);
    run->UpdateProgress = std::move(PreLoaderCallBack);
    run->startTask("update", run->RunToEnd());
}

void UpdateResourceHandle::end(const engine::Status& outcome) {
    if (ended_) return;
    ended_ = true;
    if (outcome) engine::Log::Info("版本更新完成");
    else engine::Log::Error(outcome.error().text());
    UpdateProgress.clear();
    UpdateOverFun over = std::move(UpdateOver);
    engine::destroy(&sceneObject());
    if (over) over(outcome.ok());
}

engine::FrameTask<> UpdateResourceHandle::RunToEnd() {
    auto run = Run();
    const engine::Status outcome = co_await std::move(run);
    end(outcome);
}

engine::FrameTask<engine::Status> UpdateResourceHandle::Run() {
    const std::string key = UpdatePath;
    if (!engine::SafePath::isSafeRelative(key, 1) || !UpdateVersionCheck::IsSafeUpdateKey(key) ||
        !UpdateTargetInfo.Version || !UpdateTargetInfo.ResourceServer) {
        co_return engine::Error::because("update set \"" + key +
                                         "\" cannot be updated: its key or version document is not usable");
    }
    const std::string ended = "update of \"" + key + "\" ended";
    auto lists = ReadLists();
    const engine::Status read = co_await std::move(lists);
    if (!read) co_return engine::Error(ended, read.error().text());
    auto entries = FetchEntries();
    const engine::Status fetched = co_await std::move(entries);
    if (!fetched) co_return engine::Error(ended, fetched.error().text());
    const engine::Status written = WriteCompletion();
    if (!written) co_return engine::Error(ended, written.error().text());
    co_return engine::Status();
}

engine::FrameTask<engine::Status> UpdateResourceHandle::ReadLists() {
    const std::string key = UpdatePath;
    auto reading = UpdateFileCheck::ReadLocal(key + "/versionctrl.xml");
    const std::optional<LoaderManager::Bytes> local = co_await std::move(reading);
    if (local) {
        try {
            LocalResDic = XMLHandle::givexmlfortableStringID(std::string(local->begin(), local->end()), "resPath");
        } catch (const std::exception& e) {
            // An unreadable installed list: every file is compared by its bytes instead.
            engine::Log::Warning("update of \"{0}\": the installed file list cannot be read ({1}); comparing the files themselves",
                                 key, e.what());
            LocalResDic = {};
        }
    }
    CDNAddress = *UpdateTargetInfo.ResourceServer + "V" + *UpdateTargetInfo.Version + "/";
    auto fetching = UpdateFileCheck::ReadServer(CDNAddress + "versionctrl.xml");
    std::optional<LoaderManager::Bytes> server = co_await std::move(fetching);
    if (!server) co_return engine::Error::because("the server's file list cannot be fetched");
    ServerVersionCtrlbytes = std::move(*server);
    const std::string listText(ServerVersionCtrlbytes.begin(), ServerVersionCtrlbytes.end());
    engine::Log::Info(listText);
    try {
        UpdateResDic = XMLHandle::givexmlfortableStringID(listText, "resPath");
    } catch (const std::exception& e) {
        co_return engine::Error::because(std::string("the server's file list cannot be read: ") + e.what());
    }
    UpdateResKeys.clear();
    for (const auto& [path, row] : UpdateResDic) {
        if (!IsAllowedResPath(path)) {
            const std::string why = engine::SafePath::whyUnsafe(path, 2);
            co_return engine::Error::because("the server's file list names a refused path \"" + path + "\" (" +
                                             (why.empty() ? "unknown folder" : why) + ")");
        }
        UpdateResKeys.push_back(path);
    }
    co_return engine::Status();
}

engine::FrameTask<engine::Status> UpdateResourceHandle::FetchEntries() {
    const fs::path root = writable();
    removeDownloads(root, UpdatePath);
    const int total = static_cast<int>(UpdateResKeys.size());
    for (UpdateResCount = 0;; ++UpdateResCount) {
        if (total > 0 && UpdateProgress) UpdateProgress(PreLoaderMsg, UpdateResCount, total, 0.0f);
        if (UpdateResCount >= total) break;
        auto entry = FetchEntry(UpdateResKeys[static_cast<std::size_t>(UpdateResCount)]);
        const engine::Status fetched = co_await std::move(entry);
        if (!fetched) {
            removeDownloads(root, UpdatePath);
            co_return fetched;
        }
    }
    removeDownloads(root, UpdatePath);
    co_return engine::Status();
}

engine::FrameTask<engine::Status> UpdateResourceHandle::FetchEntry(const std::string& p) {
    Comparison cmp;
    cmp.cachePath = std::string(kCacheRoot) + "/" + UpdatePath + "/" + p;
    cmp.smd5 = UpdateFileCheck::listCell(UpdateResDic, p, "md5");
    if (LocalResDic.contains(p) && UpdateFileCheck::listCell(LocalResDic, p, "md5") == cmp.smd5) co_return engine::Status();
    const fs::path root = writable();
    const fs::path cached = root / cmp.cachePath;
    if (!UpdateFileCheck::hashesAtOnce(cached)) engine::Log::Info("等待MD5对比任务完成");
    auto hashing = UpdateFileCheck::Md5Of(cached);
    const std::string md5 = co_await std::move(hashing);
    cmp.needUpdate = md5 != cmp.smd5;
    if (!cmp.needUpdate) co_return engine::Status();
    engine::Log::Info("需要更新，对比资源md5:" + cmp.cachePath + "," + md5 + "," + cmp.smd5);
    // Streamed to a download folder, checked, and only then moved into the cache.
    isWait = true;
    auto download = UpdateFileCheck::DownloadVerified(CDNAddress + engine::HttpRequest::encodeUrlPath(p),
                                                      root / kDownloadRoot / UpdatePath / p, cached, cmp.smd5, StallSeconds);
    const engine::Status got = co_await std::move(download);
    isWait = false;
    if (!got) co_return engine::Error::because(CDNAddress + p + " failed: " + got.error().why);
    co_return engine::Status();
}

engine::Status UpdateResourceHandle::WriteCompletion() {
    const std::string config = UpdateTargetInfo.ToJson();
    try {
        auto loader = LoaderManager::Instance();
        loader->saveFileForLocal(std::string(kCacheRoot) + "/" + UpdatePath + "/versionctrl.xml", ServerVersionCtrlbytes);
        loader->saveFileForLocal(std::string(kCacheRoot) + "/" + UpdatePath + "/config.json",
                                 LoaderManager::Bytes(config.begin(), config.end()));
    } catch (const std::exception& e) {
        return engine::Error("the completion files cannot be written", e.what());
    }
    return {};
}

}  // namespace Com::Ostrel::OstrelClientFrame
