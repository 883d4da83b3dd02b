#pragma once
// The per-entry work of a file update, run as a chain on the engine's workers and the HTTP
// client's threads, so that no entry waits for a frame: for each entry, in list order, the
// stored file is compared with the list's MD5 (unless the installed list already names that
// MD5), and a file that differs is downloaded, hashed while it arrives, and renamed over its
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
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Result.h"
#include "engine/core/Workers.h"

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateFileEntry {
    std::string path;              // the list's relative path
    std::string shown;             // the path as log lines show it
    std::string smd5;              // the list's MD5
    bool listed = false;           // the installed list names this MD5: nothing to compare or fetch
    std::filesystem::path file;    // compared with smd5; where a download ends up
    std::filesystem::path scratch; // when set, a download lands here and is then renamed to `file`
    bool dropStale = false;        // `file` is a cached copy: removed when listed, or before its download
    std::string url;
};

struct UpdateFileOutcome {
    bool compared = false;       // the stored file was hashed
    std::string md5;             // its MD5 (empty when there was none)
    std::string hashProblem;     // why it could not be hashed (it then counts as missing)
    bool fetched = false;        // it differed and was downloaded
    engine::Status download;     // how the download ended
};

class UpdateFileChain {
public:
    struct Options {
        int parallel = 4;
        double connectSeconds = 10;
        double stallSeconds = 30;
    };

    // Starts at once, on the running engine's workers.
    UpdateFileChain(std::vector<UpdateFileEntry> entries, Options options);
    ~UpdateFileChain();
    UpdateFileChain(const UpdateFileChain&) = delete;
    UpdateFileChain& operator=(const UpdateFileChain&) = delete;

    std::size_t size() const { return outcomes_.size(); }
    const UpdateFileEntry& entry(std::size_t i) const;
    // Entry i's outcome, to be awaited once.
    const std::shared_ptr<engine::Work<UpdateFileOutcome>>& outcome(std::size_t i) const { return outcomes_[i]; }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::vector<std::shared_ptr<engine::Work<UpdateFileOutcome>>> outcomes_;
};

}  // namespace Com::Ostrel::OstrelClientFrame
