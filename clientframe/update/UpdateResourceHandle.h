#pragma once
// One update run for one update set, and the move of complete download caches into place.
//
// A run reads the installed file list and fetches the server's (both at once), then hands the
// per-entry work (UpdateFileChain) to the engine's download service: an entry whose MD5 the
// installed list names needs nothing (a cached copy of it is dropped when the cache is
// completed); otherwise the cached file is compared by its MD5, and one that differs is
// downloaded into "UpdateCache/<key>/", hashed while it arrives and kept only when its MD5 is
// the listed one.
// The frame task takes the entries' outcomes in list order, as many as are done each frame,
// reporting progress and the comparison lines; while a download runs, the progress of the
// entry in progress carries the share of its bytes that has arrived, so a large file moves
// the bar as it comes. Only a run that got every file completes the
// cache: files the list does not name are removed from it (a cache belongs to the list it was
// filled for), everything is synced once, and the two completion files ("versionctrl.xml",
// "config.json") are written. A failed run leaves the cache for the next run to reuse by MD5
// and hands its error to the callback. The run lives on its own scene object "UpdateResourceHandle",
// destroyed when the run ends.
//
// The move is crash-safe, also against a power cut: a complete cache is first renamed into
// "UpdateStaging/<key>" (made durable there), then a journal is written whole
// ("UpdateJournal.json") naming the renames of exactly the files its list names, the removal
// of installed files the new list no longer names (unless another installed set's list names
// them), and the replacement of the set's own folder "<key>/" by its new list and version (its
// "config.json" last). The journal is applied, every folder it changed is synced, and only
// then the staging folder and the journal are removed. Every step is idempotent, so the move
// that finds a journal simply finishes it, and a staging folder without a journal is
// journalled first. Before a journal is written, every folder it changes must take a probe
// file: a full, read-only or immutable folder fails the move with nothing changed. Whoever runs the move before loading content therefore sees the old set
// or the new one, never a mix. At start-up the move also checks each set whose run or move it
// found interrupted against its list, and a set that does not match is removed through a
// journal of its own, so it counts as not installed. A journal is applied only when it names
// what this code writes (the key one folder name; moves from the key's staging folder to the
// same resource path, or to the set's own list and version; removals of resource paths): a
// damaged or foreign one is applied nowhere, kept aside as "UpdateJournal.refused.json" (an
// error line says why) and its set checked as after an interruption. Every file operation goes
// through engine::FileSystem (a test cuts the power after any of them).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clientframe/resources/PreLoaderCallBack.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateTarget.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Operation.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

class UpdateFileChain;

class UpdateResourceHandle final : public engine::Component {
public:
    // The end of a run: fine once the set's cache is complete, else why it ended without.
    using UpdateOverFun = std::function<void(const engine::Status& outcome)>;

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

    // Seconds without progress after which a download fails; 0: the deployment setting
    // (UpdateOptions).
    inline static double StallSeconds = 0;

    // Starts a run for `UpdateKey` with the server's version document; `CallBack` gets its end.
    static void StartUpdateResources(const std::string& UpdateKey, const UpdateTarget& target, UpdateOverFun CallBack,
                                     PreLoaderCallBack PreLoaderCallBack);
    // Moves every complete cache into place (finishing an interrupted move first) on the
    // engine's workers, then calls `CallBack` on a later frame; when no earlier run left
    // anything behind (HasCachesToMove), at once. When the move fails the error is logged and
    // `CallBack` does not follow.
    static void CheckCacheToLocalResources(const std::function<void()>& CallBack);
    // The move itself, for a worker: every complete cache under the writable data folder
    // `root` into place; with `repair`, the sets found interrupted are checked against their
    // lists (files missing from `root` are looked for in the packaged folder `packaged`, when
    // it is a plain folder). The error names what could not be moved.
    static engine::Status MoveCaches(const std::filesystem::path& root, const std::filesystem::path& packaged,
                                     bool repair);
    // Completes a finished run's cache folder: keeps only the files of `paths` (relative to
    // it), makes them durable (one sync for all, when there are any) and writes the two
    // completion files, the file list `list` and then the version document `version`.
    static engine::Status CompleteCache(const std::filesystem::path& cache, const std::set<std::string>& paths,
                                        const std::string& list, const std::string& version);
    // A move journal waits under `root`: a move was begun and not finished, so the set it
    // names is mixed until a later move finishes it. After a failed MoveCaches without one,
    // every installed set is whole (the set that could not be moved waits in the staging
    // folder for the next move).
    static bool JournalPending(const std::filesystem::path& root);
    // Whether an earlier run left anything for MoveCaches under `root`: a move journal, a
    // staging folder or a cache folder. Without one there is nothing to move or repair.
    static bool HasCachesToMove(const std::filesystem::path& root);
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
    engine::Status ListedKeys();
    // The entries' chain, taken in list order.
    engine::FrameTask<engine::Status> FetchEntries();
    // Each frame while the entries are fetched: the progress of the entry in progress, from
    // the share of its bytes that has arrived (the count stays the entries done).
    engine::FrameTask<> ReportBytes(std::shared_ptr<UpdateFileChain> chain);
    engine::FrameTask<engine::Status> WriteCompletion();
    // The completion of the cache (CompleteCache with this run's list and version), for a worker.
    std::function<engine::Status()> CompletionJob() const;
    std::shared_ptr<engine::Operation<>> completion_;  // begun by the chain, when it was
    void end(const engine::Status& outcome);
    bool ended_ = false;
};

}  // namespace Com::Ostrel::OstrelClientFrame
