#pragma once
// What keeps the writable data folder from taking content, found by trying: a folder is made
// when missing, a probe file is written and removed again. The update asks only after
// something failed (storing a document, a download, the move), so a healthy start writes
// nothing extra.
//
// The problem is told once a run (Noticed, raised on the main thread, and the log line "the
// writable data folder cannot take content: ..."): the app then goes on with what is
// installed (or packaged), and shows the notice in its load window and on the terminal; when
// nothing can be loaded, the start-up failure names it (Current()).
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/Action.h"

namespace Com::Ostrel::OstrelClientFrame {

struct StorageProblem {
    enum class Kind { None, NoSpace, ReadOnly, NotAFolder, Unusable };
    Kind kind = Kind::None;
    std::filesystem::path folder;  // the folder that could not take the probe
    std::string detail;            // the system's reason

    explicit operator bool() const { return kind != Kind::None; }
    // A short line for the load window: "存储空间已满：内容未能更新，继续使用已有内容".
    std::string headline() const;
    // The headline, then the folder and the reason (for the log and the terminal).
    std::string text() const;
    // What is wrong, the folder and the reason, without what the app does about it (for a
    // start-up that cannot go on): "存储空间已满 (/data/w: no space left, ...)".
    std::string describe() const;
};

namespace UpdateStorage {

// The probe files' names begin with this (a cut in the middle of a probe leaves one behind,
// which RemoveProbes clears).
inline constexpr const char* kProbePrefix = ".ostrel-probe-";

// Tries `folder` (made when missing; an entry that is no folder is the problem): no problem,
// or why it cannot take a file. Any thread.
StorageProblem Probe(const std::filesystem::path& folder);
// The kind of problem an error of the system means (Unusable for anything but a full disk, a
// read-only or not permitted place, and a path through a file).
StorageProblem::Kind KindOf(std::error_code error);
// Probe() of each folder in turn: the first problem found.
StorageProblem ProbeAll(const std::vector<std::filesystem::path>& folders);
// The writable data folder `root` and the content folders in it that exist.
std::vector<std::filesystem::path> ContentFolders(const std::filesystem::path& root);
// Removes the probe files a cut left in `folder` (nothing when it holds none). Any thread.
void RemoveProbes(const std::filesystem::path& folder);

// Tells the problem, once a run for each kind and folder (main thread).
void Report(const StorageProblem& problem);
// The first problem told in this run, if any.
const std::optional<StorageProblem>& Current();
// Forgets what was told (a fresh start-up).
void ResetForRun();
// Raised with each problem told.
inline engine::Action<const StorageProblem&> Noticed;

}  // namespace UpdateStorage

}  // namespace Com::Ostrel::OstrelClientFrame
