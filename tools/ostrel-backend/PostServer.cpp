/*
 * Takes form posts over HTTP or HTTPS, hands each whole body to a callback and sends its answer
 * back as JSON. start() binds the listeners and runs one event loop on several threads; accept()
 * asks admit() for a place and gives the socket to a Session, which loops from waitForRequest()
 * through readHead(), readBody() and handOver() to write(). The threads share the connection
 * counts and note counters under one mutex, while the atomics stopping and inFlight let stop()
 * wait for answers under way. stop() has to join the threads before Impl goes.
 */
#include "tools/ostrel-backend/PostServer.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/Numbers.h"

namespace ostrel::backend {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The answer's state codes the HTTP side uses itself (BackendStore.h lists them all).
constexpr int kMalformed = 1;
constexpr int kTooLarge = 2;

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

Answer answerWith(int httpStatus, int state, std::string msg, const std::vector<std::pair<std::string, std::string>>& extra) {
    using Json = nlohmann::ordered_json;
    Json body = Json::object();
    body["state"] = state;
    body["msg"] = msg;
    for (const auto& [key, value] : extra) body[key] = value;
    // The replace handler puts a replacement character for bytes that are not UTF-8. Without it
    // dump() throws on such text, and messages here can quote client bytes, such as a
    // Content-Encoding value.
    return {httpStatus, state, std::move(msg), body.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

// Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable. A control byte without a short
// form becomes two hex digits: for 0x1f, 0x1f >> 4 is 1 and 0x1f & 15 is 15, which gives "\x1f".
std::string logSafe(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Escaping the backslash keeps the result unambiguous: a client's literal \n comes out
            // as \\n and cannot be taken for a real line break.
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

// Splits at the last colon, so "[::1]:8801" gives the host "[::1]" and the port "8801". A bare
// "::1:80" splits too, but its host still holds a colon without brackets and is turned down.
engine::Result<Endpoint> parseEndpoint(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return engine::Error(std::string(text), "not HOST:PORT");
    std::string host(text.substr(0, colon));
    const std::string_view portText = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3) return engine::Error(std::string(text), "an IPv6 host goes in brackets: [::1]:PORT");
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return engine::Error(std::string(text), "an IPv6 host goes in brackets: [::1]:PORT");
    }
    // A port is digits only (the address's grammar), read by the one rule.
    const auto port = engine::onlyDigits(portText) ? engine::parseNumber<std::uint16_t>(portText) : engine::Result<std::uint16_t>(engine::Error());
    if (!port) return engine::Error(std::string(text), "the port is not a number from 0 to 65535");
    return Endpoint{host, static_cast<int>(*port)};
}

struct PostServer::Impl {
    Options o;

    // Connections by client address, and the operator's notes (at most kNotesPerSecond).
    static constexpr int kNotesPerSecond = 20;
    struct Client {
        int open = 0;
        Clock::time_point lastRefusalNote{};
        long refusedSinceNote = 0;
    };
    // Guards clients, open and the three note counters. It is not recursive: note() and the
    // destructor of a live Slot both take it, so neither may run in a scope that already holds it.
    // This is why admit() tells its refusal after the locked block.
    mutable std::mutex mutex;
    std::map<std::string, Client> clients;
    std::size_t open = 0;
    Clock::time_point noteWindow{};
    int notesInWindow = 0;
    long notesHeld = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> inFlight{0};
    bool stopped = false;

    // Declared after what sessions touch when they go, so that it goes first.
    std::optional<net::ssl::context> tls;
    // Destroying the loop destroys its waiting handlers and with them the last references to
    // sessions, whose Slots lock mutex and change clients. Both must still exist then, and members
    // are destroyed in reverse order of declaration.
    net::io_context ioc;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::vector<std::string> urls;
    std::vector<std::thread> threads;

    // Counts lines in windows of one second. With 25 lines in one window, 20 go out and 5 are
    // held; the first line of a later window is preceded by "5 more lines not shown". Held lines
    // are counted, but their text is not kept.
    void note(const std::string& line) {
        if (!o.note) return;
        std::string held;
        {
            std::lock_guard lock(mutex);
            const auto now = Clock::now();
            if (now - noteWindow >= std::chrono::seconds(1)) {
                noteWindow = now;
                notesInWindow = 0;
                if (notesHeld > 0) held = "ostrel-backend: " + std::to_string(std::exchange(notesHeld, 0)) + " more lines not shown";
            }
            if (notesInWindow >= kNotesPerSecond) {
                ++notesHeld;
                return;
            }
            ++notesInWindow;
        }
        // The callback runs outside the lock, so a slow one does not hold up admit() or closing
        // sessions. Several loop threads can be in it at once, which it has to allow for.
        if (!held.empty()) o.note(held);
        o.note(line);
    }

    // A place for one more connection from `peer`, or none.
    class Slot {
    public:
        Slot(Impl* s, std::string peer) : s_(s), peer_(std::move(peer)) {}
        // The source is left with a null s_, so its destructor does nothing and the place is given
        // back once.
        Slot(Slot&& other) noexcept : s_(std::exchange(other.s_, nullptr)), peer_(std::move(other.peer_)) {}
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (!s_) return;
            std::lock_guard lock(s_->mutex);
            --s_->open;
            auto it = s_->clients.find(peer_);
            if (it != s_->clients.end() && --it->second.open <= 0 && it->second.refusedSinceNote == 0) s_->clients.erase(it);
        }
        const std::string& peer() const { return peer_; }

    private:
        Impl* s_;
        std::string peer_;
    };

    // Checks the total first and then the address. A refused connection is counted against its
    // address and told at most once in 10 seconds: if 300 are refused quietly after a note, the
    // next one past the 10 seconds is told as 301.
    std::optional<Slot> admit(const std::string& peer) {
        std::string refusal;
        {
            std::lock_guard lock(mutex);
            Client& c = clients[peer];
            const bool full = open >= static_cast<std::size_t>(o.limits.maxConnections);
            if (!full && (o.limits.maxPerClient <= 0 || c.open < o.limits.maxPerClient)) {
                ++c.open;
                ++open;
                // The temporary Slot is destroyed while the lock is still held. That works because
                // the move into the optional cleared its s_, so its destructor returns before it
                // would lock again.
                return Slot(this, peer);
            }
            ++c.refusedSinceNote;
            const auto now = Clock::now();
            if (now - c.lastRefusalNote >= std::chrono::seconds(10)) {
                refusal = "ostrel-backend: refused " + std::to_string(c.refusedSinceNote) + " connection(s) from " + peer + ": " +
                          (full ? std::to_string(open) + " connections are open (at most " + std::to_string(o.limits.maxConnections) + ")"
                                : std::to_string(c.open) + " are open from there (at most " + std::to_string(o.limits.maxPerClient) + ")");
                c.lastRefusalNote = now;
                c.refusedSinceNote = 0;
            }
            if (c.open == 0 && c.refusedSinceNote == 0 && refusal.empty()) clients.erase(peer);
        }
        if (!refusal.empty()) note(refusal);
        return std::nullopt;
    }

    void accept(tcp::acceptor& acceptor);
};

namespace {

template <class Stream>
constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

// One client connection: requests are read one after the other, each within its deadline;
// a whole post goes to the handler, and its answer is written when the handler gives it.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(PostServer::Impl& s, Stream stream, PostServer::Impl::Slot slot)
        : s_(s), stream_(std::move(stream)), slot_(std::move(slot)) {}

