#include "clientframe/update/UpdateVersionCheck.h"

#include <algorithm>
#include <set>

#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateSetting.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {
std::string textOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
}  // namespace

bool UpdateVersionCheck::IsSafeUpdateKey(const std::string& key) {
    // Not one of the content folders, nor a folder the update itself works in.
    static const std::set<std::string> reserved = {"respack",     "xml",           "json",          "txt",
                                                   "target",      "UpdateCache",   "UpdateStaging", "UpdateDownload"};
    return !reserved.count(key) && !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
           key.find('\\') == std::string::npos && key.find('\0') == std::string::npos;
}

void UpdateVersionCheck::CheckConfig(CheckCallBackFun CallBack, FailCallBack failBack, bool storedOnly) {
    CheckCallBack = std::move(CallBack);
    failCallBack_ = std::move(failBack);
    const std::uint64_t run = ++run_;
    auto self = shared_from_this();
    if (storedOnly) {
        engine::Log::Info("the version check uses the stored update configuration: the server did not answer earlier");
        pendingAnswered_ = false;
        LoaderManager::Instance()->loadFileForLocal("updateconfig.json", [self, run](std::optional<Bytes> local) {
            self->onLocalConfig(run, std::move(local));
        });
        return;
    }
    LoaderManager::Instance()->loadFileForPackagedData("updatesetting.json", [self, run](std::optional<Bytes> bytes) {
        if (run != self->run_) return;
        if (!bytes) return self->fail(run, "updatesetting.json is missing from the packaged data folder");
        auto setting = UpdateSetting::Read(textOf(*bytes), "updatesetting.json");
        if (!setting) return self->fail(run, setting.error().text());
        const std::optional<std::string> configPath = setting->ConfigPath;
        if (!configPath) return self->fail(run, "updatesetting.json has no ConfigPath");
        self->fetch_ = UpdateFileCheck::StartDocumentFetch(*configPath, [self, run](std::optional<Bytes> config) {
            self->onServerConfig(run, std::move(config));
        });
    });
}

bool UpdateVersionCheck::parseConfig(std::uint64_t run, const Bytes& bytes, const std::string& what) {
    auto config = UpdateConfig::Read(textOf(bytes), what);
    if (!config) {
        fail(run, config.error().text());
        return false;
    }
    usePending(std::move(*config));
    return true;
}

void UpdateVersionCheck::usePending(UpdateConfig config) {
    pending_ = std::move(config);
    // Each check starts from empty version dictionaries.
    pending_.LocalResVersions.clear();
    pending_.TargetResVersions.clear();
}

bool UpdateVersionCheck::hasKeys(std::uint64_t run) {
    if (pending_.UpdatePaths && !pending_.UpdatePaths->empty()) return true;
    engine::Log::Info("未检测到更新资源！");
    complete(run);
    return false;
}

void UpdateVersionCheck::onServerConfig(std::uint64_t run, std::optional<Bytes> bytes) {
    if (run != run_) return;
    fetch_.reset();
    std::optional<UpdateConfig> config;
    if (bytes) {
        // An answer that is not the configuration counts as no answer.
        auto read = UpdateConfig::Read(textOf(*bytes), "the server's updateconfig.json");
        if (read) config = std::move(*read);
        else engine::Log::Error(read.error().text());
    }
    if (!config) {
        engine::Log::Info("加载服务器资源配置表失败！");
        pendingAnswered_ = false;
        auto self = shared_from_this();
        LoaderManager::Instance()->loadFileForLocal("updateconfig.json", [self, run](std::optional<Bytes> local) {
            self->onLocalConfig(run, std::move(local));
        });
        return;
    }
    pendingAnswered_ = true;
    usePending(std::move(*config));
    // Kept unchanged for the next start without the server.
    LoaderManager::Instance()->saveFileForLocal("updateconfig.json", *bytes);
    if (hasKeys(run)) readLocalVersions(run, 0, false);
}

void UpdateVersionCheck::onLocalConfig(std::uint64_t run, std::optional<Bytes> bytes) {
    if (run != run_) return;
    if (!bytes) return fail(run, "致命错误：加载本地资源配置表失败！");
    if (!parseConfig(run, *bytes, "the local updateconfig.json")) return;
    if (hasKeys(run)) readLocalVersions(run, 0, true);
}

