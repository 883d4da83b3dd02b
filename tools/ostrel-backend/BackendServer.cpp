/*
 * Takes the app's login, logout, start and scan posts over HTTP or HTTPS and keeps them in a
 * database. A post goes from a PostServer's handler to BackendService, which checks its form,
 * signature and time and passes it to the BackendStore; the store's callback turns the outcome
 * into the answer. start builds the store, then the service on it, then one or two servers sharing
 * both, and last the optional thread that deletes old reports. stop takes them down in an order
 * that leaves no running part without what it uses.
 */
#include "tools/ostrel-backend/BackendServer.h"

#include <nlohmann/json.hpp>

#include <future>

#include "tools/ostrel-backend/FormPost.h"

namespace ostrel::backend {

namespace {

// A refusal still travels as HTTP 200, so a client has to read the state to tell it from success.
Answer refused(int state, std::string msg) { return answerWith(200, state, std::move(msg)); }

// A store's outcome as the answer: a database fault (or any other failure of the backend) is
// HTTP 500, bad input HTTP 200 with its state.
Answer fromRefusal(const Refusal& r) {
    // startReport delivers success as a Refusal too, with kOk; its own msg is then dropped for a
    // plain "ok".
    if (r.state == State::kOk) return answerWith(200, State::kOk, "ok");
    const bool fault = r.state == State::kStorage || r.state == State::kInternal;
    return answerWith(fault ? 500 : 200, r.state, r.msg);
}

// The fields each path needs besides "timer" and "sign".
std::vector<const char*> requiredFields(Route route) {
    // There is no default, so a compiler can warn when a new Route has no case here. A value
    // outside the enum would need just the two common fields.
    switch (route) {
        case Route::Login: return {"type", "deviceId"};
        case Route::StartApp: return {"openId", "deviceId", "deviceModel", "token"};
        case Route::ScanProduct: return {"openId", "productId", "productName", "token"};
        case Route::Logout: return {"openId", "token"};
    }
    return {};
}

}  // namespace

// serve registers these paths with the server, so changing one changes the address clients must
// post to.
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

// The qualifier matters: inside the class a bare ticksNow() would name this method and call itself
// without end. A clock given at construction replaces the real one.
std::int64_t BackendService::ticksNow() const { return clock_ ? ticksAt(clock_()) : backend::ticksNow(); }

// Waits for the callback form below. The lambda may hold the promise by reference because get()
// keeps this frame alive until the answer is set. done must come exactly once: without it the call
// blocks forever, and a second one makes set_value throw.
Answer BackendService::handle(Route route, std::string_view body) {
    std::promise<Answer> answer;
    auto got = answer.get_future();
    handle(route, body, [&answer](Answer a) { answer.set_value(std::move(a)); });
    return got.get();
}

// The order of the checks counts: size limits before parsing, then duplicates and missing fields,
// then the signature, and only then the meaning of the values. Each path ends either in a refusal
// passed to done or in done moved into the store's callback, so keep a return after each refusal.
void BackendService::handle(Route route, std::string_view body, std::function<void(Answer)> done) {
    if (auto over = formLimitError(body)) return done(refused(State::kTooLarge, "the post has " + *over));
    auto parsed = parseForm(body);
    if (!parsed) return done(refused(State::kMalformed, "the form has " + parsed.error().why));
    const Fields& fields = *parsed;
    // fieldValue is asked by name and gives one value, so a repeated name would leave open which
    // of them counts.
    if (const std::string twice = duplicateName(fields); !twice.empty()) {
        return done(refused(State::kMalformed, "the field \"" + twice + "\" comes more than once"));
    }
    std::vector<const char*> needed = requiredFields(route);
    needed.push_back("timer");
    needed.push_back("sign");
    for (const char* name : needed) {
        if (!fieldValue(fields, name)) return done(refused(State::kMalformed, std::string("the field \"") + name + "\" is missing"));
    }
    // This loop's result is what lets the code below dereference fieldValue without a test; a
    // field newly read there must first be added to requiredFields.
    const std::string sign = *fieldValue(fields, "sign");
    if (sign != expectedSign(fields)) return done(refused(State::kWrongSign, "the sign does not match the fields"));
    const auto timer = parseTimer(*fieldValue(fields, "timer"));
    if (!timer) return done(refused(State::kMalformed, "the timer is not a count of ticks"));
    const std::int64_t now = ticksNow();
    // Both ends are inclusive, so a timer exactly kMaxClockSkew off still passes. The skew is
    // applied to now and the timer is merely compared, so an extreme timer cannot overflow the
    // arithmetic.
    if (*timer < now - kMaxClockSkew || *timer > now + kMaxClockSkew) {
        return done(refused(State::kStale, "the timer is more than 10 minutes off the backend's clock"));
    }

    if (route == Route::Login) {
        // The text itself is compared, not a number: "0" passes, "00" does not.
        if (*fieldValue(fields, "type") != "0") return done(refused(State::kMalformed, "only guest logins (type 0) are served"));
        const std::string deviceId = *fieldValue(fields, "deviceId");
        // The earlier loop asks that the field exists, not that it has content.
        if (deviceId.empty()) return done(refused(State::kMalformed, "the deviceId is empty"));
        store_.startLogin(deviceId, *timer, sign, [done = std::move(done)](BackendStore::LoginOutcome outcome) {
            if (const auto* refusal = std::get_if<Refusal>(&outcome)) return done(fromRefusal(*refusal));
            const LoginGrant& grant = std::get<LoginGrant>(outcome);
            done(answerWith(200, State::kOk, "ok", {{"openid", grant.openId}, {"nickname", grant.nickname}, {"token", grant.token}}));
        });
        return;
    }

    StoredPost post;
    post.openId = *fieldValue(fields, "openId");
    post.timer = *timer;
    // Login has returned by now, so default stands for Logout, which needs nothing beyond openId
    // and timer.
    switch (route) {
        case Route::StartApp:
            post.kind = "start";
            post.deviceId = *fieldValue(fields, "deviceId");
            post.deviceModel = *fieldValue(fields, "deviceModel");
            break;
        case Route::ScanProduct:
            post.kind = "scan";
            post.productId = parseInt32(*fieldValue(fields, "productId"));
            if (!post.productId) return done(refused(State::kMalformed, "the productId is not a 32-bit integer"));
            post.productName = *fieldValue(fields, "productName");
            break;
        default:
            post.kind = "logout";
            break;
    }
    // The token is handed over beside the post, not in it; nothing in this method compares it with
    // the openId.
    store_.startReport(post, *fieldValue(fields, "token"), sign, [done = std::move(done)](Refusal r) { done(fromRefusal(r)); });
}

engine::Result<std::unique_ptr<BackendServer>> BackendServer::start(ServerOptions options) {
    // The first test refuses both kinds of port together (true == true) and none at all (false ==
    // false). An account port alone passes it (false == true) and is caught by the second, which
    // wants account and point as a pair.
    if (options.listen.has_value() == (options.account.has_value() || options.point.has_value()) ||
        options.account.has_value() != options.point.has_value()) {
        return engine::Error::because("give either one port for both servers or one port for each");
    }
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        return engine::Error::because("HTTPS needs both a certificate and a private key");
    }
    // An early return below destroys this object, and its destructor calls stop. If the point port
    // fails, the account server already listening is therefore shut down again.
    std::unique_ptr<BackendServer> backend(new BackendServer());
    StoreOptions storeOptions;
    storeOptions.tokenLifetime = options.tokenLifetime;
    storeOptions.clock = options.clock;
    storeOptions.note = options.note;
    storeOptions.connections = options.dbConnections;
    auto store = BackendStore::open(options.db, std::move(storeOptions));
    if (!store) return store.error().within("database");
    backend->store_ = std::move(*store);
    backend->service_ = std::make_unique<BackendService>(*backend->store_, options.clock);
    // Moved only now, because the store and the service take their values from options above. From
    // here on the member is read, as the parameter is moved from.
    backend->options_ = std::move(options);
    const ServerOptions& o = backend->options_;
    const std::string database = ", " + backend->store_->describe();
    if (o.listen) {
        auto url = backend->serve({*o.listen}, {Route::Login, Route::Logout, Route::StartApp, Route::ScanProduct});
        if (!url) return url.error();
        backend->accountUrl_ = backend->pointUrl_ = *url;
        backend->line_ = "ostrel-backend: listening on " + *url + " (account and point)" + database;
    } else {
        auto account = backend->serve({*o.account}, {Route::Login, Route::Logout});
        if (!account) return account.error();
        // With two ports Logout is served on both.
        auto point = backend->serve({*o.point}, {Route::StartApp, Route::ScanProduct, Route::Logout});
        if (!point) return point.error();
        backend->accountUrl_ = *account;
        backend->pointUrl_ = *point;
        backend->line_ = "ostrel-backend: listening on " + *account + " (account) and " + *point + " (point)" + database;
    }
    if (o.keepDays) {
        // The thread may keep a plain pointer: the object stays at its heap address when the
        // unique_ptr is moved to the caller, and stop joins the thread before the members go. It
        // starts last because it uses store_ and options_.
        BackendServer* self = backend.get();
        backend->retention_ = std::thread([self] { self->retentionLoop(); });
    }
    return backend;
}