    // Needs a session already owned by a shared_ptr. Each callback captures self, so the session
    // lives as long as an operation is pending; when the last callback lets go, the session is
    // destroyed and slot_ gives its place back.
    void run() {
        if constexpr (kTls<Stream>) {
            lowest().expires_after(std::chrono::seconds(s_.o.limits.requestSeconds));
            stream_.async_handshake(net::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) return self->drop(ec == beast::error::timeout ? "the TLS handshake did not end within the deadline" : "");
                self->waitForRequest();
            });
        } else {
            waitForRequest();
        }
    }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }
    int requestSeconds() const { return s_.o.limits.requestSeconds; }

    // Idle until the next request begins (its first bytes may have come with the last one).
    void waitForRequest() {
        if (s_.stopping) return close();
        // A client may send its next request without waiting for the answer. Those bytes are
        // already in buffer_, and waiting on the socket for more could run into the idle deadline.
        if (buffer_.size() > 0) return readHead();
        lowest().expires_after(std::chrono::seconds(s_.o.limits.idleSeconds));
        stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) return self->close();  // idle past its time, or gone
            self->buffer_.commit(n);
            self->readHead();
        });
    }

    void readHead() {
        parser_.emplace();
        parser_->header_limit(PostLimits::kMaxHead);
        parser_->body_limit(PostLimits::kMaxBody);
        // From the request's first byte, the whole of it (head and body) within the deadline.
        lowest().expires_after(std::chrono::seconds(requestSeconds()));
        http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->onHead(ec);
        });
    }

    // True when `ec` ended the request (answered or dropped).
    bool failed(beast::error_code ec) {
        if (!ec) return false;
        if (ec == beast::error::timeout) {
            drop("the request did not arrive whole within " + std::to_string(requestSeconds()) + " s");
        } else if (ec == http::error::header_limit) {
            refuse(431, kTooLarge, "the request head is larger than " + std::to_string(PostLimits::kMaxHead) + " bytes");
        } else if (ec == http::error::body_limit) {
            refuse(200, kTooLarge, "the post is larger than " + std::to_string(PostLimits::kMaxBody) + " bytes");
        } else if (ec.category() == http::make_error_code(http::error::bad_method).category() && ec != http::error::end_of_stream &&
                   ec != http::error::partial_message) {
            // The parser's own error codes mean bytes that are not HTTP. The two exceptions,
            // end_of_stream and partial_message, mean the client closed the connection and lead to
            // a quiet close.
            refuse(400, kMalformed, "not an HTTP/1.1 request: " + ec.message());
        } else {
            close();  // the client went
        }
        return true;
    }

    void onHead(beast::error_code ec) {
        // A body over the limit by its Content-Length shows up here with the head already parsed.
        // It is held back until path_ is set, so that the note can name the path.
        if (ec != http::error::body_limit && failed(ec)) return;
        const auto& req = parser_->get();
        // The query is cut off: "/a?x=1" becomes "/a". Without a '?', find() gives npos and the
        // whole target is kept.
        path_ = std::string(req.target().substr(0, req.target().find('?')));
        if (ec) {
            failed(ec);
            return;
        }
        const auto& paths = s_.o.paths;
        const auto at = std::find(paths.begin(), paths.end(), path_);
        if (at == paths.end()) return refuse(404, kMalformed, "there is nothing at this path");
        route_ = static_cast<std::size_t>(at - paths.begin());
        if (req.method() != http::verb::post) return refuse(405, kMalformed, "only POST is taken here");
        if (const auto encoding = req.find(http::field::content_encoding); encoding != req.end()) {
            return refuse(200, kMalformed,
                          "the body has a Content-Encoding (" + std::string(encoding->value()) + "): only a plain form body is taken");
        }
        if (const auto transfer = req.find(http::field::transfer_encoding);
            transfer != req.end() && !beast::iequals(transfer->value(), "chunked")) {
            return refuse(200, kMalformed, "the body has a Transfer-Encoding other than chunked (" + std::string(transfer->value()) + ")");
        }
        // Such a client waits for a 100 before it sends the body. The checks above come first, so
        // a refused request is answered without asking for its body. res is captured because the
        // response must live until the write has ended.
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            auto res = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(stream_, *res, [self = this->shared_from_this(), res](beast::error_code ec, std::size_t) {
                if (ec) return self->close();
                self->readBody();
            });
            return;
        }
        readBody();
    }

    // Sets no deadline of its own: the one from readHead() still runs. With requestSeconds at 10,
    // a head that took 7 seconds leaves 3 for the body.
    void readBody() {
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->failed(ec)) return;
            self->handOver();
        });
    }

    void handOver() {
        lowest().expires_never();
        keepAlive_ = parser_->get().keep_alive();
        // Counted here and taken back in write()'s completion, with answering_ marking that this
        // session owes the decrement. A post that never gets an answer stays counted, and stop()
        // then waits its full 5 seconds.
        ++s_.inFlight;
        answering_ = true;
        std::string body = std::move(parser_->get().body());
        parser_.reset();
        auto self = this->shared_from_this();
        try {
            // The callback can come from another thread, so the write is posted to the stream's
            // strand, where this session's other callbacks run. The captured self keeps the
            // session alive until the answer comes.
            s_.o.handler(route_, std::move(body), [self](Answer a) {
                auto executor = self->stream_.get_executor();
                net::post(executor, [self, a = std::move(a)]() mutable { self->write(std::move(a), false); });
            });
        } catch (const std::exception& e) {
            write(answerWith(500, 101, std::string("the backend failed on this post: ") + e.what()), false);
        }
    }

    // An answer to a request refused before its body was taken: the connection closes after it.
    void refuse(int httpStatus, int state, std::string msg) { write(answerWith(httpStatus, state, std::move(msg)), true); }

    void write(Answer a, bool refusedEarly) {
        if (a.state != 0) {
            s_.note("ostrel-backend: refused " + logSafe(path_.empty() ? "a request" : path_) + " from " + slot_.peer() + ": " +
                    logSafe(a.msg));
        }
        // After an early refusal the body may still be unread, and its bytes would be parsed as
        // the next request, so the connection is not reused then.
        const bool again = !refusedEarly && keepAlive_ && !s_.stopping;
        res_ = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.httpStatus), 11);
        res_->set(http::field::content_type, "application/json; charset=utf-8");
        res_->body() = std::move(a.body);
        res_->keep_alive(again);
        res_->prepare_payload();
        lowest().expires_after(std::chrono::seconds(requestSeconds()));
        http::async_write(stream_, *res_, [self = this->shared_from_this(), again, refusedEarly](beast::error_code ec, std::size_t) {
            // Runs before the error check, so that a client that left mid-answer does not keep
            // inFlight raised. Refusals made before handOver() have answering_ false and lower
            // nothing.
            if (self->answering_) {
                self->answering_ = false;
                --self->s_.inFlight;
            }
            if (ec) return self->close();
            if (refusedEarly) return self->linger();
            if (!again) return self->close();
            self->waitForRequest();
        });
    }

    // After a refusal: the client may still be sending what it meant to; up to kMaxBody more
    // is read (and dropped) for a moment, so that closing does not reset the connection
    // before the client has read the answer.
    void linger() {
        // Ending the sending side alone shows a plain TCP client the end of the answer at once,
        // while its remaining bytes can still be read.
        if constexpr (!kTls<Stream>) {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
        lowest().expires_after(std::chrono::seconds(2));
        drain();
    }
    // Reads up to 16 KiB at a time and clears the buffer first, so it does not grow. The test is
    // "greater than": four full reads make 65536 bytes, exactly kMaxBody, and one byte more
    // closes. The deadline set in linger() covers the whole loop and is not renewed here.
    void drain() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(16 * 1024), [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > PostLimits::kMaxBody) return self->close();
            self->drain();
        });
    }

    void drop(const std::string& why) {
        if (!why.empty()) s_.note("ostrel-backend: dropped a connection from " + slot_.peer() + ": " + why);
        close();
    }

    void close() {
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    PostServer::Impl& s_;
    Stream stream_;
    PostServer::Impl::Slot slot_;
    // Kept across requests: bytes read past the end of one request are the start of the next.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<http::response<http::string_body>> res_;
    std::string path_;
    std::size_t route_ = 0;
    bool keepAlive_ = false;
    bool answering_ = false;
    std::size_t drained_ = 0;
};

}  // namespace

