#include "clientframe/update/UpdateResources.h"

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "clientframe/table/JsonHandle.h"
#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

namespace {

// Downloads wait here until their MD5 is checked; the folder is gone when no run is active.
constexpr const char* kDownloadRoot = "UpdateResourcesDownload";
constexpr const char* kConfigMissing = "致命错误：加载本地资源配置表失败！";
constexpr const char* kAppTooOld = "客户端版本过旧，请更新应用后再使用";

fs::path writable() { return fs::path(LoaderManager::Instance()->writableDataPath()); }

void removeDownloads() {
    std::error_code ec;
    fs::remove_all(writable() / kDownloadRoot, ec);
}

struct Read {
    bool done = false;
    std::optional<LoaderManager::Bytes> bytes;
};

LoaderManager::LoadCallBack into(const std::shared_ptr<Read>& read) {
    return [read](std::optional<LoaderManager::Bytes> b) {
        read->bytes = std::move(b);
        read->done = true;
    };
}

// A config document as a JSON object tree, or nothing (logged) when it is not one.
std::optional<DynValue> parseConfig(const std::optional<LoaderManager::Bytes>& bytes, const std::string& what) {
    if (!bytes) return std::nullopt;
    try {
        DynValue tree = JsonHandle::parsejson(JsonHandle::ClearExtraJson(std::string(bytes->begin(), bytes->end())));
        if (tree.isMap()) return tree;
        engine::Log::Error("{0} is not a JSON object", what);
    } catch (const std::exception& e) {
        engine::Log::Error("{0} cannot be read: {1}", what, e.what());
    }
    return std::nullopt;
}

std::string member(const DynValue& tree, const char* name) {
    const DynValue* v = tree.isMap() ? tree.find(name) : nullptr;
    return v && !v->isNull() ? v->asText() : std::string();
}

bool isMd5Text(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The first position (over the local number's length) at which `other` differs or has no
// number; -1 when every local position is equal.
int firstDifference(const std::vector<std::int32_t>& local, const std::vector<std::int32_t>& other) {
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (i >= other.size() || local[i] != other[i]) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::vector<std::int32_t> UpdateResources::getVersionArr(const std::string& versionstr) {
    std::vector<std::int32_t> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = std::min(versionstr.find('.', from), versionstr.size());
        const std::string piece = versionstr.substr(from, dot - from);
        std::int32_t n = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) {
            throw std::invalid_argument("version \"" + versionstr + "\": \"" + piece + "\" is not a 32-bit integer");
        }
        out.push_back(n);
        if (dot == versionstr.size()) return out;
        from = dot + 1;
    }
}

void UpdateResources::ClearUpdateRes() {
    const fs::path root = writable();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "settings.json" || name.starts_with("settings.json.broken")) continue;  // the user's stored settings
        std::error_code rm;
        fs::remove_all(entry.path(), rm);
        if (rm) engine::Log::Error("ClearUpdateRes cannot remove {0}: {1}", entry.path().string(), rm.message());
    }
    if (ec) engine::Log::Error("ClearUpdateRes cannot list {0}: {1}", root.string(), ec.message());
}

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

void UpdateResources::end(bool ok, const std::string& reason) {
    if (!running_) return;
    running_ = false;
    isWait = false;
    updateProgress.clear();
    otherUpdateResNames.clear();
    removeDownloads();
    UpdateOverFun over = std::move(updateOver);
    updateOver = nullptr;
    if (over) over(ok, reason);
}

void UpdateResources::StartUpdateResources(UpdateOverFun updateResourcesOver, PreLoaderCallBack preloader) {
    if (MustUpdate == -1) {
        if (updateResourcesOver) updateResourcesOver(true, "更新已关闭");
        return;
    }
    CheckUpdateForConfig("config.json", std::move(updateResourcesOver), std::move(preloader));
}

