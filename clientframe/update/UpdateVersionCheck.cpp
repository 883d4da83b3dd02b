/*
 * Works out, for each update set, which version is installed and which one is on offer, and
 * answers GetResState from the result. A check takes its configuration from the server, the stored
 * copy or the last server answer, builds everything in pending_, and lets readVersions gather the
 * version files that takeVersions sorts into the two dictionaries. complete then publishes
 * pending_ as updateConfig and calls back, while fail discards it. Each CheckConfig raises run_,
 * and the asynchronous steps carry their run number, so answers to an overtaken check are dropped
 * without a callback.
 */
#include "clientframe/update/UpdateVersionCheck.h"

#include <algorithm>
#include <set>

#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateSetting.h"
#include "clientframe/update/UpdateStorage.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {
std::string textOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
}  // namespace

// The key becomes a folder name in local paths and is filled into server addresses, so it must be
// exactly one path component. Reserved names are compared exactly, including case.
bool UpdateVersionCheck::IsSafeUpdateKey(const std::string& key) {
    // Not one of the content folders, nor a folder the update itself works in.
    static const std::set<std::string> reserved = {"respack",     "xml",           "json",          "txt",
                                                   "target",      "UpdateCache",   "UpdateStaging", "UpdateDownload"};
    return !reserved.count(key) && !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
           key.find('\\') == std::string::npos && key.find('\0') == std::string::npos;
}

void UpdateVersionCheck::CheckConfig(CheckCallBackFun CallBack, FailCallBack failBack, Source source) {
    CheckCallBack = std::move(CallBack);
    failCallBack_ = std::move(failBack);
    // From here on, callbacks of an earlier check no longer match run_ and return without doing
    // anything.
    const std::uint64_t run = ++run_;
    // The callbacks hold this pointer, which keeps the object alive until they have run; the
    // object must therefore be owned by a shared_ptr.
    auto self = shared_from_this();
    // Without an earlier server answer this request falls through to the ordinary check against
    // the server.
    if (source == Source::LastAnswer && lastAnswer_) {
        pendingAnswered_ = true;
        pending_ = *lastAnswer_;
        // Only the installed versions are read again; the target versions of the earlier answer
        // stay and are compared with them.
        pending_.LocalResVersions.clear();
        if (hasKeys(run)) readVersions(run, Versions::InstalledOnly);
        return;
    }
    if (source == Source::Stored) {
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
        // Remembered because onServerConfig judges the addresses inside the answer against the
        // address the answer came from.
        self->configPath_ = *configPath;
        self->fetches_.push_back(UpdateFileCheck::StartDocumentFetch(*configPath, [self, run](std::optional<Bytes> config) {
            self->onServerConfig(run, std::move(config));
        }));
    });
}

// Unlike an unreadable server answer, which falls back to the stored copy, an unreadable stored
// copy ends the check, as there is nothing further to fall back to.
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

// On false the check has already been completed and its callback called, so the caller must not go
// on with this run.
bool UpdateVersionCheck::hasKeys(std::uint64_t run) {
    if (pending_.UpdatePaths && !pending_.UpdatePaths->empty()) return true;
    engine::Log::Info("未检测到更新资源！");
    complete(run);
    return false;
}

void UpdateVersionCheck::onServerConfig(std::uint64_t run, std::optional<Bytes> bytes) {
    if (run != run_) return;
    fetches_.clear();
    std::optional<UpdateConfig> config;
    if (bytes) {
        // An answer that is not the configuration counts as no answer.
        auto read = UpdateConfig::Read(textOf(*bytes), "the server's updateconfig.json");
        if (read) config = std::move(*read);
        else engine::Log::Error(read.error().text());
        // Nor is one that sends the update anywhere but to an http(s) server.
        for (const auto* format : {config ? &config->ConfigServer : nullptr, config ? &config->ResourceServer : nullptr}) {
            if (!format || !*format) continue;
            if (std::string why = UpdateFileCheck::WhyAddressRefused(configPath_, **format); !why.empty()) {
                engine::Log::Error("the server's updateconfig.json is refused: {0}", why);
                config.reset();
                // The loop's pointers lead into config, so the loop must end as soon as config is
                // reset.
                break;
            }
        }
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
    // Kept unchanged for the next start without the server. A folder that cannot take it (full,
    // read-only, no folder) does not stop the check: the answer is used all the same.
    try {
        LoaderManager::Instance()->saveFileForLocal("updateconfig.json", *bytes);
    } catch (const std::exception& e) {
        engine::Log::Error("updateconfig.json cannot be stored: {0}", e.what());
        UpdateStorage::Report(UpdateStorage::Probe(LoaderManager::Instance()->writableDataPath()));
    }
    if (hasKeys(run)) readVersions(run, Versions::Online);
}

void UpdateVersionCheck::onLocalConfig(std::uint64_t run, std::optional<Bytes> bytes) {
    if (run != run_) return;
    if (!bytes) return fail(run, "致命错误：加载本地资源配置表失败！");
    if (!parseConfig(run, *bytes, "the local updateconfig.json")) return;
    if (hasKeys(run)) readVersions(run, Versions::Offline);
}

// Every set's installed version file and (online) its server version file are asked for at
// once; they are taken in the list's order once all have answered, so the dictionaries and
// any error lines come out the same whatever order the answers arrive in.
void UpdateVersionCheck::readVersions(std::uint64_t run, Versions mode) {
    const auto& keys = *pending_.UpdatePaths;
    // Shared by all the callbacks of this run. Each writes only its own index, so the order of
    // arrival does not matter.
    auto answers = std::make_shared<VersionAnswers>();
    answers->local.resize(keys.size());
    answers->server.resize(keys.size());
    answers->asked.resize(keys.size(), false);
    auto self = shared_from_this();
    auto arrived = [self, run, answers, mode] {
        // The last answer to arrive takes the versions. Two accepted sets online make 1 + 2 * 2 =
        // 5 to wait for: four files and the hold taken below.
        if (run != self->run_ || --answers->waiting > 0) return;
        self->fetches_.clear();
        self->takeVersions(run, *answers, mode);
    };
    // Without this hold, a load that answers at once could bring the count to zero in the middle
    // of the loop, and complete would move pending_ away while keys still refers to it.
    answers->waiting = 1;  // held until every request is out
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string key = keys[i];
        if (!IsSafeUpdateKey(key)) {
            engine::Log::Error("update key \"{0}\" is refused: it must name one folder", key);
            continue;
        }
        // Tells a refused key from a set that has no version file: the first is left out of the
        // dictionaries, the second counts as not installed.
        answers->asked[i] = true;
        ++answers->waiting;
        LoaderManager::Instance()->loadFileForLocal(key + "/config.json", [answers, i, arrived](std::optional<Bytes> bytes) {
            answers->local[i] = std::move(bytes);
            arrived();
        });
        if (mode != Versions::Online || !pending_.ConfigServer) continue;
        ++answers->waiting;
        fetches_.push_back(UpdateFileCheck::StartDocumentFetch(
            UpdateConfig::FillFormat(*pending_.ConfigServer, key) + "/config.json",
            [answers, i, arrived](std::optional<Bytes> bytes) {
                answers->server[i] = std::move(bytes);
                arrived();
            }));
    }
    // Releases the hold. When every key was refused, this call alone completes the check.
    arrived();
}

