#include "clientframe/update/UpdateResourceHandle.h"

#include <fstream>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateVersionCheck.h"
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

// Applies the renames the journal names (idempotent), then removes the staging folder and
// the journal.
void applyJournal(const fs::path& root) {
    std::ifstream in(root / kJournal, std::ios::binary);
    const nlohmann::json moves = nlohmann::json::parse(in);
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
    const std::string text = nlohmann::json{{"key", key}, {"moves", moves}}.dump();
    if (!LoaderManager::Instance()->saveFileForLocal(kJournal, LoaderManager::Bytes(text.begin(), text.end()))) {
        throw std::runtime_error("the update journal cannot be written");
    }
    applyJournal(root);
}

}  // namespace

bool UpdateResourceHandle::IsAllowedResPath(const std::string& path) {
    static const std::set<std::string> folders = {"respack", "xml", "json", "txt", "target"};
    return engine::SafePath::isSafeRelative(path, 2) && folders.count(path.substr(0, path.find('/'))) != 0;
}

void UpdateResourceHandle::CheckCacheToLocalResources(const std::function<void()>& CallBack) {
    engine::Log::Info("检查并更新缓存资源到正式资源包");
    const fs::path root = writable();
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
    if (CallBack) CallBack();
}

void UpdateResourceHandle::StartUpdateResources(const std::string& UpdateKey, const UpdateTarget& target,
                                                UpdateOverFun CallBack, PreLoaderCallBack PreLoaderCallBack) {
    engine::SceneObject* holder = engine::SceneObject::create("UpdateResourceHandle");
    UpdateResourceHandle* run = holder->addComponent<UpdateResourceHandle>();
    run->UpdatePath = UpdateKey;
    run->UpdateTargetInfo = target;
    run->UpdateOver = std::move(CallBack);
    run->UpdateProgress = std::move(PreLoaderCallBack);
    run->startTask("update", run->Run());
}

void UpdateResourceHandle::end(bool ok) {
    if (ended_) return;
    ended_ = true;
    UpdateProgress.clear();
    UpdateOverFun over = std::move(UpdateOver);
    engine::destroy(&sceneObject());
    if (over) over(ok);
}

