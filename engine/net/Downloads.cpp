/*
 * Fetches a list of files on a few parallel lanes, skipping those whose stored copy already has
 * the expected MD5. The constructor fills a shared State and starts one worker step per lane. A
 * lane claims indexes from an atomic counter in advance(), hands a needed download to HttpClient
 * through fetch(), and carries on from the callback when that transfer ends. Results pass through
 * settle(), whose last call decides whether the follow-up job runs. The callbacks hold State by
 * shared_ptr, so it can outlive the Downloads that made it.
 */
#include "engine/net/Downloads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/core/Crypto.h"
#include "engine/core/Workers.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Uppercase digits are refused because the expected MD5 is later compared as plain text, where
// case counts.
bool isMd5Text(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Why `file` cannot be downloaded as asked (empty when it can).
std::string refusal(const DownloadFile& file, const DownloadOptions& options) {
    if (std::string why = HttpRequest::refusal(file.url); !why.empty()) return why;
    const auto name = file.target.filename();
    // A target ending in a slash, such as "respack/", has an empty filename() and is refused here.
    if (name.empty() || name == "." || name == "..") return "Cannot download to \"" + file.target.string() + "\": not a file name";
    if (!isMd5Text(file.md5)) return "No MD5 to check the download against (\"" + file.md5 + "\")";
    // Written as a negated "greater than zero" so that NaN is refused too.
    if (!(options.connectSeconds > 0 && options.stallSeconds > 0)) return "Invalid timeouts";
    return {};
}

}  // namespace

// What the lanes share. Lanes run on the workers and on the HTTP client's thread; the
// main thread only starts them and, by dropping the Downloads, stops them.
struct Downloads::State : std::enable_shared_from_this<State> {
    // Filled by the constructor before the first lane is scheduled and not resized afterwards, so
    // lanes read it without the mutex.
    std::vector<DownloadFile> files;
    std::vector<OperationPromise<DownloadOutcome>> promises;
    std::vector<std::shared_ptr<OperationShared>> shares;  // each file's progress
    DownloadOptions options;
    std::shared_ptr<Workers> workers;
    // Index of the first unclaimed file; it may run past files.size(), which tells a lane to end.
    std::atomic<std::size_t> next{0};
    // What runs once every file has succeeded (see the constructor).
    std::function<Status()> after;
    std::string afterWhat;
    std::optional<OperationPromise<void>> afterPromise;
    std::atomic<std::size_t> unsettled{0};
    std::atomic<bool> anyFailed{false};

    std::mutex mutex;  // guards what follows
    bool stopped = false;
    std::vector<std::shared_ptr<Operation<>>> lanes;                     // each lane's current step on a worker
    std::vector<std::shared_ptr<HttpClient::Control>> transfers;         // the downloads under way

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Runs lane `lane` on a worker, from file `claimed` (when one is) or the next (any thread).
    void schedule(std::size_t lane, std::size_t claimed = kNone) {
        // Held until the step is stored, so the destructor cannot clear `lanes` between the check
        // of `stopped` and the assignment.
        std::lock_guard lock(mutex);
        if (stopped) return;
        auto self = shared_from_this();
        lanes[lane] = workers->run("downloads", [self, lane, claimed] { self->advance(lane, true, claimed); });
    }

    // File i's outcome, and what follows the last one.
    void settle(std::size_t i, Result<DownloadOutcome> outcome) {
        // Read before the outcome is moved away. A failed download is a successful Result with an
        // error inside, so both levels are checked.
        const bool ok = outcome.ok() && outcome->download.ok();
        promises[i].settle(std::move(outcome));
        if (!ok) anyFailed.store(true);
        // The failure flag is set before this decrement, so whoever settles last sees it. With two
        // files the calls get 2 and 1, and the one that gets 1 goes on.
        if (unsettled.fetch_sub(1) != 1 || !afterPromise) return;
        if (anyFailed.load() || isStopped()) {
            afterPromise->fail(Error(afterWhat, "not run: a download did not succeed"));
            return;
        }
        auto self = shared_from_this();
        auto job = workers->runToEnd(afterWhat, [self] { self->afterPromise->settle(self->after()); });
        // The job will not run in this case, so the promise has to be settled here.
        if (job->failed()) afterPromise->fail(Error(afterWhat, "not run: the engine's workers have shut down"));
    }

    bool isStopped() {
        std::lock_guard lock(mutex);
        return stopped;
    }

    // Files, one after another, until one needs a download. Off a worker (right after a
    // download, on the HTTP client's thread) only the cheap steps run; a file whose stored copy
    // must be hashed moves the lane to a worker.
    void advance(std::size_t lane, bool onWorker, std::size_t claimed) {
        while (!isStopped()) {
            const std::size_t i = claimed != kNone ? claimed : next.fetch_add(1);
            // A handed-over index is good for one round; the next round takes a fresh one from the
            // counter.
            claimed = kNone;
            if (i >= files.size()) return;
            const DownloadFile& f = files[i];
            DownloadOutcome out;
            if (std::string why = refusal(f, options); !why.empty()) {
                // A refused file counts as tried: its operation succeeds, with the reason in
                // `download`.
                out.fetched = true;
                out.download = Error(f.url, std::move(why));
                if (ended(i, std::move(out))) return;
                continue;
            }
            if (f.compareFirst) {
                std::error_code ec;
                const bool stored = fs::exists(f.target, ec);
                // The index goes along because the counter has already moved past it; otherwise no
                // lane would ever settle this file.
                if (stored && !onWorker) return schedule(lane, i);
                if (stored) {
                    out.compared = true;
                    auto md5 = Crypto::md5HexOfFile(f.target);
                    if (md5) out.storedMd5 = std::move(*md5);
                    else out.hashProblem = md5.error().text();
                }
                // Without a usable stored hash storedMd5 is empty, which cannot equal the 32
                // digits refusal() insisted on, so the file is fetched.
                if (out.storedMd5 == f.md5) {
                    settle(i, std::move(out));
                    continue;
                }
            }
            out.fetched = true;
            return fetch(lane, i, std::move(out));
        }
    }