// Needs service_ and options_ to be set already.
engine::Result<std::string> BackendServer::serve(const std::vector<Endpoint>& at, const std::vector<Route>& routes) {
    PostServer::Options o;
    o.at = at;
    for (Route r : routes) o.paths.emplace_back(routePath(r));
    o.limits = options_.limits;
    // Replaces whatever idle time the limits carried.
    o.limits.idleSeconds = options_.keepAliveSeconds;
    o.threads = options_.threads;
    o.tlsCert = options_.tlsCert;
    o.tlsKey = options_.tlsKey;
    o.note = options_.note;
    BackendService* service = service_.get();
    // The server reports a path by its index, so routes must keep the order in which the paths
    // were added. The list is copied into the handler, which outlives this call; service is a
    // plain pointer, valid because stop halts the servers before it resets service_.
    o.handler = [service, routes](std::size_t route, std::string body, PostServer::Respond respond) {
        service->handle(routes[route], body, std::move(respond));
    };
    auto server = PostServer::start(std::move(o));
    if (!server) return server.error();
    std::string url = (*server)->urls().front();
    http_.push_back(std::move(*server));
    return url;
}

std::size_t BackendServer::openConnections() const {
    std::size_t n = 0;
    for (const auto& h : http_) n += h->openConnections();
    return n;
}