void PostServer::Impl::accept(tcp::acceptor& acceptor) {
    // Gives each socket a strand of its own, so that one session's callbacks do not overlap
    // although several threads run the loop.
    acceptor.async_accept(net::make_strand(ioc), [this, &acceptor](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor.is_open() || stopping) return;
            // Out of file descriptors, say: try again shortly rather than spin.
            auto timer = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(50));
            timer->async_wait([this, &acceptor, timer](beast::error_code) {
                if (!stopping) accept(acceptor);
            });
            return;
        }
        beast::error_code ignored;
        const std::string peer = socket.remote_endpoint(ignored).address().to_string();
        if (auto slot = admit(peer)) {
            socket.set_option(tcp::no_delay(true), ignored);
            if (tls) {
                using TlsStream = beast::ssl_stream<beast::tcp_stream>;
                std::make_shared<Session<TlsStream>>(*this, TlsStream(beast::tcp_stream(std::move(socket)), *tls), std::move(*slot))->run();
            } else {
                std::make_shared<Session<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)), std::move(*slot))->run();
            }
        } else {
            socket.close(ignored);
        }
        accept(acceptor);
    });
}

engine::Result<std::unique_ptr<PostServer>> PostServer::start(Options options) {
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        return engine::Error::because("HTTPS needs both a certificate and a private key");
    }
    std::unique_ptr<PostServer> server(new PostServer());
    server->impl_ = std::make_unique<Impl>();
    Impl& s = *server->impl_;
    s.o = std::move(options);
    if (!s.o.tlsCert.empty()) {
        try {
            s.tls.emplace(net::ssl::context::tls_server);
            s.tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 | net::ssl::context::no_sslv3 |
                               net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
            s.tls->use_certificate_chain_file(s.o.tlsCert.string());
            s.tls->use_private_key_file(s.o.tlsKey.string(), net::ssl::context::pem);
        } catch (const std::exception&) {
            return engine::Error(s.o.tlsCert.string() + ", " + s.o.tlsKey.string(), "not a usable certificate and private key (PEM)");
        }
    }
    for (const Endpoint& at : s.o.at) {
        const std::string where = urlHost(at.host) + ":" + std::to_string(at.port);
        beast::error_code ec;
        tcp::resolver resolver(s.ioc);
        auto found = resolver.resolve(at.host, std::to_string(at.port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec || found.empty()) return engine::Error(where, "cannot listen there (not an address of this machine)");
        auto acceptor = std::make_unique<tcp::acceptor>(s.ioc);
        const tcp::endpoint endpoint = found.begin()->endpoint();
        // Quick restarts on the same port, but never two backends sharing one (no SO_REUSEPORT).
        acceptor->open(endpoint.protocol(), ec);
        if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
        if (ec) return engine::Error(where, "cannot listen there (in use, or not an address of this machine)");
        const int port = acceptor->local_endpoint(ec).port();
        s.urls.push_back(std::string(s.tls ? "https://" : "http://") + urlHost(at.host) + ":" + std::to_string(port));
        s.acceptors.push_back(std::move(acceptor));
    }
    // Accepts are pending before the threads start, because run() returns at once on a loop
    // without work.
    for (auto& acceptor : s.acceptors) s.accept(*acceptor);
    for (int i = 0; i < std::max(1, s.o.threads); ++i) {
        s.threads.emplace_back([&s] {
            for (;;) {
                try {
                    s.ioc.run();
                    return;
                } catch (const std::exception& e) {
                    // A handler that threw: the loop goes on.
                    s.note("ostrel-backend: a connection failed: " + logSafe(e.what()));
                }
            }
        });
    }
    return server;
}

const std::vector<std::string>& PostServer::urls() const { return impl_->urls; }

std::size_t PostServer::openConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

// Closes the listeners, waits up to 5 seconds for inFlight to reach 0, then ends the loop and
// joins its threads. Requests still being read are not waited for. It must not be called on a loop
// thread, which cannot join itself. A second call returns at once.
void PostServer::stop() {
    Impl& s = *impl_;
    if (s.stopped) return;
    s.stopped = true;
    s.stopping = true;
    net::post(s.ioc, [&s] {
        for (auto& a : s.acceptors) {
            beast::error_code ignored;
            a->close(ignored);
        }
    });
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (s.inFlight > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.ioc.stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
}

PostServer::~PostServer() {
    if (impl_) stop();
}

}  // namespace ostrel::backend
