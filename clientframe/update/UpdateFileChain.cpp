#include "clientframe/update/UpdateFileChain.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <utility>

#include "clientframe/loader/LoaderManager.h"
#include "engine/net/HttpFetch.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

struct UpdateFileChain::State : std::enable_shared_from_this<State> {
    std::vector<UpdateFileEntry> entries;
    std::vector<engine::WorkPromise<UpdateFileOutcome>> promises;
    Options options;
    engine::Workers* workers = nullptr;
    std::atomic<std::size_t> next{0};

    std::mutex mutex;  // guards what follows
    bool stopped = false;
    std::vector<std::shared_ptr<engine::Work<engine::Done>>> lanes;    // each lane's current job
    std::vector<std::shared_ptr<engine::HttpClient::Control>> transfers;  // every download started

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Runs lane `lane` on a worker, from entry `claimed` (when one is) or the next (any thread).
    void schedule(std::size_t lane, std::size_t claimed = kNone) {
        std::lock_guard lock(mutex);
        if (stopped) return;
        auto self = shared_from_this();
        lanes[lane] = workers->run("update entries", [self, lane, claimed] { self->advance(lane, true, claimed); });
    }

    bool isStopped() {
        std::lock_guard lock(mutex);
        return stopped;
    }

    // Entries, one after another, until one needs a download. Off a worker (right after a
    // download, on the HTTP client's thread) only the cheap steps run; an entry whose stored
    // file must be hashed moves the lane to a worker.
    void advance(std::size_t lane, bool onWorker, std::size_t claimed) {
        while (!isStopped()) {
            const std::size_t i = claimed != kNone ? claimed : next.fetch_add(1);
            claimed = kNone;
            if (i >= entries.size()) return;
            const UpdateFileEntry& e = entries[i];
            std::error_code ec;
            const bool stored = fs::exists(e.file, ec);
            UpdateFileOutcome out;
            if (e.listed) {
                if (e.dropStale && stored) fs::remove(e.file, ec);
                promises[i].resolve(std::move(out));
                continue;
            }
            if (stored && !onWorker) return schedule(lane, i);
            out.compared = true;
            if (stored) {
                try {
                    out.md5 = LoaderManager::GetMD5HashFromFile(e.file);
                } catch (const std::exception& error) {
                    out.hashProblem = error.what();
                }
            }
            if (out.md5 == e.smd5) {
                promises[i].resolve(std::move(out));
                continue;
            }
            out.fetched = true;
            if (e.dropStale && stored) fs::remove(e.file, ec);
            return download(lane, i, std::move(out));
        }
    }

    void download(std::size_t lane, std::size_t i, UpdateFileOutcome out) {
        const UpdateFileEntry& e = entries[i];
        engine::HttpFetch fetch;
        fetch.url = e.url;
        fetch.downloadTo = e.scratch.empty() ? e.file : e.scratch;
        fetch.expectMd5 = e.smd5;
        fetch.syncToDisk = false;
        fetch.connectSeconds = options.connectSeconds;
        fetch.stallSeconds = options.stallSeconds;
        auto self = shared_from_this();
        auto control = fetch.start([self, lane, i, out = std::move(out)](engine::HttpClient::Result result) mutable {
            self->downloaded(lane, i, std::move(out), std::move(result));
        });
        std::lock_guard lock(mutex);
        transfers.push_back(control);
        if (stopped) engine::HttpFetch::cancel(control);
    }

    // A download's end (one of the HTTP client's threads).
    void downloaded(std::size_t lane, std::size_t i, UpdateFileOutcome out, engine::HttpClient::Result result) {
        const UpdateFileEntry& e = entries[i];
        if (result.error.empty() && !e.scratch.empty()) {
            std::error_code ec;
            fs::create_directories(e.file.parent_path(), ec);
            fs::rename(e.scratch, e.file, ec);
            if (ec) result.error = "cannot move it to " + e.file.string() + ": " + ec.message();
        }
        if (!result.error.empty()) out.download = engine::Error(e.path, result.error);
        const bool failed = !out.download;
        promises[i].resolve(std::move(out));
        if (failed) {
            next.store(entries.size());  // no further entry starts
            return;
        }
        advance(lane, false, kNone);
    }
};

UpdateFileChain::UpdateFileChain(std::vector<UpdateFileEntry> entries, Options options)
    : state_(std::make_shared<State>()) {
    state_->entries = std::move(entries);
    state_->options = options;
    state_->workers = &engine::Workers::current();
    for (const auto& e : state_->entries) {
        if (e.listed && !e.dropStale) {
            // Nothing to compare, fetch or remove: the outcome is there at once, not a frame
            // later (the workers pass over the entry).
            auto work = std::make_shared<engine::Work<UpdateFileOutcome>>("update of " + e.shown);
            work->finish(UpdateFileOutcome{}, nullptr);
            outcomes_.push_back(std::move(work));
            state_->promises.emplace_back();
            continue;
        }
        const auto kind = engine::HttpRequest::answersLocally(e.url) ? engine::Promised::Local : engine::Promised::Remote;
        auto [work, promise] = state_->workers->promise<UpdateFileOutcome>("update of " + e.shown, kind);
        outcomes_.push_back(std::move(work));
        state_->promises.push_back(std::move(promise));
    }
    const std::size_t lanes = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(options.parallel, 1)), 1,
                                                      std::max<std::size_t>(state_->entries.size(), 1));
    state_->lanes.resize(lanes);
    for (std::size_t lane = 0; lane < lanes; ++lane) state_->schedule(lane);
}

UpdateFileChain::~UpdateFileChain() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    for (const auto& control : state_->transfers) engine::HttpFetch::cancel(control);
    state_->lanes.clear();
}

const UpdateFileEntry& UpdateFileChain::entry(std::size_t i) const { return state_->entries[i]; }

}  // namespace Com::Ostrel::OstrelClientFrame
