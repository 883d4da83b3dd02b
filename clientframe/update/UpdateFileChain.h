#pragma once
// The per-entry work of a file update, handed to the engine's download service
// (engine/net/Downloads.h): for each entry, in list order, the stored file is compared with
// the list's MD5 (unless the installed list already names that MD5: then there is nothing to
// do), and a file that differs is downloaded, hashed while it arrives, and renamed over its
// target only when its MD5 is the listed one. Up to `parallel` entries are under way at once
// (1: strictly one after the other, each download saved before the next entry starts); each
// entry's outcome is an operation of its own, which the update's frame task takes in list
// order, as many as are there each frame.
//
// After a failed download no further entry starts (the ones under way finish). Dropping the
// chain stops it: no further entry starts, downloads under way are cancelled (their temp
// files removed), and outcomes not yet there never arrive. Downloads are not synced one by
// one; the update syncs once before it writes the files that vouch for them.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Operation.h"
#include "engine/net/Downloads.h"

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateFileEntry {
    std::string path;            // the list's relative path
    std::string shown;           // the path as log lines show it
    std::string smd5;            // the list's MD5
    bool listed = false;         // the installed list names this MD5: nothing to compare or fetch
    std::filesystem::path file;  // compared with smd5; where a download ends up
    std::string url;
};

using UpdateFileOutcome = engine::DownloadOutcome;

class UpdateFileChain {
public:
    struct Options {
        int parallel = 4;
        double connectSeconds = 10;
        double stallSeconds = 30;
        double minBytesPerSecond = 0;  // a download slower than this over the window fails
        double rateWindowSeconds = 0;
    };

    // Starts at once, on the running engine's download service. `afterAll`, when given, runs
    // on a worker as soon as every entry is settled without a failure (at once when there is
    // nothing to fetch), without a frame's hand-over in between; its outcome is afterAll().
    UpdateFileChain(std::vector<UpdateFileEntry> entries, Options options, std::function<engine::Status()> afterAll = {},
                    std::string afterWhat = {});

    std::size_t size() const { return entries_.size(); }
    const UpdateFileEntry& entry(std::size_t i) const { return entries_[i]; }
    // Entry i's outcome, to be awaited once.
    const std::shared_ptr<engine::Operation<UpdateFileOutcome>>& outcome(std::size_t i) const { return outcomes_[i]; }
    // The outcome of `afterAll` (nullptr without one).
    const std::shared_ptr<engine::Operation<>>& afterAll() const { return afterAll_; }

private:
    std::vector<UpdateFileEntry> entries_;
    std::vector<std::shared_ptr<engine::Operation<UpdateFileOutcome>>> outcomes_;
    std::optional<engine::Downloads> downloads_;  // of the entries that are not listed
    std::shared_ptr<engine::Operation<>> afterAll_;
};

}  // namespace Com::Ostrel::OstrelClientFrame
