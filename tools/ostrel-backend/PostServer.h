#pragma once
// The HTTP side of the backend: form posts on a few fixed paths, on an event-driven server
// core (Boost.Beast over Boost.Asio) that spends no thread on a connection, so idle and slow
// clients cost a socket and a timer each and never hold up the others. It holds the limits a
// hostile client meets before any post is looked at:
// - a client has `idleSeconds` after connecting (or after its last answer) to begin a
//   request, and `requestSeconds` from its first byte to deliver the whole request, headers
//   and body; past either it is dropped;
// - at most `maxPerClient` connections from one address and `maxConnections` in all; a
//   connection over either is closed at once;
// - the request head at most 8 KiB (HTTP 431), the body at most kMaxBody bytes whatever the
//   framing (a Content-Length over it is refused before a byte of the body is read, a chunked
//   body the moment it passes it), and no Content-Encoding at all: the body is never inflated;
// - a refusal of a body (state 1 or 2) answers HTTP 200 like every refusal of a post, then
//   closes after reading at most kMaxBody more (so that the client gets to read it).
// The handler gets each whole post and answers it once, from any thread, whenever its outcome
// is final; the connection waits for that answer without a thread. Refusals (a non-zero state)
// are told to `note`, every value escaped, at most 20 lines a second.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace ostrel::backend {

struct Answer {
    int httpStatus = 200;
    int state = 0;
    std::string msg;
    std::string body;  // the JSON answer
};

// The JSON answer {"state":state,"msg":msg, ...extra members already as JSON text}.
Answer answerWith(int httpStatus, int state, std::string msg, const std::vector<std::pair<std::string, std::string>>& extra = {});

struct Endpoint {
    std::string host;
    int port = 0;  // 0: any free port
};
// "HOST:PORT" (an IPv6 host in brackets: "[::1]:8801").
engine::Result<Endpoint> parseEndpoint(std::string_view text);

struct PostLimits {
    static constexpr std::size_t kMaxBody = 64 * 1024;
    static constexpr std::size_t kMaxHead = 8 * 1024;
    int idleSeconds = 5;
    int requestSeconds = 10;
    int maxPerClient = 64;  // 0: no cap per address (behind a front proxy)
    int maxConnections = 20000;
};

class PostServer {
public:
    using Respond = std::function<void(Answer)>;
    // `route` is the index of the post's path in `paths`; `peer` the client's address.
    using Handler = std::function<void(std::size_t route, std::string body, Respond respond)>;

    struct Options {
        std::vector<Endpoint> at;                // one listener each, all served alike
        std::vector<std::string> paths;          // the paths posts are taken on
        Handler handler;
        PostLimits limits;
        int threads = 4;                         // threads running the event loop
        std::filesystem::path tlsCert, tlsKey;   // both: HTTPS
        std::function<void(const std::string&)> note;
    };

    // Binds every endpoint and starts serving.
    static engine::Result<std::unique_ptr<PostServer>> start(Options options);
    ~PostServer();
    PostServer(const PostServer&) = delete;
    PostServer& operator=(const PostServer&) = delete;

    // Base URLs ("http://127.0.0.1:41234"), one for each endpoint, in order.
    const std::vector<std::string>& urls() const;
    // Stops accepting, lets the answers in progress go out (for up to 5 s) and stops.
    void stop();
    // Connections open now (for tests and the bench).
    std::size_t openConnections() const;

    struct Impl;

private:
    PostServer() = default;
    std::unique_ptr<Impl> impl_;
};

// `text` with every control character (and the backslash) written as an escape ("\n",
// "\x1b", "\\"), so that a value can never begin a line of its own in a log.
std::string logSafe(std::string_view text);

}  // namespace ostrel::backend
