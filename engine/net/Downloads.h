#pragma once
// The engine's download service: a list of files fetched into their places, several at once,
// each checked by its MD5 before it may replace anything.
//
//   std::vector<engine::DownloadFile> files = {{url, folder / "respack/cards.vpak3d", md5, true}, ...};
//   auto downloads = std::make_shared<engine::Downloads>(std::move(files), engine::DownloadOptions{});
//   engine::Result<engine::DownloadOutcome> first = co_await downloads->outcome(0);   // in a frame task
//
// Each file, in list order, on one of `lanes` lanes (1: strictly one after the other):
// - with compareFirst, the file stored at its target is hashed first (on the engine's
//   workers); when its MD5 is the expected one there is nothing to fetch. A file that cannot be
//   hashed counts as missing.
// - otherwise it is downloaded into a temp file beside its target (AtomicFile::StagedWrite), hashed
//   (MD5) as it arrives, and renamed over the target only when the whole body has the expected
//   MD5; a failed or wrong download leaves the target as it was and no temp file behind.
// The steps go on from one to the next on the workers and the HTTP client's thread, without
// waiting for a frame; each file's outcome is an operation of its own, delivered on the main
// thread in the delivery phase of a later frame (a frame on virtual time waits for the ones a
// file:// URL answers, and a little for a server's).
//
// A file's operation succeeds with its DownloadOutcome (whether it was compared, fetched, and
// how its download ended: a download that failed is download.error(), with the file's URL as
// `where`); it fails only when the file was never tried (an earlier file failed and
// stopAfterFailure is set, the Downloads was dropped, or the engine's workers shut down).
//
// Dropping the Downloads stops it: no further file starts, transfers under way are cancelled
// (their temp files removed) and an outcome not yet there fails ("abandoned") for whoever still
// holds it. With durable = false
// the downloads are not synced one by one: the caller syncs once (AtomicFile::syncFileSystem)
// before it writes anything that vouches for them.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Operation.h"
#include "engine/core/Result.h"

namespace engine {

struct DownloadFile {
    std::string url;
    std::filesystem::path target;  // where the file ends up
    std::string md5;               // what it must hash to: 32 lowercase hexadecimal digits
    // Hash the file stored at `target` first, and fetch only when it differs.
    bool compareFirst = false;
};

struct DownloadOutcome {
    bool compared = false;    // the stored file was hashed
    std::string storedMd5;    // its MD5 (empty when there was none)
    std::string hashProblem;  // why it could not be hashed (it then counts as missing)
    bool fetched = false;     // it was downloaded (or that was tried)
    Status download;          // how the download ended
};

struct DownloadOptions {
    int lanes = 4;
    double connectSeconds = 10;
    double stallSeconds = 30;  // without a byte for this long, a download fails
    // Under this many bytes a second on average over rateWindowSeconds, a download fails
    // (0: only the stall check), so a server that trickles never holds a file for long.
    double minBytesPerSecond = 0;
    double rateWindowSeconds = 0;
    bool durable = true;       // each file synced before it is renamed in
    bool stopAfterFailure = false;  // after a failed download no further file starts
};

class Downloads {
public:
    // Starts at once, on the running engine's workers and the HTTP client.
    Downloads(std::vector<DownloadFile> files, DownloadOptions options);
    // The same, and once every file has succeeded, `afterAll` runs on a worker straight away
    // (not a frame later: what follows the downloads needs no hand-over to the main thread);
    // its outcome is afterAll(). When a file fails, or the Downloads is dropped first, it never
    // runs and afterAll() fails. Once started it runs to its end.
    Downloads(std::vector<DownloadFile> files, DownloadOptions options, std::function<Status()> afterAll,
              std::string afterWhat);
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    std::size_t size() const { return outcomes_.size(); }
    const DownloadFile& file(std::size_t i) const;
    // File i's outcome, to be awaited once.
    const std::shared_ptr<Operation<DownloadOutcome>>& outcome(std::size_t i) const { return outcomes_[i]; }
    // The outcome of the job given to the constructor (nullptr without one).
    const std::shared_ptr<Operation<>>& afterAll() const { return afterAll_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::vector<std::shared_ptr<Operation<DownloadOutcome>>> outcomes_;
    std::shared_ptr<Operation<>> afterAll_;
};

}  // namespace engine
