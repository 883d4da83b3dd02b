#pragma once
// The reference backend: the account server ("/Account/AccountLogin", "/Account/AccountLogout")
// and the point server ("/api/PointHandle/StartApp", "/api/PointHandle/ScanProduct",
// "/Account/AccountLogout") of the app's usage reports, on one port or on two, over HTTP or
// HTTPS (PostServer), storing into a BackendStore (SQLite or PostgreSQL).
//
// Every post is checked before anything is stored: the body and field limits, the form, the
// fields the path needs (each once), the sign recomputed over the fields, the timer against
// this machine's clock, replays, and, for reports, that the token was issued to the open id
// the report names and is still good. A refusal (bad input) answers HTTP 200 with a non-zero
// "state" and a "msg", which is what the app reads; a database failure answers HTTP 500 with
// state 100, any other failure of the backend HTTP 500 with state 101. No token is ever
// written to a log line or the database (it keeps their MD5 only).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/Result.h"
#include "tools/ostrel-backend/BackendStore.h"
#include "tools/ostrel-backend/PostServer.h"

namespace ostrel::backend {

enum class Route { Login, StartApp, ScanProduct, Logout };

const char* routePath(Route route);

// The rules of the posts, apart from HTTP.
class BackendService {
public:
    // A timer further than this from the backend's clock is stale: 10 minutes, in ticks.
    static constexpr std::int64_t kMaxClockSkew = 10LL * 60 * 10'000'000;

    // `clock`: the backend's clock (empty: the system clock).
    explicit BackendService(BackendStore& store, std::function<std::chrono::system_clock::time_point()> clock = {})
        : store_(store), clock_(std::move(clock)) {}
    // Checks the post and stores it; `done` gets the answer (at once for a refusal, once the
    // store has committed for an accepted post), possibly on another thread.
    void handle(Route route, std::string_view body, std::function<void(Answer)> done);
    // The same, waiting for the answer.
    Answer handle(Route route, std::string_view body);
    // The answer for a body over the limit that was not read to its end.
    static Answer tooLarge();

private:
    std::int64_t ticksNow() const;

    BackendStore& store_;
    std::function<std::chrono::system_clock::time_point()> clock_;
};

struct ServerOptions {
    // An SQLite file (created when missing) or a "postgresql://USER@HOST:PORT/DB" URL.
    std::string db;
    // Either `listen` (both servers on one port) or `account` and `point`.
    std::optional<Endpoint> listen, account, point;
    // Both or neither: HTTPS with this certificate chain and private key (PEM files).
    std::filesystem::path tlsCert, tlsKey;
    // Told one line for each refusal and failure, every value escaped; empty: quiet.
    std::function<void(const std::string&)> note;
    // Threads running the event loop of the HTTP side.
    int threads = 4;
    // How long an idle kept-alive connection (or a new one) is held open before its next
    // request begins.
    int keepAliveSeconds = 5;
    // The limits of slow and crowding clients (PostServer.h); keepAliveSeconds sets the idle time.
    PostLimits limits;
    // How long a token is good after its login.
    std::chrono::seconds tokenLifetime = std::chrono::hours(24 * 30);
    // Retention: reports older than this many days are removed (at start and then hourly, in
    // small batches); empty: every report is kept.
    std::optional<int> keepDays;
    // PostgreSQL: the connections that store posts.
    int dbConnections = 4;
    // The backend's clock (timers, tokens, stored times); empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
};

class BackendServer {
public:
    // Opens the database, binds the ports and starts serving.
    static engine::Result<std::unique_ptr<BackendServer>> start(ServerOptions options);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Stops accepting, lets the answers in progress go out, closes the database.
    void stop();

    // "ostrel-backend: listening on http://127.0.0.1:8801 (account and point), database FILE"
    const std::string& listeningLine() const { return line_; }
    // Base URLs ("http://127.0.0.1:41234"), the same for both with one port.
    const std::string& accountUrl() const { return accountUrl_; }
    const std::string& pointUrl() const { return pointUrl_; }
    BackendStore& store() { return *store_; }
    // Connections open now on every port.
    std::size_t openConnections() const;

    // Retention's batch: at most this many reports go in one transaction.
    static constexpr int kRetentionBatch = 1000;
    // Removes the reports older than `keepDays` days, batch by batch; returns how many went.
    static engine::Result<std::int64_t> removeOldReports(BackendStore& store, int keepDays,
                                                         const std::function<bool()>& stopping = {});

private:
    BackendServer() = default;
    engine::Result<std::string> serve(const std::vector<Endpoint>& at, const std::vector<Route>& routes);
    void retentionLoop();

    ServerOptions options_;
    std::unique_ptr<BackendStore> store_;
    std::unique_ptr<BackendService> service_;
    std::vector<std::unique_ptr<PostServer>> http_;
    std::string line_, accountUrl_, pointUrl_;

    std::mutex retentionMutex_;
    std::condition_variable retentionWake_;
    bool stopping_ = false;
    std::thread retention_;
};

}  // namespace ostrel::backend
