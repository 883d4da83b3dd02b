#pragma once
// The reference backend: the account server ("/Account/AccountLogin", "/Account/AccountLogout")
// and the point server ("/api/PointHandle/StartApp", "/api/PointHandle/ScanProduct",
// "/Account/AccountLogout") of the app's usage reports, on one port or on two, over HTTP or
// HTTPS, storing into a BackendStore.
//
// Every post is checked before anything is stored: the body and field limits, the form, the
// fields the path needs (each once), the sign recomputed over the fields, the timer against
// this machine's clock, replays, and, for reports, that the token was issued to the open id
// the report names. A refusal answers HTTP 200 with a non-zero "state" and a "msg", which is
// what the app reads; a database failure answers HTTP 500. No token is ever written to a log
// line or the database (it keeps their MD5 only).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/Result.h"
#include "tools/ostrel-backend/BackendStore.h"

namespace httplib {
class Server;
}

namespace ostrel::backend {

enum class Route { Login, StartApp, ScanProduct, Logout };

const char* routePath(Route route);

struct Answer {
    int httpStatus = 200;
    int state = State::kOk;
    std::string msg;
    std::string body;  // the JSON answer
};

// The rules of the posts, apart from HTTP.
class BackendService {
public:
    // A timer further than this from the backend's clock is stale: 10 minutes, in ticks.
    static constexpr std::int64_t kMaxClockSkew = 10LL * 60 * 10'000'000;

    explicit BackendService(BackendStore& store) : store_(store) {}
    Answer handle(Route route, std::string_view body);
    // The answer for a body over the limit that was not read to its end.
    static Answer tooLarge();

private:
    BackendStore& store_;
};

struct Endpoint {
    std::string host;
    int port = 0;  // 0: any free port
};
// "HOST:PORT" (an IPv6 host in brackets: "[::1]:8801").
engine::Result<Endpoint> parseEndpoint(std::string_view text);

struct ServerOptions {
    std::filesystem::path db;
    // Either `listen` (both servers on one port) or `account` and `point`.
    std::optional<Endpoint> listen, account, point;
    // Both or neither: HTTPS with this certificate chain and private key (PEM files).
    std::filesystem::path tlsCert, tlsKey;
    // Told one line for each refusal and failure; empty: quiet.
    std::function<void(const std::string&)> note;
    // Connections served at once on each port.
    std::size_t threads = 64;
    // How long an idle kept-alive connection is held open. Stopping waits for the idle ones
    // to time out, so it takes up to this long.
    int keepAliveSeconds = 2;
};

class BackendServer {
public:
    // Opens the database, binds the ports and starts serving.
    static engine::Result<std::unique_ptr<BackendServer>> start(ServerOptions options);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Stops accepting, finishes the posts in progress and joins the threads.
    void stop();

    // "ostrel-backend: listening on http://127.0.0.1:8801 (account and point), database FILE"
    const std::string& listeningLine() const { return line_; }
    // Base URLs ("http://127.0.0.1:41234"), the same for both with one port.
    const std::string& accountUrl() const { return accountUrl_; }
    const std::string& pointUrl() const { return pointUrl_; }
    BackendStore& store() { return *store_; }

private:
    BackendServer() = default;
    engine::Result<std::string> serve(const Endpoint& at, const std::vector<Route>& routes);

    ServerOptions options_;
    std::unique_ptr<BackendStore> store_;
    std::unique_ptr<BackendService> service_;
    struct Listener;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::string line_, accountUrl_, pointUrl_;
};

}  // namespace ostrel::backend
