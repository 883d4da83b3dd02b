#include "tools/ostrel-backend/BackendServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "engine/core/Numbers.h"
#include "tools/ostrel-backend/FormPost.h"

namespace ostrel::backend {

namespace {

using Json = nlohmann::ordered_json;

Answer answerWith(int httpStatus, int state, std::string msg, Json extra = Json::object()) {
    Json body = Json::object();
    body["state"] = state;
    body["msg"] = msg;
    for (auto& [key, value] : extra.items()) body[key] = value;
    return {httpStatus, state, std::move(msg), body.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

Answer refused(int state, std::string msg) { return answerWith(200, state, std::move(msg)); }

Answer fromRefusal(const Refusal& r) {
    return r.state == State::kOk ? answerWith(200, State::kOk, "ok") : answerWith(r.state == State::kStorage ? 500 : 200, r.state, r.msg);
}

// The fields each path needs besides "timer" and "sign".
std::vector<const char*> requiredFields(Route route) {
    switch (route) {
        case Route::Login: return {"type", "deviceId"};
        case Route::StartApp: return {"openId", "deviceId", "deviceModel", "token"};
        case Route::ScanProduct: return {"openId", "productId", "productName", "token"};
        case Route::Logout: return {"openId", "token"};
    }
    return {};
}

// Bodies up to this size are read to their end even when they are over the limit.
constexpr std::size_t kDrainLimit = 1024 * 1024;

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

const char* routePath(Route route) {
    switch (route) {
        case Route::Login: return "/Account/AccountLogin";
        case Route::StartApp: return "/api/PointHandle/StartApp";
        case Route::ScanProduct: return "/api/PointHandle/ScanProduct";
        case Route::Logout: return "/Account/AccountLogout";
    }
    return "";
}

Answer BackendService::tooLarge() {
    return refused(State::kTooLarge, "the post is larger than " + std::to_string(FormLimits::kMaxBody) + " bytes");
}

Answer BackendService::handle(Route route, std::string_view body) {
    if (auto over = formLimitError(body)) return refused(State::kTooLarge, "the post has " + *over);
    auto parsed = parseForm(body);
    if (!parsed) return refused(State::kMalformed, "the form has " + parsed.error().why);
    const Fields& fields = *parsed;
    if (const std::string twice = duplicateName(fields); !twice.empty()) {
        return refused(State::kMalformed, "the field \"" + twice + "\" comes more than once");
    }
    std::vector<const char*> needed = requiredFields(route);
    needed.push_back("timer");
    needed.push_back("sign");
    for (const char* name : needed) {
        if (!fieldValue(fields, name)) return refused(State::kMalformed, std::string("the field \"") + name + "\" is missing");
    }
    const std::string sign = *fieldValue(fields, "sign");
    if (sign != expectedSign(fields)) return refused(State::kWrongSign, "the sign does not match the fields");
    const auto timer = parseTimer(*fieldValue(fields, "timer"));
    if (!timer) return refused(State::kMalformed, "the timer is not a count of ticks");
    const std::int64_t now = ticksNow();
    if (*timer < now - kMaxClockSkew || *timer > now + kMaxClockSkew) {
        return refused(State::kStale, "the timer is more than 10 minutes off the backend's clock");
    }

    if (route == Route::Login) {
        if (*fieldValue(fields, "type") != "0") return refused(State::kMalformed, "only guest logins (type 0) are served");
        const std::string deviceId = *fieldValue(fields, "deviceId");
        if (deviceId.empty()) return refused(State::kMalformed, "the deviceId is empty");
        auto result = store_.login(deviceId, *timer, sign);
        if (const auto* refusal = std::get_if<Refusal>(&result)) return fromRefusal(*refusal);
        const LoginGrant& grant = std::get<LoginGrant>(result);
        Json extra = Json::object();
        extra["openid"] = grant.openId;
        extra["nickname"] = grant.nickname;
        extra["token"] = grant.token;
        return answerWith(200, State::kOk, "ok", std::move(extra));
    }

    StoredPost post;
    post.openId = *fieldValue(fields, "openId");
    post.timer = *timer;
    switch (route) {
        case Route::StartApp:
            post.kind = "start";
            post.deviceId = *fieldValue(fields, "deviceId");
            post.deviceModel = *fieldValue(fields, "deviceModel");
            break;
        case Route::ScanProduct:
            post.kind = "scan";
            post.productId = parseInt32(*fieldValue(fields, "productId"));
            if (!post.productId) return refused(State::kMalformed, "the productId is not a 32-bit integer");
            post.productName = *fieldValue(fields, "productName");
            break;
        default:
            post.kind = "logout";
            break;
    }
    return fromRefusal(store_.report(post, *fieldValue(fields, "token"), sign));
}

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

struct BackendServer::Listener {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

engine::Result<std::unique_ptr<BackendServer>> BackendServer::start(ServerOptions options) {
    if (options.listen.has_value() == (options.account.has_value() || options.point.has_value()) ||
        options.account.has_value() != options.point.has_value()) {
        return engine::Error::because("give either one port for both servers or one port for each");
    }
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        return engine::Error::because("HTTPS needs both a certificate and a private key");
    }
    std::unique_ptr<BackendServer> backend(new BackendServer());
    auto store = BackendStore::open(options.db);
    if (!store) return store.error().within("database");
    backend->store_ = std::move(*store);
    backend->service_ = std::make_unique<BackendService>(*backend->store_);
    backend->options_ = std::move(options);
    const ServerOptions& o = backend->options_;
    const std::string database = ", database " + o.db.string();
    if (o.listen) {
        auto url = backend->serve(*o.listen, {Route::Login, Route::Logout, Route::StartApp, Route::ScanProduct});
        if (!url) return url.error();
        backend->accountUrl_ = backend->pointUrl_ = *url;
        backend->line_ = "ostrel-backend: listening on " + *url + " (account and point)" + database;
    } else {
        auto account = backend->serve(*o.account, {Route::Login, Route::Logout});
        if (!account) return account.error();
        auto point = backend->serve(*o.point, {Route::StartApp, Route::ScanProduct, Route::Logout});
        if (!point) return point.error();
        backend->accountUrl_ = *account;
        backend->pointUrl_ = *point;
        backend->line_ = "ostrel-backend: listening on " + *account + " (account) and " + *point + " (point)" + database;
    }
    return backend;
}

engine::Result<std::string> BackendServer::serve(const Endpoint& at, const std::vector<Route>& routes) {
    auto listener = std::make_unique<Listener>();
    const bool tls = !options_.tlsCert.empty();
    if (tls) {
        auto server = std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
        if (!server->is_valid()) {
            return engine::Error(options_.tlsCert.string() + ", " + options_.tlsKey.string(),
                                 "not a usable certificate and private key (PEM)");
        }
        listener->server = std::move(server);
    } else {
        listener->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *listener->server;
    const std::size_t threads = options_.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Quick restarts on the same port, but never two backends sharing one (the library's
    // default would also set SO_REUSEPORT).
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(options_.keepAliveSeconds);
    // Answers go out at once rather than waiting for the client's acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(kDrainLimit);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        const Answer a = answerWith(500, State::kStorage, "the backend failed on this post");
        res.status = a.httpStatus;
        res.set_content(a.body, "application/json; charset=utf-8");
    });
    for (Route route : routes) {
        server.Post(routePath(route), [this, route](const httplib::Request& req, httplib::Response& res,
                                                    const httplib::ContentReader& content) {
            // A body over the limit is still read (and dropped) up to kDrainLimit, so that the
            // client gets to read the refusal; one announced beyond that is not read at all.
            std::string body;
            bool over = false, read = false;
            if (req.get_header_value<std::uint64_t>("Content-Length") <= kDrainLimit) {
                read = content([&](const char* data, std::size_t size) {
                    if (body.size() + size > FormLimits::kMaxBody) over = true;
                    if (!over) body.append(data, size);
                    return true;
                });
            } else {
                over = true;
            }
            Answer a;
            if (over || !read) {
                a = over ? BackendService::tooLarge() : refused(State::kMalformed, "the body could not be read");
                res.set_header("Connection", "close");
            } else {
                a = service_->handle(route, body);
            }
            res.status = a.httpStatus;
            res.set_content(a.body, "application/json; charset=utf-8");
            if (a.state != State::kOk && options_.note) {
                options_.note("ostrel-backend: refused " + std::string(routePath(route)) + " from " + req.remote_addr + ": " +
                              a.msg);
            }
        });
    }
    int port = at.port;
    if (port == 0) {
        port = server.bind_to_any_port(at.host);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(at.host, port)) {
        port = 0;
    }
    if (port <= 0) {
        return engine::Error(urlHost(at.host) + ":" + std::to_string(at.port), "cannot listen there (in use, or not an address of this machine)");
    }
    listener->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only reaches a server that has begun to listen.
    for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    listeners_.push_back(std::move(listener));
    return std::string(tls ? "https://" : "http://") + urlHost(at.host) + ":" + std::to_string(port);
}

void BackendServer::stop() {
    for (auto& l : listeners_) l->server->stop();
    for (auto& l : listeners_) {
        if (l->thread.joinable()) l->thread.join();
    }
}

BackendServer::~BackendServer() { stop(); }

}  // namespace ostrel::backend