    void fetch(std::size_t lane, std::size_t i, DownloadOutcome out) {
        const DownloadFile& f = files[i];
        auto control = std::make_shared<HttpClient::Control>();
        control->operation = shares[i];
        {
            // Checking and registering under one lock means a transfer is either seen and
            // cancelled by the destructor or not started at all.
            std::lock_guard lock(mutex);
            if (stopped) return;
            // A count of one means this list is the last holder, so the client has let go of that
            // transfer.
            std::erase_if(transfers, [](const auto& c) { return c.use_count() == 1; });  // ended ones
            transfers.push_back(control);
        }
        HttpClient::Job job;
        job.url = f.url;
        job.downloadTo = f.target;
        job.expectMd5 = f.md5;
        job.syncToDisk = options.durable;
        job.connectSeconds = std::min(options.connectSeconds, 3600.0);
        // Rounded up to whole seconds: 0.2 becomes 1, whereas 0 would make the client's stall
        // check fire at the first pause. The cap keeps the conversion to long in range.
        job.stallSeconds = static_cast<long>(std::ceil(std::min(options.stallSeconds, 86400.0)));
        if (options.minBytesPerSecond > 0 && options.rateWindowSeconds > 0) {
            job.minBytesPerSecond = static_cast<long>(std::ceil(std::min(options.minBytesPerSecond, 1e9)));
            job.rateWindowSeconds = static_cast<long>(std::ceil(std::min(options.rateWindowSeconds, 86400.0)));
        }
        job.userAgent = HttpClient::userAgent();
        job.hashOn = workers;
        job.control = control;
        auto self = shared_from_this();
        // Called on the HTTP client's thread, or on a worker when the last piece of a large body
        // was hashed there; passing false for onWorker suits both. A cancelled transfer never gets
        // here, so its promise is left unsettled.
        job.finished = [self, lane, i, out = std::move(out)](HttpClient::Result result) mutable {
            if (!result.error.empty()) out.download = Error(self->files[i].url, std::move(result.error));
            if (!self->ended(i, std::move(out))) self->advance(lane, false, kNone);
        };
        HttpClient::shared().start(std::move(job));
    }

    // Settles file i after a download (or a refused one); true when no further file starts.
    bool ended(std::size_t i, DownloadOutcome out) {
        const bool failed = !out.download;
        settle(i, std::move(out));
        if (!failed || !options.stopAfterFailure) return false;
        // The files no lane has claimed yet are never tried.
        const std::size_t from = next.exchange(files.size());
        for (std::size_t k = from; k < files.size(); ++k) {
            settle(k, Error(files[k].url, "not tried: an earlier download failed"));
        }
        return true;
    }
};

Downloads::Downloads(std::vector<DownloadFile> files, DownloadOptions options)
    : Downloads(std::move(files), options, nullptr, {}) {}

Downloads::Downloads(std::vector<DownloadFile> files, DownloadOptions options, std::function<Status()> afterAll,
                     std::string afterWhat)
    : state_(std::make_shared<State>()) {
    state_->files = std::move(files);
    state_->options = options;
    state_->workers = Workers::shared();
    // Must be set before any lane starts, since settle() counts down from it.
    state_->unsettled.store(state_->files.size());
    if (afterAll) {
        bool local = !state_->files.empty();
        for (const auto& f : state_->files) local = local && HttpRequest::answersLocally(f.url);
        auto [op, promise] = state_->workers->promise<void>(afterWhat, local ? Promised::Local : Promised::Remote);
        afterAll_ = std::move(op);
        state_->afterPromise = std::move(promise);
        state_->after = std::move(afterAll);
        state_->afterWhat = std::move(afterWhat);
        // Without files settle() is never called, so the job has to be started here.
        if (state_->files.empty()) {
            auto self = state_;
            auto job = state_->workers->runToEnd(state_->afterWhat, [self] { self->afterPromise->settle(self->after()); });
            (void)job;
        }
    }
    for (const auto& f : state_->files) {
        const auto kind = HttpRequest::answersLocally(f.url) ? Promised::Local : Promised::Remote;
        auto [op, promise] = state_->workers->promise<DownloadOutcome>("download of " + f.url, kind);
        // Taken before `op` is moved into outcomes_; fetch() passes it to the transfer, which
        // reports progress through it.
        state_->shares.push_back(op->shared());
        outcomes_.push_back(std::move(op));
        state_->promises.push_back(std::move(promise));
    }
    // Raised to 1 before the cast, as a negative int would turn into a huge size_t. With 3 files,
    // 8 lanes become 3 and -2 becomes 1; an empty list still gets one lane, which ends at once.
    const std::size_t lanes = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(options.lanes, 1)), 1,
                                                      std::max<std::size_t>(state_->files.size(), 1));
    state_->lanes.resize(lanes);
    for (std::size_t lane = 0; lane < lanes; ++lane) state_->schedule(lane);
}

// Does not wait for transfers: it flags them and wakes the client, which could otherwise sit in
// its poll for up to a second. `stopped` is set under the lock, so no lane can be scheduled after
// the list is cleared.
Downloads::~Downloads() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    for (const auto& control : state_->transfers) control->cancelled.store(true);
    HttpClient::wakeShared();
    state_->lanes.clear();
}

// The index is not checked and must be below size(); the reference lives as long as the State.
const DownloadFile& Downloads::file(std::size_t i) const { return state_->files[i]; }

}  // namespace engine