void UpdateResources::CheckUpdateForConfig(const std::string& configjson, UpdateOverFun updateResourcesOver,
                                           PreLoaderCallBack preloader) {
    if (!begin(updateResourcesOver, preloader)) return;
    startTask("UpdateResources", FullUpdate(configjson));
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
    for (const auto& [list, affix] : groups) {
        for (const std::string& name : *list) {
            const std::string path = affix.first + name + affix.second;
            const bool plainName = !name.empty() && name.find_first_of("/\\") == std::string::npos &&
                                   name.find("..") == std::string::npos;
            if (!plainName || !UpdateResourceHandle::IsAllowedResPath(path)) {
                if (!refused) refused = name;
                continue;
            }
            names.push_back(path);
        }
    }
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
    otherUpdateResNames = std::move(names);
    startTask("UpdateResources", TargetedUpdate());
}

engine::FrameTask<> UpdateResources::FullUpdate(std::string configjson) {
    // Each read waits on the loader it was given (a loader that goes away ends the read as a
    // failed one); later steps take the live instance again.
    auto loader = LoaderManager::Instance();
    engine::Log::Info(loader->writableDataUrl());
    // 1.-2. The package's config and the installed one.
    auto package = std::make_shared<Read>();
    loader->loadFileForPackagedData(configjson, into(package));
    co_await engine::WaitUntil{[&] { return package->done || !loader; }};
    std::optional<DynValue> packaged = parseConfig(package->bytes, "the package's " + configjson);
    if (!packaged) {
        engine::Log::Error(kConfigMissing);
        end(false, kConfigMissing);
        co_return;
    }
    steamingConfigHash = std::move(*packaged);
    auto installed = std::make_shared<Read>();
    loader = LoaderManager::Instance();
    loader->loadFileForLocal("config.json", into(installed));
    co_await engine::WaitUntil{[&] { return installed->done || !loader; }};
    std::optional<DynValue> local = parseConfig(installed->bytes, "the installed config.json");
    if (!local) {
        engine::Log::Error(kConfigMissing);
        end(false, kConfigMissing);
        co_return;
    }
    localConfigHash = std::move(*local);
    // 3.-4. A new app package replaces the installed config; a new first or second number
    // means its content no longer fits what was downloaded.
    if (MustUpdate == 1) {
        localConfigHash = steamingConfigHash;
    } else if (MustUpdate == 0) {
        int at = -1;
        try {
            at = firstDifference(getVersionArr(member(localConfigHash, "version")),
                                 getVersionArr(member(steamingConfigHash, "version")));
        } catch (const std::exception& e) {
            const std::string reason = std::string("更新错误：版本号无法比较：") + e.what();
            engine::Log::Error(reason);
            end(false, reason);
            co_return;
        }
        if (at == 0 || at == 1) {
            engine::Log::Info(at == 0 ? "客户端版本按版本号更新" : "客户端版本强制更新");
            localConfigHash = steamingConfigHash;
            ClearUpdateRes();
        }
    }
    // 5. The server's config.
    auto server = std::make_shared<Read>();
    loader = LoaderManager::Instance();
    loader->loadFileForCDN(member(localConfigHash, "ConfigServer") + "config.json", into(server));
    co_await engine::WaitUntil{[&] { return server->done || !loader; }};
    if (!server->bytes) {
        // Not a failure of the installed content: the app goes on with it.
        const char* skipped = "更新错误：加载服务器资源配置表失败！跳过本次更新";
        engine::Log::Error(skipped);
        end(true, skipped);
        co_return;
    }
    std::optional<DynValue> serverTree = parseConfig(server->bytes, "the server's config.json");
    if (!serverTree) {
        end(false, "更新错误：服务器资源配置表无法读取");
        co_return;
    }
    serverConfigbytes = std::move(*server->bytes);
    serverConfigHash = std::move(*serverTree);
    // 6.-7. Whether and what to update.
    if (MustUpdate == 1) {
        engine::Log::Info("跳过版本检查强制更新版本");
    } else if (MustUpdate == 0) {
        const std::string localText = member(localConfigHash, "version");
        const std::string serverText = member(serverConfigHash, "version");
        if (localText == serverText) {
            engine::Log::Info("已经是最新版本，无需更新");
            end(true, "已经是最新版本，无需更新");
            co_return;
        }
        engine::Log::Info("发现版本差异，检查更新");
        int at = -1;
        try {
            localverson = getVersionArr(localText);
            serverVerson = getVersionArr(serverText);
            at = firstDifference(localverson, serverVerson);
        } catch (const std::exception& e) {
            const std::string reason = std::string("更新错误：版本号无法比较：") + e.what();
            engine::Log::Error(reason);
            end(false, reason);
            co_return;
        }
        if (at == 0) {
            // The server's content needs a newer app: nothing is downloaded.
            engine::Log::Info("客户端版本强制更新");
            engine::Log::Error(kAppTooOld);
            end(false, kAppTooOld);
            co_return;
        }
        if (at == 1) {
            engine::Log::Info("客户端版本强制更新");
        } else if (at == 2) {
            engine::Log::Info("资源包更新");
        } else {
            // Equal at every local position: the same numbers written differently, or a
            // server version that only adds numbers.
            const std::string reason = at < 0 ? "版本号各位数值相同，无法按版本更新：" + localText + "," + serverText
                                              : "版本差异不在前三位，无需更新：" + localText + "," + serverText;
            engine::Log::Error(reason);
            end(false, reason);
            co_return;
        }
    } else if (MustUpdate == -1) {
        end(true, "更新已关闭");
        co_return;
    } else {
        const std::string reason = "更新错误：MustUpdate 的值 " + std::to_string(MustUpdate) + " 不可用";
        engine::Log::Error(reason);
        end(false, reason);
        co_return;
    }
    // 8.-9. The files, then the server's two documents as received.
    std::string failure;
    engine::FrameTask<> files = UpdateFiles(false, failure);
    co_await std::move(files);
    if (failure.empty()) {
        try {
            loader = LoaderManager::Instance();
            loader->saveFileForLocal("versionctrl.xml", serverVersionCtrlbytes);
            loader->saveFileForLocal("config.json", serverConfigbytes);
        } catch (const std::exception& e) {
            failure = std::string("更新错误：版本文件无法保存：") + e.what();
        }
    }
    if (!failure.empty()) {
        engine::Log::Error(failure);
        end(false, failure);
        co_return;
    }
    engine::Log::Info("版本更新完成");
    end(true, "版本更新完成");
}

