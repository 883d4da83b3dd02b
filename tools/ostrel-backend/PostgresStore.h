#pragma once
// The shared store: one PostgreSQL database (through libpq) that any number of backend
// processes serve at once and that behaves for them as one backend:
// - the replay check is the unique key of the posts' signs, so a post accepted by one process
//   is refused by every other;
// - tokens live in the database: one issued by any process is good on all of them, and a
//   logout (or the device's next login) withdraws it for all;
// - a device's logins are serialised by a lock on its row, so it never holds two live tokens.
//
// Posts are stored by a few writer threads, each on its own connection: a writer takes the
// posts waiting, stores them in one transaction and commits before any of them is answered.
// A refused report writes nothing (its insert is conditional); a login runs in a savepoint. A
// statement that fails (a deadlock between two processes, say) sends each post of its batch
// through again in a transaction of its own. A connection that fails answers its posts
// State::kStorage (HTTP 500), never an acknowledgement it cannot vouch for, and the writer
// connects again by itself (at most twice a second) once the database is back.
//
// The URL may not carry a password (it would show in the process list): libpq takes it from
// PGPASSWORD or the password file (~/.pgpass, PGPASSFILE).
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/ostrel-backend/BackendStore.h"
#include "tools/ostrel-backend/BatchQueue.h"

namespace ostrel::backend {

class PostgresStore final : public BackendStore {
public:
    static engine::Result<std::unique_ptr<PostgresStore>> open(const std::string& url, StoreOptions options, bool readOnly);
    ~PostgresStore() override;

    void startLogin(const std::string& deviceId, std::int64_t timer, const std::string& sign,
                    std::function<void(LoginOutcome)> done) override;
    void startReport(const StoredPost& post, const std::string& token, const std::string& sign,
                     std::function<void(Refusal)> done) override;
    engine::Status forEachPost(const ReportFilter& filter, const std::function<void(const StoredPost&)>& visit) override;
    engine::Result<Summary> summary(const ReportFilter& filter) override;
    engine::Result<std::int64_t> countPosts(const std::string& kind) override;
    engine::Result<std::int64_t> removeBatchBefore(const std::string& before, int batch) override;
    std::string describe() const override { return "database " + url_; }

    class Connection;

private:
    static constexpr std::size_t kMaxBatch = 256;
    struct Job;

    PostgresStore(std::string url, StoreOptions options);
    void submit(std::unique_ptr<Job> job);
    void writerLoop();
    void runBatch(Connection& c, std::vector<std::unique_ptr<Job>>& batch);
    // Tells the operator once when the database is lost and once when it is back.
    void connectionState(bool up, const std::string& why);

    std::string url_;
    std::mutex readerMutex_;
    std::unique_ptr<Connection> reader_;  // reports and retention

    BatchQueue<Job> queue_;
    std::vector<std::thread> writers_;
    std::mutex stateMutex_;
    bool lost_ = false;
};

}  // namespace ostrel::backend
