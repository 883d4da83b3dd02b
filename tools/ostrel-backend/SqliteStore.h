#pragma once
// The embedded store: one SQLite file in WAL mode with full sync, created owner-only (with its
// -wal and -shm files). Posts are written by one writer thread, which takes the posts waiting
// and stores them in one transaction (each post in its own savepoint, so a refused one leaves
// no trace), commits, and only then lets their answers go: many posts share one sync to disk,
// and none is answered before it is on disk.
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/ostrel-backend/BackendStore.h"
#include "tools/ostrel-backend/BatchQueue.h"

struct sqlite3;

namespace ostrel::backend {

class SqliteStore final : public BackendStore {
public:
    static engine::Result<std::unique_ptr<SqliteStore>> open(const std::filesystem::path& file, StoreOptions options,
                                                             bool readOnly);
    // A consistent copy of the database `from` into `to` (replaced only once the copy is whole
    // and synced; owner-only), through SQLite's online backup: safe while a backend serves it.
    static engine::Status backup(const std::filesystem::path& from, const std::filesystem::path& to);
    ~SqliteStore() override;

    void startLogin(const std::string& deviceId, std::int64_t timer, const std::string& sign,
                    std::function<void(LoginOutcome)> done) override;
    void startReport(const StoredPost& post, const std::string& token, const std::string& sign,
                     std::function<void(Refusal)> done) override;
    engine::Status forEachPost(const ReportFilter& filter, const std::function<void(const StoredPost&)>& visit) override;
    engine::Result<Summary> summary(const ReportFilter& filter) override;
    engine::Result<std::int64_t> countPosts(const std::string& kind) override;
    engine::Result<std::int64_t> removeBatchBefore(const std::string& before, int batch) override;
    std::string describe() const override { return "database " + file_.string(); }

private:
    static constexpr std::size_t kMaxBatch = 256;
    struct Job;
    struct Statements;

    SqliteStore(sqlite3* db, std::filesystem::path file, StoreOptions options);
    engine::Status exec(const char* sql);
    engine::Status prepareAll();
    Refusal storageFailure(const char* step);
    // Runs `step` on the writer thread inside a transaction; `done` gets its outcome once
    // that transaction is committed (or State::kStorage when it is not).
    void submit(std::function<Refusal()> step, std::function<void(Refusal)> done);
    void writerLoop();
    void runBatch(std::vector<std::unique_ptr<Job>>& batch);

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    std::mutex mutex_;  // the connection
    std::unique_ptr<Statements> st_;

    BatchQueue<Job> queue_;
    std::thread writer_;
};

}  // namespace ostrel::backend