void UpdateVersionCheck::readLocalVersions(std::uint64_t run, std::size_t index, bool offline) {
    const auto& keys = *pending_.UpdatePaths;
    if (index >= keys.size()) {
        if (offline) return complete(run);
        return fetchServerVersions(run, 0);
    }
    const std::string key = keys[index];
    if (!IsSafeUpdateKey(key)) {
        engine::Log::Error("update key \"{0}\" is refused: it must name one folder", key);
        return readLocalVersions(run, index + 1, offline);
    }
    auto self = shared_from_this();
    LoaderManager::Instance()->loadFileForLocal(
        key + "/config.json", [self, run, index, offline, key](std::optional<Bytes> bytes) {
            if (run != self->run_) return;
            std::optional<UpdateTarget> local;
            if (bytes) {
                // A version file that cannot be read: the set counts as not installed and is
                // fetched again.
                auto read = UpdateTarget::Read(textOf(*bytes), key + "/config.json");
                if (read) local = std::move(*read);
                else engine::Log::Error("{0}; update set \"{1}\" counts as not installed", read.error().text(), key);
            }
            if (local) {
                self->pending_.LocalResVersions.insert_or_assign(key, *local);
                if (offline) self->pending_.TargetResVersions.insert_or_assign(key, *local);
            } else if (offline) {
                UpdateTarget target;
                target.Version = self->pending_.Version;
                if (self->pending_.ResourceServer) {
                    target.ResourceServer = UpdateConfig::FillFormat(*self->pending_.ResourceServer, key);
                }
                self->pending_.TargetResVersions.insert_or_assign(key, target);
            }
            self->readLocalVersions(run, index + 1, offline);
        });
}

void UpdateVersionCheck::fetchServerVersions(std::uint64_t run, std::size_t index) {
    const auto& keys = *pending_.UpdatePaths;
    if (index >= keys.size()) return complete(run);
    const std::string key = keys[index];
    if (!IsSafeUpdateKey(key) || !pending_.ConfigServer) return fetchServerVersions(run, index + 1);
    auto self = shared_from_this();
    fetch_ = UpdateFileCheck::StartDocumentFetch(
        UpdateConfig::FillFormat(*pending_.ConfigServer, key) + "/config.json",
        [self, run, index, key](std::optional<Bytes> bytes) {
            if (run != self->run_) return;
            self->fetch_.reset();
            if (bytes) {
                // A broken document on the server counts as one not received.
                auto read = UpdateTarget::Read(textOf(*bytes), "the server's " + key + "/config.json");
                if (read) self->pending_.TargetResVersions.insert_or_assign(key, std::move(*read));
                else engine::Log::Error(read.error().text());
            }
            self->fetchServerVersions(run, index + 1);
        });
}

void UpdateVersionCheck::complete(std::uint64_t run) {
    if (run != run_) return;
    serverAnswered_ = pendingAnswered_;
    updateConfig = std::move(pending_);
    pending_ = UpdateConfig();
    if (CheckCallBack) CheckCallBack(*updateConfig);
}

void UpdateVersionCheck::fail(std::uint64_t run, const std::string& reason) {
    if (run != run_) return;
    engine::Log::Error(reason);
    pending_ = UpdateConfig();
    if (failCallBack_) failCallBack_(reason);
}

UpdateState UpdateVersionCheck::GetResState(const std::string& key) const {
    if (!updateConfig || !updateConfig->UpdatePaths) return UpdateState::None;
    const auto& keys = *updateConfig->UpdatePaths;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return UpdateState::None;
    const UpdateTarget* target = updateConfig->TargetResVersions.get(key);
    if (!target) return UpdateState::None;
    const UpdateTarget* local = updateConfig->LocalResVersions.get(key);
    if (!local) return UpdateState::UnLoad;
    return local->Version == target->Version ? UpdateState::Normal : UpdateState::Update;
}

}  // namespace Com::Ostrel::OstrelClientFrame