engine::FrameTask<> UpdateResources::TargetedUpdate() {
    if (!serverConfigHash.isMap()) {
        const std::string reason = "更新错误：指定资源更新前需要先完成一次完整更新";
        engine::Log::Error(reason);
        end(false, reason);
        co_return;
    }
    std::string failure;
    engine::FrameTask<> files = UpdateFiles(true, failure);
    co_await std::move(files);
    if (failure.empty() && downloaded_) {
        try {
            const std::string list = XMLHandle::giveVersionctrlxmlForDictionary(localResDic, "resPath");
            LoaderManager::Instance()->saveFileForLocal("versionctrl.xml", LoaderManager::Bytes(list.begin(), list.end()));
            engine::Log::Info("更新指定资源完成");
        } catch (const std::exception& e) {
            failure = std::string("更新错误：已安装的资源列表无法保存：") + e.what();
        }
    }
    if (!failure.empty()) {
        engine::Log::Error(failure);
        end(false, failure);
        co_return;
    }
    end(true, downloaded_ ? "更新指定资源完成" : "指定资源已是最新");
}

engine::FrameTask<> UpdateResources::UpdateFiles(bool targeted, std::string& failure) {
    auto loader = LoaderManager::Instance();
    downloaded_ = false;
    // The installed list; one that cannot be read counts as none (every file is then hashed).
    localResDic = {};
    auto local = std::make_shared<Read>();
    loader->loadFileForLocal("versionctrl.xml", into(local));
    co_await engine::WaitUntil{[&] { return local->done || !loader; }};
    if (local->bytes) {
        try {
            localResDic = XMLHandle::givexmlfortableStringID(std::string(local->bytes->begin(), local->bytes->end()), "resPath");
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("the installed versionctrl.xml cannot be read, every file is checked: ") + e.what());
        }
    }
    // The server's list.
    const std::string version = member(serverConfigHash, "version");
    const std::string resourceServer = member(serverConfigHash, "ResourceServer");
    if (resourceServer.empty() || !engine::SafePath::isSafeRelative("V" + version, 1)) {
        failure = "更新错误：服务器资源配置表的 ResourceServer 或 version 不可用";
        co_return;
    }
    CDNAddress = resourceServer + "V" + version + "/";
    auto server = std::make_shared<Read>();
    loader = LoaderManager::Instance();
    loader->loadFileForCDN(CDNAddress + "versionctrl.xml", into(server));
    co_await engine::WaitUntil{[&] { return server->done || !loader; }};
    if (!server->bytes) {
        failure = "更新错误：加载服务器资源列表失败！" + CDNAddress + "versionctrl.xml";
        co_return;
    }
    serverVersionCtrlbytes = std::move(*server->bytes);
    const std::string listText(serverVersionCtrlbytes.begin(), serverVersionCtrlbytes.end());
    engine::Log::Info(listText);
    try {
        updateResDic = XMLHandle::givexmlfortableStringID(listText, "resPath");
    } catch (const std::exception& e) {
        failure = std::string("更新错误：服务器资源列表无法读取：") + e.what();
        co_return;
    }
    // A list naming a path outside the content folders, or an entry without an MD5 to check
    // its download against, is refused whole: nothing is fetched.
    for (const auto& [path, row] : updateResDic) {
        if (!UpdateResourceHandle::IsAllowedResPath(path)) {
            failure = "更新错误：服务器资源列表含有不允许的路径：\"" + path + "\"";
            co_return;
        }
        if (!isMd5Text(UpdateFileCheck::listCell(updateResDic, path, "md5"))) {
            failure = "更新错误：服务器资源列表的 md5 不可用：\"" + path + "\"";
            co_return;
        }
    }
    updateResKeys.clear();
    if (targeted) {
        for (const std::string& p : otherUpdateResNames) {
            if (!updateResDic.contains(p)) {
                failure = "更新错误：服务器资源列表中没有指定资源：\"" + p + "\"";
                co_return;
            }
            updateResKeys.push_back(p);
        }
    } else {
        for (const auto& [path, row] : updateResDic) updateResKeys.push_back(path);
    }
    // Each entry: skipped when the installed list has its MD5, else the installed file is
    // hashed; a differing file is downloaded, checked and renamed over the installed one.
    const fs::path root = writable();
    removeDownloads();
    const int total = static_cast<int>(updateResKeys.size());
    for (updateResCount = 0;; ++updateResCount) {
        if (total > 0 && updateProgress) updateProgress(PreLoaderMsg, updateResCount, total, 0.0f);
        if (updateResCount >= total) break;
        const std::string p = updateResKeys[static_cast<std::size_t>(updateResCount)];
        auto cmp = std::make_shared<UpdateResourceHandle::Comparison>();
        cmp->cachePath = p;
        cmp->smd5 = UpdateFileCheck::listCell(updateResDic, p, "md5");
        if (localResDic.contains(p) && UpdateFileCheck::listCell(localResDic, p, "md5") == cmp->smd5) {
            cmp->isChecking.store(false, std::memory_order_release);
        } else {
            UpdateFileCheck::compareOnWorker(cmp, root / p);
            if (!cmp->isChecking.load(std::memory_order_acquire) && cmp->needUpdate) {
                engine::Log::Info("等待MD5对比任务完成");
            }
        }
        co_await engine::WaitUntil{[&] { return !cmp->isChecking.load(std::memory_order_acquire); }};
        if (!cmp->needUpdate) continue;
        isWait = true;
        const std::string url = CDNAddress + engine::HttpRequest::encodeUrlPath(p);
        std::string why;
        engine::FrameTask<> download =
            UpdateFileCheck::DownloadVerified(url, root / kDownloadRoot / p, root / p, cmp->smd5, StallSeconds, why);
        co_await std::move(download);
        isWait = false;
        if (!why.empty()) {
            failure = "更新错误：下载资源失败：" + url + "," + why;
            co_return;
        }
        downloaded_ = true;
        if (targeted) localResDic.insert_or_assign(p, *updateResDic.get(p));
    }
    removeDownloads();
}

}  // namespace Com::Ostrel::OstrelClientFrame
