#pragma once
// The framework's updater for apps whose whole content is one set with one dotted version
// number ("1.3.5"), kept in "config.json" ("version", "ConfigServer", "ResourceServer") in
// the packaged data folder, the writable data folder and on the content server.
//
// A full update compares the package's version with the installed one: a first difference
// in the first or second number means a new app package, whose config replaces the local one
// and whose arrival empties the writable data folder (ClearUpdateRes). It then fetches the
// server's config: equal version texts are current; otherwise the first differing number
// decides: the first one means the app itself must be updated (nothing is downloaded), the
// second or third one updates the files. The file update runs the per-entry chain
// (UpdateFileChain): it compares each entry of the server's "versionctrl.xml" with the
// installed list and, where the MD5 differs, with the installed file (hashed on the engine's
// workers), downloads what differs through the engine's download service (as many at once as
// updateParallelDownloads allows), hashes each download while it arrives and only then renames
// it over the installed file at its own path; the outcomes are taken in list order. Once every file is in place they are
// synced, and the server's "versionctrl.xml" and "config.json" are stored unchanged in the
// writable data folder. OtherUpdateResources does the same for a chosen list of packs and
// tables only. The server's documents are fetched with the update's short time-outs.
//
// Every run ends with exactly one call of its callback, (ok, reason):
//   ok = true   current already; updated; updates switched off (MustUpdate -1); the server's
//               config could not be fetched (the update is skipped for this start and the
//               installed content stays usable; reason says so).
//   ok = false  the package or local config cannot be read; the app package is too old for
//               the server's content ("客户端版本过旧，请更新应用后再使用"); the versions
//               cannot be compared (a piece that is not an integer, equal numbers written
//               differently, a difference only after the third number) or MustUpdate has
//               an unknown value; the server's file list cannot be fetched, read or names a
//               path outside the content folders; a download fails or its MD5 differs.
// A failed file update stores neither server document, so the next run tries again; files
// it already replaced match the server list and are not fetched again. No half-written file
// ever stands at an installed path: a download goes to a temp file beside it first (one that a
// killed run left is removed by the next run).
//
// ClearUpdateRes empties the writable data folder but keeps the engine's stored settings
// ("settings.json" and its ".broken" keep-asides): a content update must not lose the user's
// stored choices, such as the privacy consent.
//
// The component sits on a scene object its user creates; destroying it ends a run in
// progress without a callback.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/resources/PreLoaderCallBack.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateFileChain.h"
#include "clientframe/util/DynValue.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Log.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

class UpdateResources final : public engine::Component {
public:
    // The end of a run: ok tells whether the content is usable as the server wants it (see
    // above), reason is the line that explains the end.
    using UpdateOverFun = std::function<void(bool ok, const std::string& reason)>;

    UpdateOverFun updateOver;
    PreLoaderCallBack updateProgress;
    DynValue steamingConfigHash;
    DynValue localConfigHash;
    DynValue serverConfigHash;
    std::vector<std::int32_t> localverson;
    std::vector<std::int32_t> serverVerson;
    LoaderManager::Bytes serverConfigbytes;
    LoaderManager::Bytes serverVersionCtrlbytes;
    std::string PreLoaderMsg = "Loading...{0}%";
    std::vector<std::string> otherUpdateResNames;
    // 1 = update whatever the versions say, -1 = never, 0 = by the version rules.
    std::int16_t MustUpdate = 0;
    std::string CDNAddress;
    XMLHandle::RowDictionary updateResDic;
    XMLHandle::RowDictionary localResDic;
    std::vector<std::string> updateResKeys;
    std::int32_t updateResCount = 0;
    bool isWait = false;

    // Seconds without progress after which a download fails; 0: the deployment setting
    // (UpdateOptions).
    double StallSeconds = 0;

    // Full update with the package's "config.json"; with MustUpdate -1 it ends at once.
    void StartUpdateResources(UpdateOverFun updateResourcesOver, PreLoaderCallBack preloader);
    // Full update with the package config read from the packaged file `configjson`.
    void CheckUpdateForConfig(const std::string& configjson, UpdateOverFun updateResourcesOver,
                              PreLoaderCallBack preloader);
    // Updates the listed packs ("respack/<name>.vpak3d"), tables ("xml/<name>.xml",
    // "txt/<name>.txt", "json/<name>.json") and target files ("target/<name>") from the server
    // version of an earlier full update by this component, then rewrites the installed list.
    // Ends at once with MustUpdate -1 or no items. A name with "/" or "..", an empty name, or a
    // path the server list does not hold refuses the whole list before anything is fetched.
    void OtherUpdateResources(UpdateOverFun updateResourcesOver, PreLoaderCallBack preloader,
                              const std::vector<std::string>& respackArr, const std::vector<std::string>& xmlArr,
                              const std::vector<std::string>& txtArr, const std::vector<std::string>& jsonArr,
                              const std::vector<std::string>& targetSourcesArr);
    // "1.3.5" -> {1, 3, 5}. A piece that is not a 32-bit decimal integer (or an empty text or
    // piece) raises std::invalid_argument naming it.
    static std::vector<std::int32_t> getVersionArr(const std::string& versionstr);
    // Removes everything inside the writable data folder but the stored settings; the folder
    // stays. What cannot be removed is logged as an error.
    static void ClearUpdateRes();

private:
    // How a run ends: whether the content is usable, the reason its callback gets, and the
    // level at which the reason is logged (none when it is no log line of its own).
    struct Ending {
        bool ok = false;
        std::string reason;
        std::optional<engine::LogLevel> logged;
        static Ending failed(std::string why) { return {false, std::move(why), engine::LogLevel::Error}; }
    };
    using Stop = std::optional<Ending>;  // a step's end of the run, or nothing to go on

    bool begin(UpdateOverFun& over, PreLoaderCallBack& preloader);
    engine::FrameTask<> RunToEnd(engine::FrameTask<Ending> run);
    // The full update, as named steps; each returns the run's end or lets it go on.
    engine::FrameTask<Ending> FullUpdate(std::string configjson);
    engine::FrameTask<Stop> ReadConfigs(std::string configjson);
    Stop ApplyPackageRule();
    engine::FrameTask<Stop> ReadServerConfig();
    Stop DecideByServer();
    engine::FrameTask<Ending> UpdateAndStore();
    engine::FrameTask<Ending> TargetedUpdate();
    // The file update over updateResKeys: fine when every file is current.
    engine::FrameTask<engine::Status> UpdateFiles(bool targeted);
    engine::FrameTask<engine::Status> ReadFileLists(bool targeted);
    std::vector<UpdateFileEntry> FileEntries(const std::filesystem::path& root) const;
    UpdateFileChain::Options ChainOptions() const;
    void end(const Ending& ending);
    void end(bool ok, const std::string& reason);

    bool running_ = false;
    bool downloaded_ = false;  // the file update replaced at least one file
};

}  // namespace Com::Ostrel::OstrelClientFrame