// Offline, an installed set is its own target and so comes out as Normal, while a set not
// installed gets the configuration's overall version and comes out as UnLoad. With InstalledOnly
// just the local versions are filled in.
void UpdateVersionCheck::takeVersions(std::uint64_t run, VersionAnswers& answers, Versions mode) {
    const bool offline = mode == Versions::Offline;
    const auto& keys = *pending_.UpdatePaths;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!answers.asked[i]) continue;
        const std::string& key = keys[i];
        std::optional<UpdateTarget> local;
        if (answers.local[i]) {
            // A version file that cannot be read: the set counts as not installed and is
            // fetched again.
            auto read = UpdateTarget::Read(textOf(*answers.local[i]), key + "/config.json");
            if (read) local = std::move(*read);
            else engine::Log::Error("{0}; update set \"{1}\" counts as not installed", read.error().text(), key);
        }
        if (local) {
            pending_.LocalResVersions.insert_or_assign(key, *local);
            if (offline) pending_.TargetResVersions.insert_or_assign(key, *local);
        } else if (offline) {
            UpdateTarget target;
            target.Version = pending_.Version;
            if (pending_.ResourceServer) target.ResourceServer = UpdateConfig::FillFormat(*pending_.ResourceServer, key);
            pending_.TargetResVersions.insert_or_assign(key, target);
        }
    }
    if (mode == Versions::Online) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // An answer is present only where readVersions sent a request, which needed
            // ConfigServer, so the dereference below has a value.
            if (!answers.server[i]) continue;
            // A broken document on the server counts as one not received.
            auto read = UpdateTarget::Read(textOf(*answers.server[i]), "the server's " + keys[i] + "/config.json");
            if (!read) {
                engine::Log::Error(read.error().text());
                continue;
            }
            const std::string url = UpdateConfig::FillFormat(*pending_.ConfigServer, keys[i]) + "/config.json";
            if (read->ResourceServer) {
                if (std::string why = UpdateFileCheck::WhyAddressRefused(url, *read->ResourceServer); !why.empty()) {
                    engine::Log::Error("the server's {0}/config.json is refused: {1}", keys[i], why);
                    // Skipping leaves the set without a target, so GetResState gives None for it
                    // even when it is installed.
                    continue;
                }
            }
            pending_.TargetResVersions.insert_or_assign(keys[i], std::move(*read));
        }
    }
    complete(run);
}

void UpdateVersionCheck::complete(std::uint64_t run) {
    if (run != run_) return;
    serverAnswered_ = pendingAnswered_;
    // Must be copied before the move below empties pending_. A check that ran on the stored copy
    // leaves the last server answer as it was.
    if (pendingAnswered_) lastAnswer_ = pending_;
    updateConfig = std::move(pending_);
    pending_ = UpdateConfig();
    if (CheckCallBack) CheckCallBack(*updateConfig);
}

// updateConfig is not touched, so GetResState keeps answering from the last completed check.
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
    // Versions are compared as text for equality, not by order: local "1.3.5" against target
    // "1.3.4" is Update as well. Two absent versions are equal and give Normal.
    return local->Version == target->Version ? UpdateState::Normal : UpdateState::Update;
}

}  // namespace Com::Ostrel::OstrelClientFrame
