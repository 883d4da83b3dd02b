#include "clientframe/update/UpdateResourceManager.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "clientframe/loader/DataFolders.h"
#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateStorage.h"
#include "clientframe/util/DynValue.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Workers.h"

namespace Com::Ostrel::OstrelClientFrame {

engine::Ref<UpdateResourceManager> UpdateResourceManager::Instance() {
    // onDestroy resets the reference, so a call after the component is gone builds a new holder
    // instead of returning a dead one.
    if (!instance_) {
        engine::SceneObject* holder = engine::SceneObject::create("UpdateResourceManager");
        engine::dontDestroyOnLoad(holder);
        instance_ = holder->addComponent<UpdateResourceManager>();
    }
    return instance_;
}

void UpdateResourceManager::onCreate() { instance_ = this; }

void UpdateResourceManager::onDestroy() {
    // The test matters when a newer component has already taken over in onCreate: the older one's
    // destruction must not clear the newer one's reference.
    if (instance_.get() == this) instance_.reset();
}

void UpdateResourceManager::StartUpdateHandle(UpdateCallBack continuation, PreLoaderCallBack preloader,
                                              FailCallBack onFailure) {
    MoveThen(
        [continuation, preloader, onFailure](const engine::Status&) {
            CheckUpdateVersion([continuation, preloader, onFailure] { NormalUpdate(continuation, preloader, onFailure); },
                               false, onFailure);
        },
        onFailure, true);
}

void UpdateResourceManager::CheckCacheToLocalResource(const std::function<void()>& Callback) {
    MoveThen([Callback](const engine::Status&) {
        if (Callback) Callback();
    }, {});
}

engine::FrameTask<engine::Status> UpdateResourceManager::MoveCachesIntoPlace(bool repair) {
    auto moving = MoveCaches(repair);
    MoveEnd end = co_await std::move(moving);
    co_return std::move(end.moved);
}

engine::FrameTask<UpdateResourceManager::MoveEnd> UpdateResourceManager::MoveCaches(bool repair) {
    engine::Log::Info("检查并更新缓存资源到正式资源包");
    const std::filesystem::path root = LoaderManager::Instance()->writableDataPath();
    // A packaged folder inside the app package is no plain folder: its files are then trusted.
    const std::filesystem::path packaged = DataFolders::isAndroid() ? std::filesystem::path() : DataFolders::packagedFolder();
    // Most starts find nothing left by an earlier run: no worker, no frame spent waiting.
    if (!UpdateResourceHandle::HasCachesToMove(root)) co_return MoveEnd{};
    // Reads begun before the move, or while it runs, may have seen the old content.
    struct Changed {
        Changed() { DataFolders::contentChanged(); }
        ~Changed() { DataFolders::contentChanged(); }
    } const changed;
    auto moving = engine::Workers::current().run("move of the download caches into " + root.string(), [root, packaged, repair] {
        MoveEnd end;
        end.moved = UpdateResourceHandle::MoveCaches(root, packaged, repair);
        if (!end.moved) {
            // Without a journal left behind nothing is half moved; why it failed is looked for
            // in the folders (full, read-only, not a folder).
            end.intact = !UpdateResourceHandle::JournalPending(root);
            end.problem = UpdateStorage::ProbeAll(UpdateStorage::ContentFolders(root));
        }
        return end;
    });
    engine::Result<MoveEnd> done = co_await moving;
    // Also after a failed move: part of it may have been done, or undone.
    InstalledSetsChanged.invoke();
    if (!done) co_return MoveEnd{engine::Status(done.error()), false, {}};
    UpdateStorage::Report(done->problem);
    co_return std::move(*done);
}

void UpdateResourceManager::MoveThen(std::function<void(const engine::Status&)> next, FailCallBack onFailure, bool repair) {
    auto manager = Instance();
    manager->moves_.push_back({std::move(next), std::move(onFailure), repair});
    if (!manager->moveTask_.running()) manager->moveTask_ = manager->startTask("move", manager->MoveTask());
}

engine::FrameTask<> UpdateResourceManager::MoveTask() {
    while (!moves_.empty()) {
        MoveRequest request = std::move(moves_.front());
        moves_.pop_front();
        auto moving = MoveCaches(request.repair);
        const MoveEnd end = co_await std::move(moving);
        if (!end.moved) {
            engine::Log::Error("the downloaded content cannot be moved into place: " + end.moved.error().text());
        }
        // A move that failed with every installed set whole: the request goes on with them (the
        // set that was not moved waits for the next move). One that left a set half moved
        // behind its journal stops start-up, naming the problem, until a move finishes it.
        if (!end.moved && !end.intact && request.onFailure) {
            request.onFailure(end.problem ? end.problem.describe() : end.moved.error().text());
            continue;
        }
        if (request.next) request.next(end.moved);
    }
}

void UpdateResourceManager::NormalUpdate(UpdateCallBack CallBack, PreLoaderCallBack PreloaderCallBack,
                                         FailCallBack onFailure) {
    SelectUpdate("NormalRes", std::move(CallBack), std::move(PreloaderCallBack), std::move(onFailure));
}

void UpdateResourceManager::SelectUpdate(const std::string& UpdateKey, UpdateCallBack CallBack,
                                         PreLoaderCallBack PreloaderCallBack, FailCallBack onFailure) {
    // The request's end: the set's run and its state as the last check answered.
    auto over = [UpdateKey, CallBack](bool ran, engine::Status run) {
        if (!CallBack) return;
        UpdateOutcome outcome;
        outcome.sets.push_back({UpdateKey, ran, std::move(run), CheckUpdateResource(UpdateKey)});
        CallBack(outcome);
    };
    CheckUpdateVersion(
        [UpdateKey, over, PreloaderCallBack, onFailure] {
            const UpdateState state = UpdateCheck()->GetResState(UpdateKey);
            const bool needed =
                MustUpdate == 1 || (MustUpdate != -1 && (static_cast<std::int32_t>(state) & 1) != 0);
            if (!needed) return over(false, {});
            const auto& config = UpdateCheck()->updateConfig;
            const UpdateTarget* target = config ? config->TargetResVersions.get(UpdateKey) : nullptr;
            if (!target) {
                const std::string why = engine::Log::format(
                    "update set \"{0}\" cannot be updated: the server offers no version of it", UpdateKey);
                engine::Log::Error(why);
                return over(false, engine::Error::because(why));
            }
            engine::Log::Info("检查到{0}需要更新", UpdateKey);
            UpdateResourceHandle::StartUpdateResources(
                UpdateKey, *target,
                [over, onFailure](const engine::Status& run) {
                    // A fresh check; one that found the server silent is not repeated against it.
                    // The check after a run reads the installed versions again; the server's side
                    // is the answer of the check a moment ago (or the stored copy when the server
                    // did not answer it), not asked for a second time.
                    // A run that failed for want of room (or of a writable folder) says so.
                    if (!run) UpdateStorage::Report(UpdateStorage::Probe(LoaderManager::Instance()->writableDataPath()));
                    MoveThen([over, run, onFailure](const engine::Status& moved) {
                                 const engine::Status outcome = run && !moved ? moved : run;
                                 RunCheck([over, outcome] { over(true, outcome); }, onFailure,
                                          UpdateCheck()->serverAnswered() ? UpdateVersionCheck::Source::LastAnswer
                                                                          : UpdateVersionCheck::Source::Stored);
                             },
                             onFailure);
                },
                PreloaderCallBack);
        },
        false, onFailure);
}

void UpdateResourceManager::SelectUpdate(std::optional<std::vector<std::string>> UpdateKeys, UpdateCallBack CallBack,
                                         PreLoaderCallBack PreloaderCallBack, std::function<void(int, int)> indexCallBack,
                                         int index) {
    auto keys = std::make_shared<const std::vector<std::string>>(UpdateKeys ? std::move(*UpdateKeys)
                                                                            : std::vector<std::string>());
    const std::size_t from = index < 0 ? keys->size() : static_cast<std::size_t>(index);
    SelectFrom(std::move(keys), from, {}, std::move(CallBack), std::move(PreloaderCallBack), std::move(indexCallBack));
}

void UpdateResourceManager::SelectFrom(std::shared_ptr<const std::vector<std::string>> keys, std::size_t index,
                                       UpdateOutcome sofar, UpdateCallBack CallBack, PreLoaderCallBack PreloaderCallBack,
                                       std::function<void(int, int)> indexCallBack) {
    if (index >= keys->size()) {
        if (CallBack) CallBack(sofar);
        return;
    }
    if (indexCallBack) indexCallBack(static_cast<int>(keys->size()), static_cast<int>(index));
    SelectUpdate(
        (*keys)[index],
        [keys, index, sofar, CallBack, PreloaderCallBack, indexCallBack](const UpdateOutcome& one) mutable {
            sofar.sets.insert(sofar.sets.end(), one.sets.begin(), one.sets.end());
            SelectFrom(keys, index + 1, std::move(sofar), CallBack, PreloaderCallBack, indexCallBack);
        },
        PreloaderCallBack);
}

void UpdateResourceManager::ResetForRun() {
    UpdateChecked = false;
    checkedStates.reset();
}

std::shared_ptr<UpdateVersionCheck> UpdateResourceManager::UpdateCheck() {
    static std::shared_ptr<UpdateVersionCheck> check = std::make_shared<UpdateVersionCheck>();
    return check;
}

void UpdateResourceManager::CheckUpdateVersion(std::function<void()> CallBack, bool IsMust,
                                               UpdateVersionCheck::FailCallBack failBack) {
    if (!IsMust && UpdateChecked) {
        if (CallBack) CallBack();
        return;
    }
    RunCheck(std::move(CallBack), std::move(failBack), UpdateVersionCheck::Source::Server);
}

void UpdateResourceManager::RunCheck(std::function<void()> CallBack, UpdateVersionCheck::FailCallBack failBack,
                                     UpdateVersionCheck::Source source) {
    UpdateCheck()->CheckConfig(
        [CallBack](const UpdateConfig& config) {
            // Set before `CallBack` runs, so that a SelectUpdate started from it does not begin
            // another check.
            UpdateChecked = true;
            // Built aside and then put in place whole. Without update paths the map is empty but
            // present, which still differs from the absent map that means no check has completed.
            engine::OrderedMap<std::string, UpdateState> states;
            if (config.UpdatePaths) {
                for (const auto& key : *config.UpdatePaths) states.insert_or_assign(key, UpdateCheck()->GetResState(key));
            }
            checkedStates = std::move(states);
            for (const auto& [key, target] : config.LocalResVersions) {
                engine::Log::Info("本地版本检测结果：{0}:{1}", key, target.Version.value_or(""));
            }
            for (const auto& [key, target] : config.TargetResVersions) {
                engine::Log::Info("服务器版本检测结果：{0}:{1}", key, target.Version.value_or(""));
            }
            engine::Log::Info("版本检查完成");
            if (CallBack) CallBack();
        },
        std::move(failBack), source);
}

UpdateState UpdateResourceManager::CheckUpdateResource(const std::string& UpdateKey) {
    if (!checkedStates) return UpdateState::None;
    const UpdateState* state = checkedStates->get(UpdateKey);
    return state ? *state : UpdateState::None;
}

std::string UpdateResourceManager::InstalledFileMd5(const std::string& resPath) {
    // resPath -> md5 over every installed list, read once per change of the folder's content.
    struct Lists {
        std::optional<std::uint64_t> generation;
        std::filesystem::path root;
        std::map<std::string, std::string> md5s;
    };
    static Lists lists;
    const std::filesystem::path root = LoaderManager::Instance()->writableDataPath();
    if (lists.generation != DataFolders::contentGeneration() || lists.root != root) {
        lists.generation = DataFolders::contentGeneration();
        lists.root = root;
        lists.md5s.clear();
        engine::FileSystem& disk = engine::FileSystem::current();
        try {
            if (disk.isFolder(root)) {
                for (const auto& folder : disk.entries(root)) {
                    if (folder.kind != engine::FileSystem::Kind::Folder || !UpdateVersionCheck::IsSafeUpdateKey(folder.name) ||
                        !disk.isFile(root / folder.name / "versionctrl.xml")) {
                        continue;
                    }
                    const auto rows = XMLHandle::givexmlfortableStringID(disk.readAll(root / folder.name / "versionctrl.xml"), "resPath");
                    for (const auto& [path, row] : rows) {
                        const DynValue* md5 = row.isMap() ? row.find("md5") : nullptr;
                        if (md5) lists.md5s.emplace(path, md5->asText());
                    }
                }
            }
        } catch (const std::exception& e) {
            engine::Log::Warning("the installed file lists in {0} cannot all be read: {1}", root.string(), e.what());
        }
    }
    const auto it = lists.md5s.find(resPath);
    return it == lists.md5s.end() ? std::string() : it->second;
}

std::vector<std::string> UpdateResourceManager::GetAllAbleBinderResource(const std::vector<std::string>& extRes) {
    std::vector<std::string> out;
    if (!checkedStates) return out;
    for (const auto& [key, state] : *checkedStates) {
        // Excluded keys are skipped before their state is looked at; a key in `extRes` that the
        // check does not know has no effect.
        if (std::find(extRes.begin(), extRes.end(), key) != extRes.end()) continue;
        if (state == UpdateState::Update || state == UpdateState::Normal) out.push_back(key);
    }
    return out;
}

}  // namespace Com::Ostrel::OstrelClientFrame
