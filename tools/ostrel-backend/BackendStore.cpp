/*
 * Keeps devices, login tokens and accepted posts in one SQLite file, and lets many callers store
 * posts through a single writer thread. A login or report is wrapped as a step and queued, and its
 * caller sleeps until the writer has run it. The writer takes a batch of steps, runs them in one
 * transaction with a savepoint around each, and answers the callers after the commit. The reading
 * methods use the same connection, so they and the writer take turns on one mutex. A store opened
 * read-only has no writer and refuses posts, but can still be read.
 */
#include "tools/ostrel-backend/BackendStore.h"

#include <sqlite3.h>
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <future>

#include "engine/core/Crypto.h"

namespace ostrel::backend {

namespace {

// "OSTB": marks a database this backend made.
constexpr int kApplicationId = 0x4F535442;

// Run at each writable open, hence IF NOT EXISTS. UNIQUE on sign backs the replay check, UNIQUE on
// device_id gives a device one open id, and a NULL revoked_at marks a token that still works.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS devices(
  open_id TEXT PRIMARY KEY,
  device_id TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  token_md5 TEXT PRIMARY KEY,
  open_id TEXT NOT NULL REFERENCES devices(open_id),
  issued_at TEXT NOT NULL,
  revoked_at TEXT);
CREATE TABLE IF NOT EXISTS posts(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  device_id TEXT NOT NULL,
  open_id TEXT NOT NULL,
  nickname TEXT,
  device_model TEXT,
  product_id INTEGER,
  product_name TEXT,
  timer INTEGER NOT NULL,
  sign TEXT NOT NULL UNIQUE,
  at TEXT NOT NULL);
)sql";

// UTC with milliseconds in a fixed width, so that sorting the text sorts by time. 1500 ms after
// the epoch gives 1970-01-01T00:00:01.500Z: the seconds come from to_time_t, the 500 from 1500 %
// 1000.
std::string nowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return text;
}

// A NULL column becomes an empty string. The text is fetched before its byte count because the
// fetch may convert the value, and the count must be that of the converted text.
std::string columnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Owns a prepared statement. Finalizing a null pointer does nothing, so one that was never
// prepared, or failed to prepare, is fine too.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Binds and resets around one use of a prepared statement.
class Use {
public:
    explicit Use(sqlite3_stmt* s) : s_(s) {}
    // A reset ends a SELECT that was left at its first row, but it keeps the bound values.
    // Clearing them makes a parameter that the next use leaves unbound go in as NULL, which the
    // optional columns of addPost depend on.
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
    Use& text(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Use& integer(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Use& null(int i) {
        sqlite3_bind_null(s_, i);
        return *this;
    }
    int step() { return sqlite3_step(s_); }
    sqlite3_stmt* get() { return s_; }

private:
    sqlite3_stmt* s_;
};

}  // namespace

struct BackendStore::Statements {
    Stmt begin, commit, rollback, savepoint, rollbackTo, release, findSign, findDevice, addDevice, addToken, findToken, deviceOf, revokeToken, addPost;
};

// Gives 32 lowercase hex digits. getrandom may return fewer bytes than asked for or be interrupted
// by a signal, so the loop carries on from what it has got. A byte 0xA7 becomes "a7": 0xA7 >> 4 is
// 10, 0xA7 & 15 is 7.
engine::Result<std::string> randomHex128() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return engine::Error("getrandom", std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

engine::Result<std::unique_ptr<BackendStore>> BackendStore::open(const std::filesystem::path& file, bool readOnly) {
    const std::string where = file.string();
    std::error_code ec;
    if (readOnly && !std::filesystem::is_regular_file(file, ec)) return engine::Error(where, "no such database");
    sqlite3* db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A failed open can still hand back a handle. It carries the error message, so the text is
    // copied before the handle is closed. NOMUTEX leaves the locking of the connection to mutex_.
    if (sqlite3_open_v2(where.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return engine::Error(where, why);
    }
    // From here the store owns the handle, so each early return below closes it through the
    // destructor.
    std::unique_ptr<BackendStore> store(new BackendStore(db));
    store->st_ = std::make_unique<Statements>();
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);

    // Whose database is it? A new one is empty; one of ours carries our application id.
    int appId = 0, tables = 0;
    {
        Stmt s;
        if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &s.s, nullptr) != SQLITE_OK || sqlite3_step(s.s) != SQLITE_ROW) {
            return engine::Error(where, std::string("not a usable SQLite database: ") + sqlite3_errmsg(db));
        }
        appId = sqlite3_column_int(s.s, 0);
    }
    {
        Stmt s;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &s.s, nullptr) != SQLITE_OK ||
            sqlite3_step(s.s) != SQLITE_ROW) {
            return engine::Error(where, std::string("not a usable SQLite database: ") + sqlite3_errmsg(db));
        }
        tables = sqlite3_column_int(s.s, 0);
    }
    // A new file has id 0 and no tables, and passes when opened for writing. The same file opened
    // read-only is refused, since nothing could be set up in it, and so is a file with tables
    // under another id.
    if (appId != kApplicationId && (tables > 0 || readOnly)) return engine::Error(where, "not a database of this backend");

    if (!readOnly) {
        Stmt s;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &s.s, nullptr) != SQLITE_OK || sqlite3_step(s.s) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0))) != "wal") {
            return engine::Error(where, "cannot switch the database to WAL mode");
        }
        // With WAL, FULL syncs the log at each commit, so a post that was answered survives a
        // power cut. Foreign keys are a setting of the connection, not of the file, and must be
        // turned on at each open.
        if (auto st = store->exec("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"); !st) return st.error().within(where);
        // The id is written before the tables. Stopped between the two steps, the file has no
        // tables and can be opened again; in the other order it would have tables without the id
        // and be refused.
        if (tables == 0) {
            const std::string setId = "PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
            if (auto st = store->exec(setId.c_str()); !st) return st.error().within(where);
        }
        if (auto st = store->exec(kSchema); !st) return st.error().within(where);
        // Preparing needs the tables to exist, so it follows the schema.
        if (auto st = store->prepareAll(); !st) return st.error().within(where);
        // Started last, when all that the loop uses is ready. The raw pointer stays good when the
        // unique_ptr is moved, because the store itself does not move.
        store->writer_ = std::thread([s = store.get()] { s->writerLoop(); });
    }
    return store;
}

BackendStore::BackendStore(sqlite3* db) : db_(db) {}

// The order matters: the writer first works off what is still queued and is joined, then the
// statements are finalized, and then the connection is closed. sqlite3_close refuses while
// statements are left.
BackendStore::~BackendStore() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (writer_.joinable()) writer_.join();
    st_.reset();
    sqlite3_close(db_);
}

engine::Status BackendStore::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return engine::Error::because(why);
    }
    return {};
}

engine::Status BackendStore::prepareAll() {
    // The ?N numbers are the indexes passed to Use, so change both together. BEGIN IMMEDIATE takes
    // the write lock at once, so another process holding it is met at "begin", after the busy
    // timeout, and not halfway through a batch.
    const std::pair<Stmt*, const char*> all[] = {
        {&st_->begin, "BEGIN IMMEDIATE"},
        {&st_->commit, "COMMIT"},
        {&st_->rollback, "ROLLBACK"},
        {&st_->savepoint, "SAVEPOINT post"},
        {&st_->rollbackTo, "ROLLBACK TO post"},
        {&st_->release, "RELEASE post"},
        {&st_->findSign, "SELECT 1 FROM posts WHERE sign = ?1"},
        {&st_->findDevice, "SELECT open_id, nickname FROM devices WHERE device_id = ?1"},
        {&st_->addDevice, "INSERT INTO devices(open_id, device_id, nickname, created_at) VALUES(?1, ?2, ?3, ?4)"},
        {&st_->addToken, "INSERT INTO tokens(token_md5, open_id, issued_at) VALUES(?1, ?2, ?3)"},
        {&st_->findToken, "SELECT open_id FROM tokens WHERE token_md5 = ?1 AND revoked_at IS NULL"},
        {&st_->deviceOf, "SELECT device_id FROM devices WHERE open_id = ?1"},
        {&st_->revokeToken, "UPDATE tokens SET revoked_at = ?2 WHERE token_md5 = ?1"},
        {&st_->addPost,
         "INSERT INTO posts(kind, device_id, open_id, nickname, device_model, product_id, product_name, timer, sign, at) "
         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"},
    };
    for (const auto& [stmt, sql] : all) {
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt->s, nullptr) != SQLITE_OK) return engine::Error(sql, sqlite3_errmsg(db_));
    }
    return {};
}

// Call it straight after the failing step and with mutex_ held: the message is that of the
// connection's latest call.
Refusal BackendStore::storageFailure(const char* step) {
    return {State::kStorage, std::string("the database failed (") + step + "): " + sqlite3_errmsg(db_)};
}

struct BackendStore::Job {
    std::function<Refusal()> step;
    std::promise<Refusal> done;
};

// Blocks until the writer has settled the job. That is why the steps may capture the caller's
// locals by reference.
Refusal BackendStore::submit(std::function<Refusal()> step) {
    auto job = std::make_unique<Job>();
    job->step = std::move(step);
    std::future<Refusal> outcome = job->done.get_future();
    {
        std::lock_guard lock(queueMutex_);
        // Without a writer nobody would fulfil the promise, and the caller would wait forever.
        if (stopping_ || !writer_.joinable()) return {State::kStorage, "the database is closed"};
        queue_.push_back(std::move(job));
    }
    queued_.notify_one();
    return outcome.get();
}

// Posts that arrive while a batch is running gather in the queue and share the next commit, so its
// sync is paid once for up to kMaxBatch posts. The queue lock is released before the database lock
// is taken, so callers can go on queueing meanwhile.
void BackendStore::writerLoop() {
    for (;;) {
        std::vector<std::unique_ptr<Job>> batch;
        {
            std::unique_lock lock(queueMutex_);
            queued_.wait(lock, [&] { return !queue_.empty() || stopping_; });
            // Awake with an empty queue means stopping. With three jobs left at shutdown, the loop
            // runs them first and returns on its next pass.
            if (queue_.empty()) return;
            while (!queue_.empty() && batch.size() < kMaxBatch) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        std::lock_guard db(mutex_);
        runBatch(batch);
    }
}

// Fulfils each job's promise once, whichever way the batch ends. The caller holds mutex_.
void BackendStore::runBatch(std::vector<std::unique_ptr<Job>>& batch) {
    auto failAll = [&](std::size_t from, const Refusal& failure) {
        for (std::size_t i = from; i < batch.size(); ++i) batch[i]->done.set_value(failure);
    };
    if (Use(st_->begin.s).step() != SQLITE_DONE) {
        failAll(0, storageFailure("begin"));
        return;
    }
    // Kept back until the commit. outcomes[i] belongs to batch[i], so each pass of the loop must
    // add exactly one.
    std::vector<Refusal> outcomes;
    outcomes.reserve(batch.size());
    for (auto& job : batch) {
        if (Use(st_->savepoint.s).step() != SQLITE_DONE) {
            outcomes.push_back(storageFailure("savepoint"));
            continue;
        }
        Refusal outcome;
        // An exception that left the writer thread would end the process, so it becomes a refusal
        // of this one post.
        try {
            outcome = job->step();
        } catch (const std::exception& e) {
            outcome = {State::kStorage, std::string("the post could not be stored: ") + e.what()};
        }
        // ROLLBACK TO undoes the step's changes but leaves the savepoint open, so RELEASE follows
        // in both cases. If the second of three posts is a replay, the first and third are still
        // committed.
        if (outcome.state != State::kOk) Use(st_->rollbackTo.s).step();
        Use(st_->release.s).step();
        outcomes.push_back(std::move(outcome));
        // Some failures (a full disk, an I/O error) end the whole transaction at once.
        if (sqlite3_get_autocommit(db_)) break;
    }
    // Autocommit being on again means SQLite has already rolled the transaction back. Then, as
    // after a failed commit, nothing was stored, so even the posts whose steps went well are
    // answered with a failure.
    if (sqlite3_get_autocommit(db_) || Use(st_->commit.s).step() != SQLITE_DONE) {
        const Refusal failure = storageFailure("commit");
        // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
        if (!sqlite3_get_autocommit(db_)) Use(st_->rollback.s).step();
        failAll(0, failure);
        return;
    }
    // Committed: now every post of the batch may be answered.
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->done.set_value(std::move(outcomes[i]));
}

// The random values are drawn on the caller's thread, before queueing, so the writer's transaction
// does not wait for them. The new open id goes unused if the device is already known.
std::variant<LoginGrant, Refusal> BackendStore::login(const std::string& deviceId, std::int64_t timer, const std::string& sign) {
    auto token = randomHex128();
    if (!token) return Refusal{State::kStorage, "no random token: " + token.error().text()};
    auto newOpenId = randomHex128();
    if (!newOpenId) return Refusal{State::kStorage, "no random open id: " + newOpenId.error().text()};
    LoginGrant grant;
    grant.token = *token;
    Refusal outcome = submit([&]() -> Refusal {
        {
            // Steps run one after another on one connection, so this also finds a sign stored
            // earlier in the same batch.
            Use find(st_->findSign.s);
            const int rc = find.text(1, sign).step();
            if (rc == SQLITE_ROW) return Refusal{State::kReplayed, "this post was accepted before"};
            if (rc != SQLITE_DONE) return storageFailure("sign");
        }
        {
            Use find(st_->findDevice.s);
            const int rc = find.text(1, deviceId).step();
            if (rc == SQLITE_ROW) {
                grant.openId = columnText(find.get(), 0);
                grant.nickname = columnText(find.get(), 1);
            } else if (rc != SQLITE_DONE) {
                return storageFailure("device");
            }
        }
        const std::string at = nowText();
        // Still empty means the device was not found. An open id starting with 3fa9c2 gets the
        // nickname "游客3fa9c2".
        if (grant.openId.empty()) {
            grant.openId = *newOpenId;
            grant.nickname = "游客" + grant.openId.substr(0, 6);
            if (Use(st_->addDevice.s).text(1, grant.openId).text(2, deviceId).text(3, grant.nickname).text(4, at).step() !=
                SQLITE_DONE)
                return storageFailure("device");
        }
        // The device row must be there first, as open_id refers to it. Tokens from the device's
        // earlier logins are left as they are, so several can be valid at once.
        if (Use(st_->addToken.s).text(1, engine::Crypto::md5Hex(grant.token)).text(2, grant.openId).text(3, at).step() !=
            SQLITE_DONE)
            return storageFailure("token");
        if (Use(st_->addPost.s)
                .text(1, "login")
                .text(2, deviceId)
                .text(3, grant.openId)
                .text(4, grant.nickname)
                .integer(8, timer)
                .text(9, sign)
                .text(10, at)
                .step() != SQLITE_DONE)
            return storageFailure("post");
        return {};
    });
    // The step may have filled the grant and the commit failed afterwards, so the grant counts
    // only when the outcome is kOk.
    if (outcome.state != State::kOk) return outcome;
    return grant;
}

// Stores a start, scan or logout post if its sign is new and its token is live and belongs to the
// open id it names.
Refusal BackendStore::report(const StoredPost& post, const std::string& token, const std::string& sign) {
    if (token.empty()) return {State::kUnknownToken, "no token: log in first"};
    const std::string tokenMd5 = engine::Crypto::md5Hex(token);
    return submit([&]() -> Refusal {
        {
            Use find(st_->findSign.s);
            const int rc = find.text(1, sign).step();
            if (rc == SQLITE_ROW) return {State::kReplayed, "this post was accepted before"};
            if (rc != SQLITE_DONE) return storageFailure("sign");
        }
        {
            Use find(st_->findToken.s);
            const int rc = find.text(1, tokenMd5).step();
            // An unknown token, a revoked one and one issued to another open id get the same
            // answer. The query skips revoked tokens, so those come back as no row.
            if (rc == SQLITE_DONE || (rc == SQLITE_ROW && columnText(find.get(), 0) != post.openId))
                return {State::kUnknownToken, "the token was not issued to this openId, or it was logged out"};
            if (rc != SQLITE_ROW) return storageFailure("token");
        }
        std::string deviceId;
        {
            Use find(st_->deviceOf.s);
            // A token row refers to a device row, so a miss here is a storage failure and not a
            // mistake in the post.
            if (find.text(1, post.openId).step() != SQLITE_ROW) return storageFailure("device");
            deviceId = columnText(find.get(), 0);
        }
        if (post.kind == "start" && post.deviceId != deviceId) {
            return {State::kMalformed, "the deviceId is not this openId's device"};
        }
        const std::string at = nowText();
        // The revocation and the logout's own row are committed together or not at all. Later
        // posts with this token, even in the same batch, no longer find it.
        if (post.kind == "logout" && Use(st_->revokeToken.s).text(1, tokenMd5).text(2, at).step() != SQLITE_DONE)
            return storageFailure("token");
        Use add(st_->addPost.s);
        add.text(1, post.kind).text(2, deviceId).text(3, post.openId).integer(8, post.timer).text(9, sign).text(10, at);
        // Parameters not bound here stay NULL, so a scan without a product id is stored without
        // its name as well.
        if (post.kind == "start") add.text(5, post.deviceModel);
        if (post.kind == "scan" && post.productId) add.integer(6, *post.productId).text(7, post.productName);
        if (add.step() != SQLITE_DONE) return storageFailure("post");
        return {State::kOk, "ok"};
    });
}

engine::Result<std::vector<StoredPost>> BackendStore::posts() {
    std::vector<StoredPost> out;
    if (auto st = forEachPost([&](const StoredPost& p) { out.push_back(p); }); !st) return st.error();
    return out;
}

// Holds mutex_ for the whole walk, so the writer stands still until it ends. visit must not call
// login or report: they would wait for the writer, which waits for this lock.
engine::Status BackendStore::forEachPost(const std::function<void(const StoredPost&)>& visit) {
    std::lock_guard lock(mutex_);
    // The readers prepare their own statements, because a read-only store never runs prepareAll.
    Stmt s;
    if (sqlite3_prepare_v2(db_,
                           "SELECT id, kind, device_id, open_id, nickname, device_model, product_id, product_name, timer, at "
                           "FROM posts ORDER BY id",
                           -1, &s.s, nullptr) != SQLITE_OK)
        return engine::Error("posts", sqlite3_errmsg(db_));
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
        StoredPost p;
        p.id = sqlite3_column_int64(s.s, 0);
        p.kind = columnText(s.s, 1);
        p.deviceId = columnText(s.s, 2);
        p.openId = columnText(s.s, 3);
        p.nickname = columnText(s.s, 4);
        p.deviceModel = columnText(s.s, 5);
        // Reading a NULL as an integer gives 0, so the type is checked to tell "no product" from
        // product 0.
        if (sqlite3_column_type(s.s, 6) != SQLITE_NULL) p.productId = static_cast<std::int32_t>(sqlite3_column_int64(s.s, 6));
        p.productName = columnText(s.s, 7);
        p.timer = sqlite3_column_int64(s.s, 8);
        p.at = columnText(s.s, 9);
        visit(p);
    }
    // The loop also ends on an error, and the posts visited until then would otherwise pass for
    // the full list.
    if (rc != SQLITE_DONE) return engine::Error("posts", sqlite3_errmsg(db_));
    return {};
}

engine::Result<std::vector<ProductScans>> BackendStore::scansPerProduct() {
    std::lock_guard lock(mutex_);
    Stmt s;
    // The name of each product's latest scan (SQLite takes the bare column from the max(id) row).
    if (sqlite3_prepare_v2(db_,
                           "SELECT product_id, product_name, max(id), count(*) FROM posts WHERE kind = 'scan' "
                           "GROUP BY product_id ORDER BY product_id",
                           -1, &s.s, nullptr) != SQLITE_OK)
        return engine::Error("scans", sqlite3_errmsg(db_));
    std::vector<ProductScans> out;
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
        // Rows 3 ("A") and 9 ("B") of product 7 give {7, "B", 2}. Column 2, the max(id), is not
        // read; it is in the query to pick the name.
        out.push_back({static_cast<std::int32_t>(sqlite3_column_int64(s.s, 0)), columnText(s.s, 1), sqlite3_column_int64(s.s, 3)});
    }
    if (rc != SQLITE_DONE) return engine::Error("scans", sqlite3_errmsg(db_));
    return out;
}

// An empty kind counts the posts of all kinds; that query has no parameter, so nothing is bound.
engine::Result<std::int64_t> BackendStore::countPosts(const std::string& kind) {
    std::lock_guard lock(mutex_);
    Stmt s;
    const char* sql = kind.empty() ? "SELECT count(*) FROM posts" : "SELECT count(*) FROM posts WHERE kind = ?1";
    if (sqlite3_prepare_v2(db_, sql, -1, &s.s, nullptr) != SQLITE_OK) return engine::Error("count", sqlite3_errmsg(db_));
    if (!kind.empty()) sqlite3_bind_text(s.s, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    // count(*) yields a row even for an empty table, so a missing row means an error.
    if (sqlite3_step(s.s) != SQLITE_ROW) return engine::Error("count", sqlite3_errmsg(db_));
    return sqlite3_column_int64(s.s, 0);
}

}  // namespace ostrel::backend
