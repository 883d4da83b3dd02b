#pragma once
// The content update of update sets against the content server.
//
// The start-up update runs through StartUpdateHandle: it moves any complete download cache
// into place (checking the sets it finds interrupted), checks versions and updates the
// start-up set "NormalRes". A version check that cannot complete stops start-up through the
// failure callback; a run that fails leaves the installed set as it was and the sequence goes
// on with it. The fresh check after a run does not ask a server that did not answer the check
// before it: it takes the stored configuration at once, so a silent server costs one short
// time-out, not one per check. A move that fails with every installed set whole (nothing
// was moved: a folder is full, read-only or immutable) lets the request go on with them; only
// a move left half done behind its journal stops start-up, naming the problem; the next move
// finishes it. Every update request ends with its callback, which receives
// the request's UpdateOutcome: each set's run and its state afterwards.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/resources/PreLoaderCallBack.h"
#include "clientframe/update/UpdateOutcome.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "clientframe/update/UpdateState.h"
#include "clientframe/update/UpdateStorage.h"
#include "clientframe/update/UpdateVersionCheck.h"
#include "engine/core/Action.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

class UpdateResourceManager final : public engine::Component {
public:
    // The one manager: made on first use as a scene object "UpdateResourceManager" that
    // survives scene changes. Its frame tasks carry the moves of download caches into place.
    static engine::Ref<UpdateResourceManager> Instance();

    // 1: update the start-up set whatever its state.
    inline static int MustUpdate = 0;

    // The state of each update key, in update-path order, as the last completed version
    // check answered; absent until a check has completed. The version check fills it.
    inline static std::optional<engine::OrderedMap<std::string, UpdateState>> checkedStates;

    // A version check has completed.
    inline static bool UpdateChecked = false;

    // Forgets the checked states (the next check asks the server again), for a fresh start-up.
    static void ResetForRun();

    // The single version check (made on first use).
    static std::shared_ptr<UpdateVersionCheck> UpdateCheck();

    // Runs the version check when `IsMust` or when none has completed yet; once it answers,
    // sets UpdateChecked, refreshes checkedStates, logs the installed and server versions and
    // "版本检查完成", and calls `CallBack`. Otherwise calls `CallBack` at once. A check that
    // cannot complete calls `failBack` (when given) with the reason instead.
    static void CheckUpdateVersion(std::function<void()> CallBack, bool IsMust,
                                   UpdateVersionCheck::FailCallBack failBack = {});

    // Why start-up cannot go on.
    using FailCallBack = std::function<void(const std::string& reason)>;
    // The end of an update request, with its outcome.
    using UpdateCallBack = std::function<void(const UpdateOutcome& outcome)>;

    // Moves a complete download cache into place, checks versions and updates the start-up
    // set "NormalRes" if needed, reporting progress to `preloader`; then calls `continuation`
    // with the update's outcome. When the version check cannot complete (or the move raises),
    // calls `onFailure` instead.
    static void StartUpdateHandle(UpdateCallBack continuation, PreLoaderCallBack preloader,
                                  FailCallBack onFailure = {});
    // Logs "检查并更新缓存资源到正式资源包", moves every complete cache into place on the
    // engine's workers, then calls `Callback` on a later frame. A move that fails is logged,
    // and what keeps the folder from taking content is told (UpdateStorage); `Callback`
    // follows all the same.
    static void CheckCacheToLocalResource(const std::function<void()>& Callback);
    // The same move, awaited by a frame task: its outcome. With `repair` (the start-up's
    // move), the sets it finds interrupted are checked against their lists as well.
    static engine::FrameTask<engine::Status> MoveCachesIntoPlace(bool repair = false);
    // The update of "NormalRes".
    static void NormalUpdate(UpdateCallBack CallBack, PreLoaderCallBack PreloaderCallBack, FailCallBack onFailure = {});
    // Updates one set when needed (MustUpdate 1: always; -1: never; else when its state needs
    // a download), then moves the cache, checks versions again and calls `CallBack` with the
    // outcome (one set). A set without a server version cannot be updated: an error line, and
    // `CallBack` with that reason.
    static void SelectUpdate(const std::string& UpdateKey, UpdateCallBack CallBack, PreLoaderCallBack PreloaderCallBack,
                             FailCallBack onFailure = {});
    // The keys from `index` on, one after another; `indexCallBack(count, i)` before key i.
    // `CallBack` gets the outcome of every key updated (none for an absent or exhausted list).
    static void SelectUpdate(std::optional<std::vector<std::string>> UpdateKeys, UpdateCallBack CallBack,
                             PreLoaderCallBack PreloaderCallBack, std::function<void(int, int)> indexCallBack = {},
                             int index = 0);

    // The state of one update key once a check has completed; None before (and for a key the
    // check does not know).
    static UpdateState CheckUpdateResource(const std::string& UpdateKey);

    // The update keys, in update-path order, that are not in `extRes` and are installed
    // (Update or Normal); empty before the first check.
    static std::vector<std::string> GetAllAbleBinderResource(const std::vector<std::string>& extRes);

    // Raised on the main thread once a move changed what is installed in the writable data
    // folder (a set installed, updated or removed), before the request that moved it goes on.
    inline static engine::Action<> InstalledSetsChanged;
    // The MD5 that an installed set's file list in the writable data folder gives the file
    // `resPath` ("target/tiger.png"); empty when no installed list names it. The lists are read
    // again after each change of the folder's content.
    static std::string InstalledFileMd5(const std::string& resPath);

protected:
    void onCreate() override;
    void onDestroy() override;

private:
    // Moves the caches into place, then calls `next`; a move that fails logs the error and
    // calls `onFailure` (when given) with it instead. Moves run one after another, in the
    // order they were asked for.
    static void MoveThen(std::function<void(const engine::Status& moved)> next, FailCallBack onFailure,
                         bool repair = false);
    engine::FrameTask<> MoveTask();
    // How a move ended: its outcome; after a failure, whether every installed set is whole
    // (no journal waits) and what keeps the folder from taking content.
    struct MoveEnd {
        engine::Status moved;
        bool intact = true;
        StorageProblem problem;
    };
    static engine::FrameTask<MoveEnd> MoveCaches(bool repair);
    // The version check and what follows its answer (see CheckUpdateVersion), with the server's
    // side from `source`.
    static void RunCheck(std::function<void()> CallBack, UpdateVersionCheck::FailCallBack failBack,
                         UpdateVersionCheck::Source source);
    // SelectUpdate of the keys from `index` on, adding each key's outcome to `sofar`.
    static void SelectFrom(std::shared_ptr<const std::vector<std::string>> keys, std::size_t index, UpdateOutcome sofar,
                           UpdateCallBack CallBack, PreLoaderCallBack PreloaderCallBack,
                           std::function<void(int, int)> indexCallBack);

    struct MoveRequest {
        std::function<void(const engine::Status&)> next;
        FailCallBack onFailure;
        bool repair = false;
    };
    std::deque<MoveRequest> moves_;
    engine::TaskHandle moveTask_;

    inline static engine::Ref<UpdateResourceManager> instance_;
};

}  // namespace Com::Ostrel::OstrelClientFrame