engine::Result<std::int64_t> BackendServer::removeOldReports(BackendStore& store, int keepDays,
                                                             const std::function<bool()>& stopping) {
    // Worked out once, so the limit does not move on while batches are deleted. With keepDays 30,
    // a pass at noon on 31 March uses noon on 1 March.
    const std::string before = BackendStore::timeText(store.now() - std::chrono::hours(24) * keepDays);
    std::int64_t removed = 0;
    for (;;) {
        auto batch = store.removeBatchBefore(before, kRetentionBatch);
        if (!batch) return batch.error();
        removed += *batch;
        // An empty batch ends the pass. stopping is asked after a batch, so at least one runs, and
        // without a stopping function the pass goes on to the end.
        if (*batch == 0 || (stopping && stopping())) return removed;
        // Room for the posts between two batches.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BackendServer::retentionLoop() {
    std::unique_lock lock(retentionMutex_);
    while (!stopping_) {
        // The mutex must be free during the deletion: the stopping callback locks it itself and
        // would deadlock, and stop() needs it to set the flag.
        lock.unlock();
        auto removed = removeOldReports(*store_, *options_.keepDays, [this] {
            std::lock_guard l(retentionMutex_);
            return stopping_;
        });
        if (options_.note) {
            if (!removed) {
                options_.note("ostrel-backend: retention failed: " + logSafe(removed.error().text()));
            } else if (*removed > 0) {
                options_.note("ostrel-backend: retention removed " + std::to_string(*removed) + " reports older than " +
                              std::to_string(*options_.keepDays) + " days");
            }
        }
        lock.lock();
        // The first pass runs at once, the next an hour after the last one ended, also after a
        // failure. The predicate is tested under the lock, so a stop that came during the deletion
        // ends the wait immediately.
        retentionWake_.wait_for(lock, std::chrono::hours(1), [this] { return stopping_; });
    }
}

void BackendServer::stop() {
    {
        std::lock_guard lock(retentionMutex_);
        stopping_ = true;
    }
    retentionWake_.notify_all();
    // Joined before store_ is reset, since the loop works on it. A batch under way is finished
    // first. A second call, as from the destructor after an explicit stop, finds nothing to join
    // and empty members.
    if (retention_.joinable()) retention_.join();
    // The event loops stop first (no more posts reach the store), then the store finishes what
    // it holds, then the connections go.
    for (auto& h : http_) h->stop();
    service_.reset();
    store_.reset();
    http_.clear();
}

BackendServer::~BackendServer() { stop(); }

}  // namespace ostrel::backend
