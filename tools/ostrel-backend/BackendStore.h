#pragma once
// What the backend keeps, in one SQLite database in WAL mode: the devices it has seen (each
// with the open id and nickname it assigned), the tokens it issued (only their MD5, never
// the token itself) and every post it accepted. Each accepted post is one transaction,
// committed (and synced) before the caller answers, so an acknowledged post survives a
// crash of the process. The signs of accepted posts are unique: a post seen before is
// refused as a replay.
//
// Safe on any thread. Posts are written by one writer thread, which takes the posts waiting
// and stores them in one transaction (each post in its own savepoint, so a refused one
// leaves no trace), commits, and only then lets their answers go: many posts share one sync
// to disk, and none is answered before it is on disk.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/core/Result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel::backend {

// Why a post was not stored: the answer's "state" and "msg".
struct Refusal {
    int state = 0;
    std::string msg;
};

// The answer's state codes.
namespace State {
constexpr int kOk = 0;
constexpr int kMalformed = 1;   // not a form, a missing, repeated or ill-formed field
constexpr int kTooLarge = 2;    // body or field count over the limits
constexpr int kWrongSign = 3;   // the sign does not match the fields
constexpr int kStale = 4;       // the timer is too far from the backend's clock
constexpr int kReplayed = 5;    // this sign was accepted before
constexpr int kUnknownToken = 6;  // a token the backend did not issue to this open id, or logged out
constexpr int kStorage = 100;   // the database failed; nothing was stored
}  // namespace State

// One stored post, as `report` prints it.
struct StoredPost {
    std::int64_t id = 0;
    std::string kind;  // "login", "start", "scan", "logout"
    std::string deviceId, openId;
    std::string nickname;      // login
    std::string deviceModel;   // start
    std::optional<std::int32_t> productId;  // scan
    std::string productName;   // scan
    std::int64_t timer = 0;
    std::string at;  // when it was stored, UTC, "2024-05-01T12:00:00.123Z"
};

struct ProductScans {
    std::int32_t productId = 0;
    std::string productName;  // the name of its latest scan
    std::int64_t scans = 0;
};

struct LoginGrant {
    std::string openId, nickname, token;
};

class BackendStore {
public:
    // Opens (creating when missing) the database for serving; `readOnly` for reports, which
    // needs an existing database.
    static engine::Result<std::unique_ptr<BackendStore>> open(const std::filesystem::path& file, bool readOnly = false);
    ~BackendStore();
    BackendStore(const BackendStore&) = delete;
    BackendStore& operator=(const BackendStore&) = delete;

    // Each returns a Refusal (state != 0) when it stores nothing; State::kStorage when the
    // database failed.
    // A guest login: the device's open id (the same one each time; a new one for a new
    // device) with a fresh token.
    std::variant<LoginGrant, Refusal> login(const std::string& deviceId, std::int64_t timer, const std::string& sign);
    // A report made with `token`, which must be one issued to `openId` and not logged out.
    // kind "start" (deviceModel; deviceId must be the open id's device), "scan" (productId,
    // productName) or "logout" (the token is withdrawn).
    Refusal report(const StoredPost& post, const std::string& token, const std::string& sign);

    // Every stored post in the order stored (one at a time, or all at once); the scans per
    // product, by product id.
    engine::Status forEachPost(const std::function<void(const StoredPost&)>& visit);
    engine::Result<std::vector<StoredPost>> posts();
    engine::Result<std::vector<ProductScans>> scansPerProduct();
    engine::Result<std::int64_t> countPosts(const std::string& kind = {});

private:
    static constexpr std::size_t kMaxBatch = 256;
    struct Job;

    explicit BackendStore(sqlite3* db);
    engine::Status exec(const char* sql);
    engine::Status prepareAll();
    Refusal storageFailure(const char* step);
    // Runs `step` on the writer thread inside a transaction and returns its outcome once
    // that transaction is committed (or State::kStorage when it is not).
    Refusal submit(std::function<Refusal()> step);
    void writerLoop();
    void runBatch(std::vector<std::unique_ptr<Job>>& batch);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;  // the connection
    struct Statements;
    std::unique_ptr<Statements> st_;

    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<std::unique_ptr<Job>> queue_;
    bool stopping_ = false;
    std::thread writer_;
};

// 16 bytes from the operating system's generator, as 32 lowercase hex digits.
engine::Result<std::string> randomHex128();

}  // namespace ostrel::backend
