#pragma once
// The two file steps both content updaters share: comparing a stored file with the server
// list's MD5 (on a worker thread unless the file is small), and a download that is streamed to a scratch file, checked
// against the listed MD5 and only then renamed over its destination.
//
// The worker writes its results and then releases `isChecking` (release ordering); the frame
// task tests `isChecking` once per frame (acquire ordering) and only then reads the results.
// The worker owns a share of the record, so a run that stops while it hashes leaves nothing
// dangling.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "engine/core/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/runtime/Engine.h"
#include "engine/core/FrameTask.h"
#include "engine/core/MainThreadQueue.h"

namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck {

// The text in `column` of the file list's row for `key`; empty when either is missing.
inline std::string listCell(const XMLHandle::RowDictionary& dic, const std::string& key, const char* column) {
    const DynValue* row = dic.get(key);
    const DynValue* v = row && row->isMap() ? row->find(column) : nullptr;
    return v ? v->asText() : std::string();
}

// The MD5 of `file`, the empty text when it does not exist or cannot be read (a failed hash
// is logged as a warning). Any thread.
inline std::string md5OrEmpty(const std::filesystem::path& file) {
    try {
        if (std::filesystem::exists(file)) return LoaderManager::GetMD5HashFromFile(file);
    } catch (const std::exception& e) {
        engine::Log::Warning(e.what());
    }
    return {};
}

// A worker's result is promised to the frame loop until it is set, so that frames on virtual
// time wait for it instead of racing past (see MainThreadQueue::expectPost).
inline std::shared_ptr<void> promiseResult() {
    return engine::Engine::hasCurrent() ? engine::Engine::current().mainThread()->expectPost() : nullptr;
}

// Files up to this size are hashed at once on the calling thread (well under a millisecond);
// a thread of their own would cost more than the hash, and the update a frame per file.
inline constexpr std::uintmax_t kInlineHashBytes = 256 * 1024;

// Whether `file` is hashed at once: it is missing (nothing to hash) or small.
inline bool hashesAtOnce(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    return ec || size <= kInlineHashBytes;
}

// Hashes `file` (on a worker thread unless it hashes at once), sets needUpdate = (cmp->smd5
// differs), logs "需要更新，对比资源md5:" with cmp->cachePath when it does, and ends the
// comparison; a comparison done at once has ended when this returns.
inline void compareOnWorker(std::shared_ptr<UpdateResourceHandle::Comparison> cmp, std::filesystem::path file) {
    auto compare = [cmp, file] {
        const std::string md5 = md5OrEmpty(file);
        cmp->needUpdate = md5 != cmp->smd5;
        if (cmp->needUpdate) engine::Log::Info("需要更新，对比资源md5:" + cmp->cachePath + "," + md5 + "," + cmp->smd5);
        cmp->isChecking.store(false, std::memory_order_release);
    };
    if (hashesAtOnce(file)) {
        compare();
        return;
    }
    std::thread([compare = std::move(compare), promise = promiseResult()]() mutable {
        compare();
        promise.reset();
    }).detach();
}

// Streams `url` into `incoming`, checks its MD5 against `md5` (hashed on a worker thread)
// and renames it over `target` (creating its folder). `failure` stays empty on success and
// otherwise says what went wrong; `target` is then untouched. `stallSeconds` > 0 overrides
// the request's time-outs. `incoming` is gone once the rename succeeded; after a failure
// the caller removes its scratch folder.
inline engine::FrameTask<> DownloadVerified(std::string url, std::filesystem::path incoming, std::filesystem::path target,
                                          std::string md5, double stallSeconds, std::string& failure) {
    failure.clear();
    auto request = engine::HttpRequest::get(url);
    if (stallSeconds > 0) request->timeouts(stallSeconds, stallSeconds);
    request->downloadTo(incoming);
    request->send();
    co_await engine::WaitUntil{[&] { return request->isDone(); }};
    failure = request->error();
    request.reset();
    if (failure.empty()) {
        // The downloaded file's MD5, on a worker thread.
        struct Hash {
            std::string md5;
            std::atomic<bool> isChecking{true};
        };
        auto got = std::make_shared<Hash>();
        auto hash = [got, incoming] {
            got->md5 = md5OrEmpty(incoming);
            got->isChecking.store(false, std::memory_order_release);
        };
        if (hashesAtOnce(incoming)) {
            hash();
        } else {
            std::thread([hash = std::move(hash), promise = promiseResult()]() mutable {
                hash();
                promise.reset();
            }).detach();
        }
        co_await engine::WaitUntil{[&] { return !got->isChecking.load(std::memory_order_acquire); }};
        if (got->md5 != md5) failure = "MD5 " + got->md5 + " is not the listed " + md5;
    }
    if (failure.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        std::filesystem::rename(incoming, target, ec);
        if (ec) failure = ec.message();
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck
