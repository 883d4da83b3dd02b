/*
 * Keeps devices, tokens and posts in PostgreSQL. startLogin() and startReport() turn a post into a
 * Job with a step and a done callback; writer threads, each with its own connection, take jobs in
 * batches and run the steps inside one transaction, and success is reported after its COMMIT.
 * Reports, counts and retention run on a single reader connection under readerMutex_. open() must
 * finish the schema before the writers start, because their prepared statements name its tables.
 * The writers share the lost_ flag, so that losing the database is told once.
 */
#include "tools/ostrel-backend/PostgresStore.h"

#include <libpq-fe.h>

#include <cstring>
#include <future>
#include <optional>

#include "engine/core/Crypto.h"
#include "engine/core/Numbers.h"
#include "tools/ostrel-backend/PostServer.h"

namespace ostrel::backend {

namespace {

// Taken by every process that creates or migrates the schema, so that two starting at once
// do it one after the other ("OSTB").
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(1330861122)";

// The UNIQUE sign is what makes a replay detectable across all kinds of post and between
// processes, for as long as the first post is kept. Tokens are stored as MD5 hex, not in clear.
// The partial index covers tokens not yet revoked, the rows revokeDevice looks for.
const char* kSchema = R"sql(
CREATE TABLE devices(
  open_id text PRIMARY KEY,
  device_id text NOT NULL UNIQUE,
  nickname text NOT NULL,
  created_at timestamptz NOT NULL);
CREATE TABLE tokens(
  token_md5 text PRIMARY KEY,
  open_id text NOT NULL REFERENCES devices(open_id),
  issued_at timestamptz NOT NULL,
  revoked_at timestamptz);
CREATE INDEX tokens_open_id ON tokens(open_id) WHERE revoked_at IS NULL;
CREATE TABLE posts(
  id bigserial PRIMARY KEY,
  kind text NOT NULL,
  device_id text NOT NULL,
  open_id text NOT NULL,
  nickname text,
  device_model text,
  product_id integer,
  product_name text,
  timer bigint NOT NULL,
  sign text NOT NULL UNIQUE,
  at timestamptz NOT NULL);
CREATE INDEX posts_at ON posts(at);
)sql";

// A stored time as the reports print it.
constexpr const char* kAtText = R"(to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))";
// Days are UTC days: a post made at 23:30 in a zone two hours behind UTC counts under the next
// day. The format also sorts by date as plain text.
constexpr const char* kDayText = "to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD')";

// The statements every writer prepares.
struct Prepared {
    const char* name;
    const char* sql;
};
// run() finds these by name and binds by position, so a change to a $n must be made in the
// caller's list too. ON CONFLICT DO NOTHING turns a duplicate into zero affected rows instead of
// an error, which would abort the whole batch. In addReport the stored device comes from the
// token's owner; the posted one, $11, is just compared, and for a start report alone.
const Prepared kStatements[] = {
    {"sign", "SELECT 1 FROM posts WHERE sign = $1"},
    {"addDevice",
     "INSERT INTO devices(open_id, device_id, nickname, created_at) VALUES($1, $2, $3, $4::timestamptz) "
     "ON CONFLICT (device_id) DO NOTHING"},
    {"lockDevice", "SELECT open_id, nickname FROM devices WHERE device_id = $1 FOR UPDATE"},
    {"revokeDevice", "UPDATE tokens SET revoked_at = $2::timestamptz WHERE open_id = $1 AND revoked_at IS NULL"},
    {"addToken", "INSERT INTO tokens(token_md5, open_id, issued_at) VALUES($1, $2, $3::timestamptz)"},
    {"addLogin",
     "INSERT INTO posts(kind, device_id, open_id, nickname, timer, sign, at) "
     "VALUES('login', $1, $2, $3, $4::bigint, $5, $6::timestamptz) ON CONFLICT (sign) DO NOTHING RETURNING id"},
    // A report is stored only with a live token of its open id (and, for a start report, that
    // open id's own device), and only once.
    {"addReport",
     "WITH owner AS (SELECT d.device_id FROM tokens t JOIN devices d ON d.open_id = t.open_id "
     "  WHERE t.token_md5 = $1 AND t.open_id = $2 AND t.revoked_at IS NULL AND t.issued_at >= $3::timestamptz) "
     "INSERT INTO posts(kind, device_id, open_id, device_model, product_id, product_name, timer, sign, at) "
     "SELECT $4, owner.device_id, $2, $5, $6::integer, $7, $8::bigint, $9, $10::timestamptz FROM owner "
     "  WHERE $4 <> 'start' OR owner.device_id = $11 "
     "ON CONFLICT (sign) DO NOTHING RETURNING id"},
    // Why a report was not stored.
    {"whyNot",
     "SELECT EXISTS(SELECT 1 FROM posts WHERE sign = $1), "
     "  (SELECT d.device_id FROM tokens t JOIN devices d ON d.open_id = t.open_id "
     "   WHERE t.token_md5 = $2 AND t.open_id = $3 AND t.revoked_at IS NULL AND t.issued_at >= $4::timestamptz)"},
    {"revokeToken", "UPDATE tokens SET revoked_at = $2::timestamptz WHERE token_md5 = $1"},
};

// Owns one PGresult and clears it once. The accessors check neither row nor column, so test ok()
// and the row count first. A NULL column reads as an empty string; where the difference matters,
// ask null().
struct PgResult {
    PGresult* r = nullptr;
    PgResult() = default;
    explicit PgResult(PGresult* p) : r(p) {}
    PgResult(PgResult&& o) noexcept : r(std::exchange(o.r, nullptr)) {}
    PgResult& operator=(PgResult&& o) noexcept {
        std::swap(r, o.r);
        return *this;
    }
    ~PgResult() { PQclear(r); }
    bool ok() const {
        const auto s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_SINGLE_TUPLE;
    }
    int rows() const { return r ? PQntuples(r) : 0; }
    bool null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
    }
    std::int64_t integer(int row, int col) const { return engine::parseNumber<std::int64_t>(text(row, col)).valueOr(0); }
};

// A parameter: text, or NULL.
using Param = std::optional<std::string>;

std::string firstLine(const char* text) {
    std::string out = text ? text : "";
    const auto nl = out.find('\n');
    if (nl != std::string::npos) out.erase(nl);
    return out;
}

}  // namespace

// One connection, made again when it has failed (at most every kRetry).
class PostgresStore::Connection {
public:
    static constexpr auto kRetry = std::chrono::milliseconds(500);

    Connection(std::string url, bool prepare) : url_(std::move(url)), prepare_(prepare) {}
    ~Connection() { PQfinish(conn_); }

    // Connected and ready (statements prepared), or why not.
    engine::Status ready() {
        // PQstatus() reports what libpq last saw and sends nothing, so a connection the server has
        // dropped can still pass here. probe() finds that out after a failure.
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) return {};
        const auto now = std::chrono::steady_clock::now();
        // A failed attempt leaves conn_ set but bad, and until retryAt_ the stored error is
        // returned without trying. With a failure begun at 0 ms, a call at 200 ms fails at once
        // and one at 600 ms connects again. After probe() has dropped the connection, conn_ is
        // null and this wait is skipped.
        if (conn_ && now < retryAt_) return engine::Error::because("the database is unreachable: " + lastError_);
        PQfinish(conn_);
        const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
        const char* values[] = {url_.c_str(), "5", "ostrel-backend", nullptr};
        // The last argument makes libpq expand the URL given as dbname into its parts. Later
        // keywords win over the same ones in the URL, so connect_timeout is 5 seconds whatever the
        // URL says.
        conn_ = PQconnectdbParams(keys, values, 1);
        retryAt_ = now + kRetry;
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            lastError_ = conn_ ? firstLine(PQerrorMessage(conn_)) : "out of memory";
            return engine::Error::because("the database is unreachable: " + lastError_);
        }
        // Notices (such as "already exists, skipping") are not the operator's business.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        if (auto st = command("SET TimeZone = 'UTC'"); !st) return st;
        if (prepare_) {
            for (const Prepared& p : kStatements) {
                PgResult r(PQprepare(conn_, p.name, p.sql, 0, nullptr));
                if (!r.ok()) return engine::Error(p.name, firstLine(PQerrorMessage(conn_)));
            }
        }
        return {};
    }
    bool broken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }
    // After a failure: whether the connection itself has gone (then it is dropped, to be made
    // again). libpq may not know yet (a write to a closed socket can look sent): a trivial
    // query tells. Outside a transaction only.
    bool probe() {
        if (!broken()) {
            PgResult r(PQexec(conn_, "SELECT 1"));
            if (r.ok()) return false;
        }
        PQfinish(conn_);
        conn_ = nullptr;
        return true;
    }
    std::string error() const { return conn_ ? firstLine(PQerrorMessage(conn_)) : "no connection"; }

    engine::Status command(const char* sql) {
        PgResult r(PQexec(conn_, sql));
        if (!r.ok()) return engine::Error::because(error());
        return {};
    }
    PgResult run(const char* name, const std::vector<Param>& params) {
        std::vector<const char*> values;
        for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
        return PgResult(PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    }
    PgResult query(const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        return PgResult(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                     nullptr, 0));
    }
    // Streams the rows of a query one at a time.
    engine::Status eachRow(const std::string& sql, const std::vector<std::string>& params,
                           const std::function<void(const PgResult&)>& visit) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        // Single-row mode has to be asked for right after sending and before the first
        // PQgetResult(). It keeps a long report from being held in memory whole.
        if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr,
                               0) ||
            !PQsetSingleRowMode(conn_))
            return engine::Error::because(error());
        std::string failure;
        // Reads on to the null result even after a failure, because the connection takes no new
        // query before that. On success the rows come as PGRES_SINGLE_TUPLE and a final empty
        // PGRES_TUPLES_OK ends them. Rows visited before an error stay visited.
        for (;;) {
            PgResult r(PQgetResult(conn_));
            if (!r.r) break;
            const auto status = PQresultStatus(r.r);
            if (status == PGRES_SINGLE_TUPLE) {
                if (failure.empty()) visit(r);
            } else if (status != PGRES_TUPLES_OK && failure.empty()) {
                failure = firstLine(PQresultErrorMessage(r.r));
            }
        }
        if (!failure.empty()) return engine::Error::because(failure);
        return {};
    }

private:
    std::string url_;
    bool prepare_;
    PGconn* conn_ = nullptr;
    std::chrono::steady_clock::time_point retryAt_;
    std::string lastError_;
};

struct PostgresStore::Job {
    // Runs inside the batch's transaction; a Refusal with state 0 stores the post. A Refusal of
    // State::kStorage after a failed statement ends the batch's transaction.
    std::function<Refusal(Connection&)> step;
    std::function<void(Refusal)> done;
};

namespace {

// Must come before another command on c, since c.error() reads the connection's latest message.
// The kStorage state is what makes runBatch() roll back.
Refusal failedStatement(PostgresStore::Connection& c, const char* step) {
    return {State::kStorage, std::string("the database failed (") + step + "): " + c.error()};
}

// With readOnly false, makes the schema when it is missing, in one transaction under the advisory
// lock, which lasts until COMMIT or ROLLBACK. Of two processes starting together on an empty
// database, the second waits, then reads version 2 and makes nothing. With readOnly true it just
// looks, and a missing schema is an error.
engine::Status checkSchema(PostgresStore::Connection& c, bool readOnly, const std::string& where) {
    if (!readOnly) {
        if (auto st = c.command("BEGIN"); !st) return st.error().within(where);
        if (auto st = c.command(kSchemaLock); !st) return st.error().within(where);
        if (auto st = c.command("CREATE TABLE IF NOT EXISTS schema_version(version integer NOT NULL)"); !st)
            return st.error().within(where);
    }
    PgResult exists = c.query("SELECT to_regclass('schema_version') IS NOT NULL", {});
    if (!exists.ok()) return engine::Error(where, c.error());
    if (exists.text(0, 0) != "t") return engine::Error(where, "not a database of this backend (it has no schema_version table)");
    // An empty table has no maximum and reads as version 0, the sign that the other tables are
    // still to be made.
    PgResult version = c.query("SELECT coalesce(max(version), 0) FROM schema_version", {});
    if (!version.ok()) return engine::Error(where, c.error());
    const std::int64_t v = version.integer(0, 0);
    auto fail = [&](const std::string& why) {
        if (!readOnly) (void)c.command("ROLLBACK");
        return engine::Status(engine::Error(where, why));
    };
    if (v > BackendStore::kSchemaVersion) {
        return fail("its schema is version " + std::to_string(v) + ", newer than this backend knows (" +
                    std::to_string(BackendStore::kSchemaVersion) + "): use a newer ostrel-backend");
    }
    if (readOnly) {
        if (v == 0) return engine::Error(where, "the schema of this backend was never made there");
        return {};
    }
    if (v == 0) {
        // This store's first schema is the second version of the posts' schema (the first
        // was the SQLite store's without its indexes).
        if (auto st = c.command(kSchema); !st) return fail("cannot make the schema: " + st.error().text());
        if (auto st = c.command("INSERT INTO schema_version(version) VALUES(2)"); !st) return fail(st.error().text());
    }
    if (auto st = c.command("COMMIT"); !st) return fail(st.error().text());
    return {};
}

}  // namespace

engine::Result<std::unique_ptr<PostgresStore>> PostgresStore::open(const std::string& url, StoreOptions options,
                                                                   bool readOnly) {
    char* parseError = nullptr;
    // Parses the text alone, without defaults or the environment, so a password from PGPASSWORD
    // does not appear here and is accepted.
    PQconninfoOption* parsed = PQconninfoParse(url.c_str(), &parseError);
    if (!parsed) {
        std::string why = parseError ? firstLine(parseError) : "not a PostgreSQL URL";
        PQfreemem(parseError);
        return engine::Error(url, why);
    }
    bool password = false;
    for (PQconninfoOption* o = parsed; o->keyword; ++o) {
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
    }
    PQconninfoFree(parsed);
    if (password) {
        return engine::Error("the PostgreSQL URL", "holds a password, which would show in the process list: give it in "
                                                   "PGPASSWORD or the password file (~/.pgpass) instead");
    }
    std::unique_ptr<PostgresStore> store(new PostgresStore(url, std::move(options)));
    store->reader_ = std::make_unique<Connection>(url, false);
    if (auto st = store->reader_->ready(); !st) return st.error().within(url);
    if (auto st = checkSchema(*store->reader_, readOnly, url); !st) return st.error();
    if (!readOnly) {
        const int n = std::max(1, store->options_.connections);
        // The threads hold a bare pointer to the store, which stays valid because the destructor
        // joins them. With readOnly there are no writers, and submit() refuses each job.
        for (int i = 0; i < n; ++i) store->writers_.emplace_back([s = store.get()] { s->writerLoop(); });
    }
    return store;
}

PostgresStore::PostgresStore(std::string url, StoreOptions options) : BackendStore(std::move(options)), url_(std::move(url)) {}

PostgresStore::~PostgresStore() {
    queue_.close();
    for (auto& w : writers_) w.join();
}

void PostgresStore::submit(std::unique_ptr<Job> job) {
    if (writers_.empty() || !queue_.put(job)) job->done({State::kStorage, "the database is closed"});
}

// Tells changes alone. The first failure sets lost_ and writes one line, however many writers fail
// after it, and the first success after that writes the other. The note is made under the lock, so
// the two lines keep their order.
void PostgresStore::connectionState(bool up, const std::string& why) {
    std::lock_guard lock(stateMutex_);
    if (lost_ == !up) return;
    lost_ = !up;
    note(up ? "ostrel-backend: the database is back" : "ostrel-backend: lost the database: " + logSafe(why));
}

void PostgresStore::writerLoop() {
    Connection c(url_, true);
    for (auto batch = queue_.take(kMaxBatch); !batch.empty(); batch = queue_.take(kMaxBatch)) {
        if (auto st = c.ready(); !st) {
            connectionState(false, st.error().text());
            for (auto& job : batch) job->done({State::kStorage, st.error().text()});
            continue;
        }
        runBatch(c, batch);
    }
}

// Tries the batch as one transaction, then deals with three failures. If the connection was found
// dead at BEGIN, the batch runs again on a new one; if it is gone later, or the batch is one post,
// each post gets the failure; otherwise the posts run one by one. Of three posts with a bad
// second, the first and third can still be stored.
void PostgresStore::runBatch(Connection& c, std::vector<std::unique_ptr<Job>>& batch) {
    // One transaction for the batch; `outcomes` once committed. nullopt: it failed, with `failure`.
    auto attempt = [&](std::size_t from, std::size_t to, std::vector<Refusal>& outcomes, Refusal& failure) {
        outcomes.clear();
        if (auto st = c.command("BEGIN"); !st) {
            failure = {State::kStorage, "the database failed (begin): " + st.error().text()};
            return false;
        }
        for (std::size_t i = from; i < to; ++i) {
            Refusal outcome;
            try {
                outcome = batch[i]->step(c);
            } catch (const std::exception& e) {
                outcome = {State::kStorage, std::string("the post could not be stored: ") + e.what()};
            }
            // Other refusals, such as a replay, are kept as outcomes and the batch goes on to
            // COMMIT. A step that refuses this way must therefore have left no changes behind.
            if (outcome.state == State::kStorage) {
                failure = std::move(outcome);
                if (!c.broken()) (void)c.command("ROLLBACK");
                return false;
            }
            // One outcome for each post, in order, so outcomes[i] belongs to batch[from + i].
            outcomes.push_back(std::move(outcome));
        }
        if (auto st = c.command("COMMIT"); !st) {
            // Whether a COMMIT whose answer was lost took effect is unknown: never acknowledged.
            failure = {State::kStorage, "the database failed (commit): " + st.error().text()};
            if (!c.broken()) (void)c.command("ROLLBACK");
            return false;
        }
        return true;
    };
    std::vector<Refusal> outcomes;
    Refusal failure;
    bool done = attempt(0, batch.size(), outcomes, failure);
    // Looks for the text that attempt() writes when BEGIN fails, so the two must change together.
    const bool atBegin = !done && failure.msg.find("(begin)") != std::string::npos;
    if (!done && c.probe() && atBegin && c.ready()) {
        // The connection had gone while idle (the database restarted): nothing was sent, so
        // the batch goes once more on a fresh connection.
        done = attempt(0, batch.size(), outcomes, failure);
    }
    if (done) {
        connectionState(true, {});
        // Reached after the COMMIT, so no post is acknowledged before it is stored.
        for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->done(std::move(outcomes[i]));
        return;
    }
    // A COMMIT whose answer was lost with the connection ends here too: the batch may have been
    // stored, and its posts are reported as failed rather than run again.
    if (c.broken() || batch.size() == 1) {
        if (c.broken() || c.probe()) connectionState(false, failure.msg);
        for (auto& job : batch) job->done(failure);
        return;
    }
    // A statement failed on a sound connection (a deadlock with another process, say): each
    // post again on its own, so that one cannot sink the others.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (c.broken()) {
            batch[i]->done(failure);
            continue;
        }
        if (attempt(i, i + 1, outcomes, failure)) {
            batch[i]->done(std::move(outcomes[0]));
        } else {
            batch[i]->done(failure);
            if (c.probe()) connectionState(false, failure.msg);
        }
    }
}

// Logs a device in: finds or makes its open id, withdraws its earlier tokens and stores the new
// one together with the post. The step fills in grant, which loginDone() was given as well, so
// openId and nickname are settled by the time the done callback runs.
void PostgresStore::startLogin(const std::string& deviceId, std::int64_t timer, const std::string& sign,
                               std::function<void(LoginOutcome)> done) {
    auto made = newLogin(done);
    if (!made) return;
    auto grant = made->grant;
    auto job = std::make_unique<Job>();
    job->step = [this, grant, deviceId, timer, sign, newOpenId = made->newOpenId](Connection& c) -> Refusal {
        PgResult seen = c.run("sign", {sign});
        if (!seen.ok()) return failedStatement(c, "sign");
        if (seen.rows() > 0) return {State::kReplayed, "this post was accepted before"};
        // A replay found at the very end must undo the device, the withdrawn tokens and the new
        // token, without undoing the other posts of the batch. Rolling back to the savepoint does
        // that.
        if (auto st = c.command("SAVEPOINT login"); !st) return failedStatement(c, "savepoint");
        auto undo = [&](Refusal why) {
            if (auto st = c.command("ROLLBACK TO SAVEPOINT login"); !st) return failedStatement(c, "savepoint");
            return why;
        };
        const std::string at = timeText(now());
        // A known device conflicts on device_id and keeps its first open id and nickname;
        // newOpenId is then not used. The next statement reads whichever row there is.
        if (!c.run("addDevice", {newOpenId, deviceId, guestNickname(newOpenId), at}).ok()) return failedStatement(c, "device");
        // FOR UPDATE holds the row until the transaction ends, so two logins of one device go one
        // after the other and leave one live token between them.
        PgResult device = c.run("lockDevice", {deviceId});
        if (!device.ok() || device.rows() != 1) return failedStatement(c, "device");
        grant->openId = device.text(0, 0);
        grant->nickname = device.text(0, 1);
        // Comes before addToken, since the new token would otherwise be revoked as well.
        if (!c.run("revokeDevice", {grant->openId, at}).ok()) return failedStatement(c, "token");
        if (!c.run("addToken", {engine::Crypto::md5Hex(grant->token), grant->openId, at}).ok()) return failedStatement(c, "token");
        PgResult added = c.run("addLogin", {deviceId, grant->openId, grant->nickname, std::to_string(timer), sign, at});
        if (!added.ok()) return failedStatement(c, "post");
        if (added.rows() == 0) return undo({State::kReplayed, "this post was accepted before"});
        if (auto st = c.command("RELEASE SAVEPOINT login"); !st) return failedStatement(c, "savepoint");
        return {};
    };
    job->done = loginDone(grant, std::move(done));
    submit(std::move(job));
}

// One INSERT both checks the token and stores the report. Its step needs no savepoint, unlike the
// one in startLogin(): a refused report has inserted nothing. An empty token is answered at once
// on the caller's thread, without a job.
void PostgresStore::startReport(const StoredPost& post, const std::string& token, const std::string& sign,
                                std::function<void(Refusal)> done) {
    if (token.empty()) {
        done({State::kUnknownToken, "no token: log in first"});
        return;
    }
    auto job = std::make_unique<Job>();
    job->step = [this, post, tokenMd5 = engine::Crypto::md5Hex(token), sign](Connection& c) -> Refusal {
        const std::string at = timeText(now());
        const std::string cutoff = tokenCutoff();
        const bool scan = post.kind == "scan" && post.productId;
        // The values follow $1 to $11 of addReport. Fields that do not belong to the kind are sent
        // as NULL: the device model for kinds other than start, the product for kinds other than
        // scan.
        PgResult added = c.run("addReport", {tokenMd5, post.openId, cutoff, post.kind,
                                             post.kind == "start" ? Param(post.deviceModel) : std::nullopt,
                                             scan ? Param(std::to_string(*post.productId)) : std::nullopt,
                                             scan ? Param(post.productName) : std::nullopt, std::to_string(post.timer), sign, at,
                                             post.deviceId});
        if (!added.ok()) return failedStatement(c, "post");
        // No row means one of three things, and whyNot tells them apart: the sign is already
        // stored, the token has no live owner (a NULL device), or, for a start report, the device
        // is another one.
        if (added.rows() == 0) {
            PgResult why = c.run("whyNot", {sign, tokenMd5, post.openId, cutoff});
            if (!why.ok()) return failedStatement(c, "post");
            if (why.text(0, 0) == "t") return {State::kReplayed, "this post was accepted before"};
            if (why.null(0, 1)) return {State::kUnknownToken, "the token was not issued to this openId, was withdrawn or has expired"};
            return {State::kMalformed, "the deviceId is not this openId's device"};
        }
        // Runs in the same transaction as the post, so a stored logout and its withdrawn token
        // come together.
        if (post.kind == "logout" && !c.run("revokeToken", {tokenMd5, at}).ok()) return failedStatement(c, "token");
        return {State::kOk, "ok"};
    };
    job->done = std::move(done);
    submit(std::move(job));
}

namespace {

// Numbers its placeholders for PostgreSQL and adds casts, since the values travel as text:
// "$1::timestamptz". condition goes into the SQL as it is, so pass fixed text. With "kind =
// 'scan'" and no filter it becomes " WHERE kind = 'scan'", and after a filter " AND kind =
// 'scan'".
std::string pgWhere(const ReportFilter& filter, std::vector<std::string>& params, const std::string& condition = {}) {
    std::string where = BackendStore::whereClause(filter, params, [](std::size_t n, const char* kind) {
        return "$" + std::to_string(n) + (std::strcmp(kind, "time") == 0 ? "::timestamptz" : "::integer");
    });
    if (!condition.empty()) where += (where.empty() ? " WHERE " : " AND ") + condition;
    return where;
}

}  // namespace

namespace {

// Runs `query` on the reader connection, once more on a fresh connection when the first try
// found it gone (the database restarted since its last use).
template <class F>
auto onReader(PostgresStore::Connection& reader, const char* what, F query) -> decltype(query()) {
    if (auto st = reader.ready(); !st) return st.error().within(what);
    // query can run twice, so it has to start its results afresh each time. A failure on a sound
    // connection, such as an SQL error, is returned without a second try. The caller holds
    // readerMutex_ throughout.
    auto result = query();
    if (!result && reader.probe() && reader.ready()) result = query();
    return result;
}

}  // namespace

engine::Status PostgresStore::forEachPost(const ReportFilter& filter, const std::function<void(const StoredPost&)>& visit) {
    // Held while the rows are streamed, so visit must not call a method that takes readerMutex_
    // itself, such as countPosts(): it would wait for this lock.
    std::lock_guard lock(readerMutex_);
    std::vector<std::string> params;
    const std::string sql = std::string(
                                "SELECT id, kind, device_id, open_id, nickname, device_model, product_id, product_name, "
                                "timer, ") +
                            kAtText + " FROM posts" + pgWhere(filter, params) + " ORDER BY id";
    return onReader(*reader_, "posts", [&] {
        return reader_->eachRow(sql, params, [&](const PgResult& r) {
            StoredPost p;
            p.id = r.integer(0, 0);
            p.kind = r.text(0, 1);
            p.deviceId = r.text(0, 2);
            p.openId = r.text(0, 3);
            p.nickname = r.text(0, 4);
            p.deviceModel = r.text(0, 5);
            if (!r.null(0, 6)) p.productId = static_cast<std::int32_t>(r.integer(0, 6));
            p.productName = r.text(0, 7);
            p.timer = r.integer(0, 8);
            p.at = r.text(0, 9);
            visit(p);
        });
    });
}

engine::Result<Summary> PostgresStore::summary(const ReportFilter& filter) {
    std::lock_guard lock(readerMutex_);
    return onReader(*reader_, "summary", [&]() -> engine::Result<Summary> {
        // Made inside the lambda, so that a second run by onReader() does not add to the rows of
        // the first.
        Summary out;
        {
            std::vector<std::string> params;
            // The subscript on array_agg takes the name from the newest post, so a product renamed
            // during the day shows its latest name.
            const std::string sql = std::string("SELECT ") + kDayText +
                                    " AS day, product_id, (array_agg(product_name ORDER BY id DESC))[1], count(*), "
                                    "count(DISTINCT device_id) FROM posts" +
                                    pgWhere(filter, params, "kind = 'scan'") +
                                    " GROUP BY day, product_id ORDER BY day, product_id";
            PgResult r = reader_->query(sql, params);
            if (!r.ok()) return engine::Error("summary", reader_->error());
            for (int i = 0; i < r.rows(); ++i) {
                out.products.push_back(
                    {r.text(i, 0), static_cast<std::int32_t>(r.integer(i, 1)), r.text(i, 2), r.integer(i, 3), r.integer(i, 4)});
            }
        }
        {
            std::vector<std::string> params;
            // One pass counts each kind by its FILTER. A device with one login, one start and
            // three scans on a day gives 1 device, then 1, 1 and 3.
            const std::string sql = std::string("SELECT ") + kDayText +
                                    " AS day, count(DISTINCT device_id), count(*) FILTER (WHERE kind = 'login'), "
                                    "count(*) FILTER (WHERE kind = 'start'), count(*) FILTER (WHERE kind = 'scan') FROM posts" +
                                    pgWhere(filter, params) + " GROUP BY day ORDER BY day";
            PgResult r = reader_->query(sql, params);
            if (!r.ok()) return engine::Error("summary", reader_->error());
            for (int i = 0; i < r.rows(); ++i) {
                out.days.push_back({r.text(i, 0), r.integer(i, 1), r.integer(i, 2), r.integer(i, 3), r.integer(i, 4)});
            }
        }
        return out;
    });
}

engine::Result<std::int64_t> PostgresStore::countPosts(const std::string& kind) {
    std::lock_guard lock(readerMutex_);
    return onReader(*reader_, "count", [&]() -> engine::Result<std::int64_t> {
        PgResult r = kind.empty() ? reader_->query("SELECT count(*) FROM posts", {})
                                  : reader_->query("SELECT count(*) FROM posts WHERE kind = $1", {kind});
        if (!r.ok()) return engine::Error("count", reader_->error());
        return r.integer(0, 0);
    });
}

// Deletes at most batch posts, lowest ids first, and returns how many went. Called until it
// returns 0, it clears 2500 old posts in batches of 1000 as 1000, 1000, 500 and 0, releasing
// readerMutex_ between the calls.
engine::Result<std::int64_t> PostgresStore::removeBatchBefore(const std::string& before, int batch) {
    std::lock_guard lock(readerMutex_);
    return onReader(*reader_, "retention", [&]() -> engine::Result<std::int64_t> {
        PgResult r = reader_->query(
            "DELETE FROM posts WHERE id IN (SELECT id FROM posts WHERE at < $1::timestamptz ORDER BY id LIMIT $2::integer)",
            {before, std::to_string(batch)});
        if (!r.ok()) return engine::Error("retention", reader_->error());
        const std::int64_t removed = engine::parseNumber<std::int64_t>(std::string(PQcmdTuples(r.r))).valueOr(0);
        // Tokens are cleaned up on the call that finds no more old posts. A token goes when it was
        // issued before the given time and is either revoked or past tokenCutoff(), so a live one
        // stays.
        if (removed == 0) {
            PgResult t = reader_->query(
                "DELETE FROM tokens WHERE issued_at < $1::timestamptz AND (revoked_at IS NOT NULL OR issued_at < "
                "$2::timestamptz)",
                {before, tokenCutoff()});
            if (!t.ok()) return engine::Error("retention", reader_->error());
        }
        return removed;
    });
}

}  // namespace ostrel::backend