engine::FrameTask<> UpdateResourceHandle::Run() {
    const std::string key = UpdatePath;
    if (!engine::SafePath::isSafeRelative(key, 1) || !UpdateVersionCheck::IsSafeUpdateKey(key) || !UpdateTargetInfo.Version || !UpdateTargetInfo.ResourceServer) {
        engine::Log::Error("update set \"{0}\" cannot be updated: its key or version document is not usable", key);
        end(false);
        co_return;
    }
    auto loader = LoaderManager::Instance();
    // 1. The installed list.
    struct Read {
        bool done = false;
        std::optional<LoaderManager::Bytes> bytes;
    };
    auto local = std::make_shared<Read>();
    loader->loadFileForLocal(key + "/versionctrl.xml", [local](std::optional<LoaderManager::Bytes> b) {
        local->bytes = std::move(b);
        local->done = true;
    });
    co_await engine::WaitUntil{[&] { return local->done; }};
    if (local->bytes) {
        try {
            LocalResDic = XMLHandle::givexmlfortableStringID(std::string(local->bytes->begin(), local->bytes->end()), "resPath");
        } catch (const std::exception& e) {
            // An unreadable installed list: every file is compared by its bytes instead.
            engine::Log::Warning("update of \"{0}\": the installed file list cannot be read ({1}); comparing the files themselves",
                                 key, e.what());
            LocalResDic = {};
        }
    }
    // 2. The server list.
    CDNAddress = *UpdateTargetInfo.ResourceServer + "V" + *UpdateTargetInfo.Version + "/";
    auto server = std::make_shared<Read>();
    loader->loadFileForCDN(CDNAddress + "versionctrl.xml", [server](std::optional<LoaderManager::Bytes> b) {
        server->bytes = std::move(b);
        server->done = true;
    });
    co_await engine::WaitUntil{[&] { return server->done; }};
    if (!server->bytes) {
        engine::Log::Error("update of \"{0}\" ended: the server's file list cannot be fetched", key);
        end(false);
        co_return;
    }
    ServerVersionCtrlbytes = std::move(*server->bytes);
    const std::string listText(ServerVersionCtrlbytes.begin(), ServerVersionCtrlbytes.end());
    engine::Log::Info(listText);
    try {
        UpdateResDic = XMLHandle::givexmlfortableStringID(listText, "resPath");
    } catch (const std::exception& e) {
        engine::Log::Error("update of \"{0}\" ended: the server's file list cannot be read: {1}", key, e.what());
        end(false);
        co_return;
    }
    UpdateResKeys.clear();
    for (const auto& [path, row] : UpdateResDic) {
        if (!IsAllowedResPath(path)) {
            engine::Log::Error("update of \"{0}\" ended: the server's file list names a refused path \"{1}\" ({2})", key,
                               path, engine::SafePath::whyUnsafe(path, 2).empty() ? "unknown folder" : engine::SafePath::whyUnsafe(path, 2));
            end(false);
            co_return;
        }
        UpdateResKeys.push_back(path);
    }
    const fs::path root = fs::path(loader->writableDataPath());
    fs::remove_all(root / kDownloadRoot / key);
    const int total = static_cast<int>(UpdateResKeys.size());
    for (UpdateResCount = 0;; ++UpdateResCount) {
        if (total > 0 && UpdateProgress) UpdateProgress(PreLoaderMsg, UpdateResCount, total, 0.0f);
        if (UpdateResCount >= total) break;
        const std::string p = UpdateResKeys[static_cast<std::size_t>(UpdateResCount)];
        auto cmp = std::make_shared<Comparison>();
        cmp->cachePath = std::string(kCacheRoot) + "/" + key + "/" + p;
        cmp->smd5 = UpdateFileCheck::listCell(UpdateResDic, p, "md5");
        if (LocalResDic.contains(p) && UpdateFileCheck::listCell(LocalResDic, p, "md5") == cmp->smd5) {
            cmp->isChecking.store(false, std::memory_order_release);
        } else {
            UpdateFileCheck::compareOnWorker(cmp, root / cmp->cachePath);
            if (cmp->isChecking.load(std::memory_order_acquire)) engine::Log::Info("等待MD5对比任务完成");
        }
        co_await engine::WaitUntil{[&] { return !cmp->isChecking.load(std::memory_order_acquire); }};
        if (!cmp->needUpdate) continue;
        // Streamed to a download folder, checked, and only then moved into the cache.
        isWait = true;
        const fs::path incoming = root / kDownloadRoot / key / p;
        std::string failure;
        engine::FrameTask<> download = UpdateFileCheck::DownloadVerified(
            CDNAddress + engine::HttpRequest::encodeUrlPath(p), incoming, root / cmp->cachePath, cmp->smd5, StallSeconds, failure);
        co_await std::move(download);
        isWait = false;
        if (!failure.empty()) {
            std::error_code ec;
            fs::remove_all(root / kDownloadRoot / key, ec);
            fs::remove(root / kDownloadRoot, ec);  // only when empty
            engine::Log::Error("update of \"{0}\" ended: {1} failed: {2}", key, CDNAddress + p, failure);
            end(false);
            co_return;
        }
    }
    std::error_code ec;
    fs::remove_all(root / kDownloadRoot / key, ec);
    fs::remove(root / kDownloadRoot, ec);  // only when empty
    const std::string config = UpdateTargetInfo.ToJson();
    loader->saveFileForLocal(std::string(kCacheRoot) + "/" + key + "/versionctrl.xml", ServerVersionCtrlbytes);
    loader->saveFileForLocal(std::string(kCacheRoot) + "/" + key + "/config.json",
                             LoaderManager::Bytes(config.begin(), config.end()));
    engine::Log::Info("版本更新完成");
    end(true);
}

}  // namespace Com::Ostrel::OstrelClientFrame
