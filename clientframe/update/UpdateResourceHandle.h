#pragma once
// One update run for one update set, and the move of complete download caches into place.
//
// A run reads the installed file list, fetches the server's, and for each entry whose MD5
// differs from the installed list and from what an earlier run already cached, downloads
// the file (streamed to disk), checks its MD5 against the server list and only then moves
// it into "UpdateCache/<key>/". Only a run that got every file writes the two completion
// files ("versionctrl.xml", "config.json") into the cache; a failed run leaves the cache as
// it is for the next run to reuse and reports ok = false. The run lives on its own scene
// object "UpdateResourceHandle", destroyed when the run ends.
//
// The move is crash-safe: a complete cache is first renamed into "UpdateStaging/<key>", then
// a journal naming every file rename is written whole ("UpdateJournal.json"), the renames are
// applied (the set's own "config.json" last), and the staging folder and journal are removed.
// Renames are idempotent (a source already gone was moved), so the move that finds a journal
// simply finishes it, and a staging folder without a journal is journalled first. Whoever
// runs the move before loading content therefore sees the old set or the new one, never a mix.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/resources/PreLoaderCallBack.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateTarget.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

class UpdateResourceHandle final : public engine::Component {
public:
    // The end of a run: ok is false when it ended without completing the set.
    using UpdateOverFun = std::function<void(bool ok)>;

    // Per-entry comparison: the cached file, the server's MD5, and whether it must be fetched.
    struct Comparison {
        std::string cachePath;
        std::string smd5;
        bool needUpdate = false;
    };

    std::string UpdatePath;
    UpdateTarget UpdateTargetInfo;
    UpdateOverFun UpdateOver;
    PreLoaderCallBack UpdateProgress;
    std::string PreLoaderMsg = "{0}%";
    std::string CDNAddress;
    XMLHandle::RowDictionary LocalResDic;
    XMLHandle::RowDictionary UpdateResDic;
    std::vector<std::string> UpdateResKeys;
    std::int32_t UpdateResCount = 0;
    std::vector<std::uint8_t> ServerVersionCtrlbytes;
    bool isWait = false;

    // Seconds without progress after which a download fails (0: the engine's default).
    inline static double StallSeconds = 0;

    // Starts a run for `UpdateKey` with the server's version document; `CallBack` gets its end.
    static void StartUpdateResources(const std::string& UpdateKey, const UpdateTarget& target, UpdateOverFun CallBack,
                                     PreLoaderCallBack PreLoaderCallBack);
    // Moves every complete cache into place (finishing an interrupted move first) on the
    // engine's workers, then calls `CallBack` on a later frame. When the move fails the error
    // is logged and `CallBack` does not follow.
    static void CheckCacheToLocalResources(const std::function<void()>& CallBack);
    // The move itself, for a worker: every complete cache under the writable data folder
    // `root` into place; the error names what could not be moved.
    static engine::Status MoveCaches(const std::filesystem::path& root);
    // A file list path the server may name: one folder of respack, xml, json, txt or target,
    // then a file name.
    static bool IsAllowedResPath(const std::string& path);

    // The run: the outcome once the completion files are written, or why it ended without.
    engine::FrameTask<engine::Status> Run();

private:
    engine::FrameTask<> RunToEnd();
    // The installed and the server's file lists into LocalResDic, UpdateResDic and UpdateResKeys.
    engine::FrameTask<engine::Status> ReadLists();
    // Each entry in list order: compared, and fetched into the cache where it differs.
    engine::FrameTask<engine::Status> FetchEntries();
    engine::FrameTask<engine::Status> FetchEntry(const std::string& p);
    engine::Status WriteCompletion();
    void end(const engine::Status& outcome);
    bool ended_ = false;
};

}  // namespace Com::Ostrel::OstrelClientFrame
