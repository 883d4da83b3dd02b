/*
 * Keeps devices, tokens and posts in one SQLite file, on one connection that mutex_ shares between
 * the writer thread and the reading calls. Logins, reports and retention deletes travel as jobs:
 * submit queues a step and its done callback, the writer runs a batch of steps in one transaction,
 * and the callbacks get their answers after the commit or its failure. forEachPost, summary and
 * countPosts skip the queue and run on the caller's thread under the mutex. open finishes the
 * schema and the prepared statements before it starts the writer; a read-only store has no writer,
 * so its jobs are answered State::kStorage. backup works on connections of its own.
 */
#include "tools/ostrel-backend/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "engine/core/Crypto.h"
#include "tools/ostrel-backend/PostServer.h"

namespace ostrel::backend {

namespace {

// "OSTB": marks a database this backend made.
constexpr int kApplicationId = 0x4F535442;

// Version 1 (user_version 0): the three tables. Version 2: the indexes of reports by time and
// of tokens by open id.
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
CREATE INDEX IF NOT EXISTS posts_at ON posts(at);
CREATE INDEX IF NOT EXISTS tokens_open_id ON tokens(open_id);
PRAGMA user_version = 2;
)sql";

// NULL comes back as an empty string. The length is asked after the text, so that it counts the
// bytes of that same UTF-8 form and an embedded NUL does not cut the value short.
std::string columnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Finalizes its statement at the end of the scope; a null one (never prepared, or the prepare
// failed) is a no-op. It has to go before the connection, which sqlite3_close will not close while
// statements remain.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Binds and resets around one use of a prepared statement.
class Use {
public:
    explicit Use(sqlite3_stmt* s) : s_(s) {}
    // The reset ends a SELECT that was stopped at its first row. Clearing the bindings makes
    // parameters that the next use leaves out NULL: after a "start" report bound ?5, a login's row
    // must not inherit that device model.
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    // Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may
    // be passed; returning *this lets the binds be chained up to step().
    Use& text(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Use& integer(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // A row's columns can be read only until this Use is destroyed, which is why the lookups below
    // keep a named Use in a block while the writes make do with a temporary.
    int step() { return sqlite3_step(s_); }
    sqlite3_stmt* get() { return s_; }

private:
    sqlite3_stmt* s_;
};

// One integer a statement without parameters yields.
engine::Result<std::int64_t> queryInt(sqlite3* db, const char* sql) {
    Stmt s;
    // SQLite reads the file only when a statement needs it, so a file that is no database passes
    // sqlite3_open_v2 and is first noticed here.
    if (sqlite3_prepare_v2(db, sql, -1, &s.s, nullptr) != SQLITE_OK || sqlite3_step(s.s) != SQLITE_ROW) {
        return engine::Error::because(std::string("not a usable SQLite database: ") + sqlite3_errmsg(db));
    }
    return sqlite3_column_int64(s.s, 0);
}

// A new database file is made owner-only before SQLite opens it (its -wal and -shm files take
// the same mode); one readable by others is made owner-only: it holds every device id, and a
// device id is all a login needs.
engine::Status ownerOnly(const std::filesystem::path& file, const std::function<void(const std::string&)>& note) {
    // The mode 0600 counts only when this call creates the file; an existing one keeps its mode
    // and is dealt with through fstat below.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return engine::Error(file.string(), std::strerror(errno));
    struct stat info {};
    engine::Status outcome;
    if (::fstat(fd, &info) != 0) {
        outcome = engine::Error(file.string(), std::strerror(errno));
    } else if ((info.st_mode & 077) != 0) {
        // Only the group's and others' bits go, the owner's stay: 0644 & 077 is 044, so the file
        // is changed, to 0644 & 0700 = 0600.
        if (::fchmod(fd, info.st_mode & 0700) != 0) {
            outcome = engine::Error(file.string(), std::string("cannot make it owner-only: ") + std::strerror(errno));
        } else if (note) {
            note("ostrel-backend: " + logSafe(file.string()) + " was readable by others; it is now owner-only");
        }
    }
    ::close(fd);
    // Side files left by an earlier run keep the mode they were made with. Where there are none,
    // stat fails and nothing is done.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = file.string() + suffix;
        if (::stat(side.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ::chmod(side.c_str(), info.st_mode & 0700);
    }
    return outcome;
}

}  // namespace

// Filled by prepareAll and used on the writer thread under mutex_. A read-only store leaves them
// all null.
struct SqliteStore::Statements {
    Stmt begin, commit, rollback, savepoint, rollbackTo, release, findSign, findDevice, addDevice, addToken, findToken,
        deviceOf, revokeToken, revokeDevice, addPost;
};

struct SqliteStore::Job {
    // Runs on the writer thread inside its own savepoint; any state but kOk takes back what it
    // wrote.
    std::function<Refusal()> step;
    // Called once: by the writer when the fate of the batch is known, or by submit when the job
    // cannot be queued.
    std::function<void(Refusal)> done;
};

engine::Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::filesystem::path& file, StoreOptions options,
                                                               bool readOnly) {
    const std::string where = file.string();
    std::error_code ec;
    // A read-only open never creates a file, so a mistyped path is reported instead of becoming an
    // empty database.
    if (readOnly && !std::filesystem::is_regular_file(file, ec)) return engine::Error(where, "no such database");
    if (!readOnly) {
        if (auto st = ownerOnly(file, options.note); !st) return st.error();
    }
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: ownerOnly has already made the file, with the right mode.
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so once the writer
    // runs, two threads may use it only by taking mutex_.
    if (sqlite3_open_v2(where.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when the open fails; it carries the message and
        // still has to be closed. Closing null does nothing.
        std::string why = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return engine::Error(where, why);
    }
    // From here the store owns db, so the early returns below close it through the destructor.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, file, std::move(options)));
    store->st_ = std::make_unique<Statements>();
    // Waits up to 5 seconds for a lock held by another process before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);

    // Whose database is it? A new one is empty; one of ours carries our application id.
    auto appId = queryInt(db, "PRAGMA application_id");
    if (!appId) return appId.error().within(where);
    auto tables = queryInt(db, "SELECT count(*) FROM sqlite_master");
    if (!tables) return tables.error().within(where);
    auto version = queryInt(db, "PRAGMA user_version");
    if (!version) return version.error().within(where);
    // A new file has id 0 and no tables and passes when writable; with a single foreign table it
    // is refused. Read-only, an empty file is refused too, as there is nothing to read from it.
    if (*appId != kApplicationId && (*tables > 0 || readOnly)) return engine::Error(where, "not a database of this backend");
    // An older version passes: the schema script below adds what is missing.
    if (*version > kSchemaVersion) {
        return engine::Error(where, "its schema is version " + std::to_string(*version) + ", newer than this backend knows (" +
                                        std::to_string(kSchemaVersion) + "): use a newer ostrel-backend");
    }

    if (!readOnly) {
        {
            Stmt s;
            if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &s.s, nullptr) != SQLITE_OK ||
                sqlite3_step(s.s) != SQLITE_ROW || columnText(s.s, 0) != "wal") {
                return engine::Error(where, "cannot switch the database to WAL mode");
            }
        }
        // Both settings belong to the connection, not the file, so they are made at each writable
        // open, and before a transaction begins, inside which foreign_keys has no effect. FULL
        // syncs the WAL at each commit, so an answered post outlasts a power cut.
        if (auto st = store->exec("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"); !st) return st.error().within(where);
        // The id goes in before the tables. Stopped in between, the file has our id and no tables
        // and opens again; the other way round it would have tables without the id and be refused.
        if (*tables == 0) {
            const std::string setId = "PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
            if (auto st = store->exec(setId.c_str()); !st) return st.error().within(where);
        }
        // BEGIN IMMEDIATE takes the write lock first, so two processes opening the file together
        // do this one after the other. user_version changes in the same transaction as the tables
        // and indexes it stands for.
        const std::string schema = std::string("BEGIN IMMEDIATE;") + kSchema + "COMMIT;";
        // sqlite3_exec stops at the first statement that fails, which can leave the transaction
        // open.
        if (auto st = store->exec(schema.c_str()); !st) {
            (void)store->exec("ROLLBACK");
            return st.error().within(where);
        }
        // Only now, since a statement can be prepared only when the tables it names exist.
        if (auto st = store->prepareAll(); !st) return st.error().within(where);
        // Last, because the writer uses the prepared statements. The plain pointer holds as long
        // as the thread: the destructor joins it before anything is torn down.
        store->writer_ = std::thread([s = store.get()] { s->writerLoop(); });
    }
    return store;
}

SqliteStore::SqliteStore(sqlite3* db, std::filesystem::path file, StoreOptions options)
    : BackendStore(std::move(options)), db_(db), file_(std::move(file)) {}

// The order matters: closing the queue lets writerLoop end, the join waits for its last batch and
// callbacks, and the statements are finalized before the connection closes. A read-only store has
// no thread to join.
SqliteStore::~SqliteStore() {
    queue_.close();
    if (writer_.joinable()) writer_.join();
    st_.reset();
    sqlite3_close(db_);
}

// Takes no lock: open calls it before the writer exists. The script may hold several statements;
// those before a failing one have run.
engine::Status SqliteStore::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return engine::Error::because(why);
    }
    return {};
}

engine::Status SqliteStore::prepareAll() {
    // BEGIN IMMEDIATE asks for the write lock up front, so a busy database shows at "begin",
    // before any step has run. The parameter numbers are what startLogin and startReport bind by;
    // in addPost they follow the column list, from kind = ?1 to at = ?10.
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
        {&st_->findToken, "SELECT open_id FROM tokens WHERE token_md5 = ?1 AND revoked_at IS NULL AND issued_at >= ?2"},
        {&st_->deviceOf, "SELECT device_id FROM devices WHERE open_id = ?1"},
        {&st_->revokeToken, "UPDATE tokens SET revoked_at = ?2 WHERE token_md5 = ?1"},
        {&st_->revokeDevice, "UPDATE tokens SET revoked_at = ?2 WHERE open_id = ?1 AND revoked_at IS NULL"},
        {&st_->addPost,
         "INSERT INTO posts(kind, device_id, open_id, nickname, device_model, product_id, product_name, timer, sign, at) "
         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"},
    };
    for (const auto& [stmt, sql] : all) {
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt->s, nullptr) != SQLITE_OK) return engine::Error(sql, sqlite3_errmsg(db_));
    }
    return {};
}

// sqlite3_errmsg tells of the connection's latest failure, so this has to be called before another
// statement runs.
Refusal SqliteStore::storageFailure(const char* step) {
    return {State::kStorage, std::string("the database failed (") + step + "): " + sqlite3_errmsg(db_)};
}

// When there is no writer, or the queue refuses the job, done is called on the caller's own thread
// before submit returns. This relies on a refused put leaving the job with the caller.
void SqliteStore::submit(std::function<Refusal()> step, std::function<void(Refusal)> done) {
    auto job = std::make_unique<Job>();
    job->step = std::move(step);
    job->done = std::move(done);
    if (!writer_.joinable() || !queue_.put(job)) job->done({State::kStorage, "the database is closed"});
}

void SqliteStore::writerLoop() {
    // An empty batch is the sign to stop. The mutex is taken only with a batch in hand, so an idle
    // writer does not keep readers out; it stays held through the callbacks, so a slow one delays
    // them.
    for (auto batch = queue_.take(kMaxBatch); !batch.empty(); batch = queue_.take(kMaxBatch)) {
        std::lock_guard db(mutex_);
        runBatch(batch);
    }
}

// One commit, and so one sync, serves the whole batch, while savepoints keep the posts apart. If
// the second of three posts is a replay, its savepoint is rolled back, the first and third are
// committed, and then all three are answered.
void SqliteStore::runBatch(std::vector<std::unique_ptr<Job>>& batch) {
    auto failAll = [&](const Refusal& failure) {
        for (auto& job : batch) job->done(failure);
    };
    // No transaction was opened, so there is nothing to roll back.
    if (Use(st_->begin.s).step() != SQLITE_DONE) {
        failAll(storageFailure("begin"));
        return;
    }
    std::vector<Refusal> outcomes;
    outcomes.reserve(batch.size());
    for (auto& job : batch) {
        if (Use(st_->savepoint.s).step() != SQLITE_DONE) {
            // An outcome is recorded for a skipped job too, because answers are matched to jobs by
            // index.
            outcomes.push_back(storageFailure("savepoint"));
            continue;
        }
        Refusal outcome;
        // An exception that left the thread would end the process; caught here, it costs only its
        // own post.
        try {
            outcome = job->step();
        } catch (const std::exception& e) {
            outcome = {State::kInternal, std::string("the post could not be stored: ") + e.what()};
        }
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE below is
        // needed after a refusal as well as after a success.
        if (outcome.state != State::kOk) Use(st_->rollbackTo.s).step();
        Use(st_->release.s).step();
        outcomes.push_back(std::move(outcome));
        // Some failures (a full disk, an I/O error) end the whole transaction at once.
        if (sqlite3_get_autocommit(db_)) break;
    }
    // Autocommit being on means that the transaction is gone, and with it the work of steps that
    // reported kOk. The whole batch then gets the failure, and outcomes, possibly shorter than
    // batch after the break, is not indexed.
    if (sqlite3_get_autocommit(db_) || Use(st_->commit.s).step() != SQLITE_DONE) {
        // Taken before the rollback, which would replace the message.
        const Refusal failure = storageFailure("commit");
        // A commit that fails as busy leaves the transaction open; without the rollback the next
        // batch could not begin.
        if (!sqlite3_get_autocommit(db_)) Use(st_->rollback.s).step();
        failAll(failure);
        return;
    }
    // Committed: now every post of the batch may be answered.
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->done(std::move(outcomes[i]));
}

void SqliteStore::startLogin(const std::string& deviceId, std::int64_t timer, const std::string& sign,
                             std::function<void(LoginOutcome)> done) {
    auto made = newLogin(done);
    if (!made) return;
    // The step and loginDone share this grant: the step fills in openId and nickname on the writer
    // thread, and loginDone has them when the outcome arrives.
    auto grant = made->grant;
    submit(
        [this, grant, deviceId, timer, sign, newOpenId = made->newOpenId]() -> Refusal {
            {
                // Looked up before anything is written. Steps of a batch share one connection, so
                // of two copies of a post in the same batch the second already sees the first and
                // is refused; the UNIQUE sign column backs this up.
                Use find(st_->findSign.s);
                const int rc = find.text(1, sign).step();
                if (rc == SQLITE_ROW) return Refusal{State::kReplayed, "this post was accepted before"};
                if (rc != SQLITE_DONE) return storageFailure("sign");
            }
            {
                Use find(st_->findDevice.s);
                const int rc = find.text(1, deviceId).step();
                if (rc == SQLITE_ROW) {
                    grant->openId = columnText(find.get(), 0);
                    grant->nickname = columnText(find.get(), 1);
                } else if (rc != SQLITE_DONE) {
                    return storageFailure("device");
                }
            }
            // One time for the device, the withdrawal, the token and the post, so the rows of a
            // login agree.
            const std::string at = timeText(now());
            // Still empty means that the lookup found no row: the device is new and takes the open
            // id made beforehand. A known device keeps its open id and nickname, and its live
            // tokens are withdrawn before the new one is added, so it is left with one.
            if (grant->openId.empty()) {
                grant->openId = newOpenId;
                grant->nickname = guestNickname(grant->openId);
                if (Use(st_->addDevice.s).text(1, grant->openId).text(2, deviceId).text(3, grant->nickname).text(4, at).step() !=
                    SQLITE_DONE)
                    return storageFailure("device");
            } else if (Use(st_->revokeDevice.s).text(1, grant->openId).text(2, at).step() != SQLITE_DONE) {
                return storageFailure("token");
            }
            // Comes after addDevice because tokens.open_id refers to devices and foreign keys are
            // enforced. Only the token's MD5 is stored; startReport hashes what it is given and
            // looks that up.
            if (Use(st_->addToken.s).text(1, engine::Crypto::md5Hex(grant->token)).text(2, grant->openId).text(3, at).step() !=
                SQLITE_DONE)
                return storageFailure("token");
            // Parameters 5 to 7 (device model and product) stay unbound and are stored as NULL.
            if (Use(st_->addPost.s)
                    .text(1, "login")
                    .text(2, deviceId)
                    .text(3, grant->openId)
                    .text(4, grant->nickname)
                    .integer(8, timer)
                    .text(9, sign)
                    .text(10, at)
                    .step() != SQLITE_DONE)
                return storageFailure("post");
            return {};
        },
        loginDone(grant, std::move(done)));
}

void SqliteStore::startReport(const StoredPost& post, const std::string& token, const std::string& sign,
                              std::function<void(Refusal)> done) {
    // Answered at once on the caller's thread, without a job.
    if (token.empty()) {
        done({State::kUnknownToken, "no token: log in first"});
        return;
    }
    submit(
        [this, post, tokenMd5 = engine::Crypto::md5Hex(token), sign]() -> Refusal {
            {
                Use find(st_->findSign.s);
                const int rc = find.text(1, sign).step();
                if (rc == SQLITE_ROW) return {State::kReplayed, "this post was accepted before"};
                if (rc != SQLITE_DONE) return storageFailure("sign");
            }
            {
                // Checked in the step, not at submission, so a logout or new login queued earlier
                // already counts. The query leaves out withdrawn tokens and those issued before
                // the cutoff; a live token of another openId gets the same answer as an unknown
                // one.
                Use find(st_->findToken.s);
                const int rc = find.text(1, tokenMd5).text(2, tokenCutoff()).step();
                if (rc == SQLITE_DONE || (rc == SQLITE_ROW && columnText(find.get(), 0) != post.openId))
                    return {State::kUnknownToken, "the token was not issued to this openId, was withdrawn or has expired"};
                if (rc != SQLITE_ROW) return storageFailure("token");
            }
            std::string deviceId;
            {
                // tokens.open_id refers to devices, so a valid token implies this row; its absence
                // is therefore a storage failure, not the sender's mistake.
                Use find(st_->deviceOf.s);
                if (find.text(1, post.openId).step() != SQLITE_ROW) return storageFailure("device");
                deviceId = columnText(find.get(), 0);
            }
            // Only a "start" has its deviceId compared. The row written below takes the device
            // found for the openId in any case, not the one in the post.
            if (post.kind == "start" && post.deviceId != deviceId) {
                return {State::kMalformed, "the deviceId is not this openId's device"};
            }
            const std::string at = timeText(now());
            // The withdrawal shares the savepoint with the post: if the insert below fails, the
            // token is valid again and the logout can be sent once more.
            if (post.kind == "logout" && Use(st_->revokeToken.s).text(1, tokenMd5).text(2, at).step() != SQLITE_DONE)
                return storageFailure("token");
            Use add(st_->addPost.s);
            add.text(1, post.kind).text(2, deviceId).text(3, post.openId).integer(8, post.timer).text(9, sign).text(10, at);
            // What is not bound is stored as NULL: the nickname in all reports, the model except
            // in a "start", the product except in a "scan" that names one.
            if (post.kind == "start") add.text(5, post.deviceModel);
            if (post.kind == "scan" && post.productId) add.integer(6, *post.productId).text(7, post.productName);
            if (add.step() != SQLITE_DONE) return storageFailure("post");
            return {State::kOk, "ok"};
        },
        std::move(done));
}

namespace {

// A statement with a filter's WHERE clause, its parameters bound.
engine::Status prepareFiltered(sqlite3* db, Stmt& s, const std::string& head, const ReportFilter& filter,
                               const std::string& tail, const std::string& condition = {}) {
    std::vector<std::string> params;
    // Values never enter the SQL text: whereClause writes ?1, ?2 and so on and puts the values in
    // params, which the loop below binds as i + 1. condition is pasted in as it is, so it must be
    // fixed text from the code.
    std::string where =
        BackendStore::whereClause(filter, params, [](std::size_t n, const char*) { return "?" + std::to_string(n); });
    if (!condition.empty()) where += (where.empty() ? " WHERE " : " AND ") + condition;
    // With an empty filter and the condition kind = 'scan', this gives "... FROM posts WHERE kind
    // = 'scan' GROUP BY ...".
    const std::string sql = head + where + tail;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s.s, nullptr) != SQLITE_OK) return engine::Error("posts", sqlite3_errmsg(db));
    for (std::size_t i = 0; i < params.size(); ++i) {
        sqlite3_bind_text(s.s, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
    }
    return {};
}

}  // namespace

engine::Status SqliteStore::forEachPost(const ReportFilter& filter, const std::function<void(const StoredPost&)>& visit) {
    // Held for the whole walk, visit included, so the writer stores nothing meanwhile; visit
    // should be quick and must not wait for a post to be stored.
    std::lock_guard lock(mutex_);
    Stmt s;
    if (auto st = prepareFiltered(db_, s,
                                  "SELECT id, kind, device_id, open_id, nickname, device_model, product_id, product_name, "
                                  "timer, at FROM posts",
                                  filter, " ORDER BY id");
        !st)
        return st;
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
        StoredPost p;
        p.id = sqlite3_column_int64(s.s, 0);
        p.kind = columnText(s.s, 1);
        p.deviceId = columnText(s.s, 2);
        p.openId = columnText(s.s, 3);
        p.nickname = columnText(s.s, 4);
        p.deviceModel = columnText(s.s, 5);
        // Read without this test, a NULL would come back as product 0; here productId stays unset.
        if (sqlite3_column_type(s.s, 6) != SQLITE_NULL) p.productId = static_cast<std::int32_t>(sqlite3_column_int64(s.s, 6));
        p.productName = columnText(s.s, 7);
        p.timer = sqlite3_column_int64(s.s, 8);
        p.at = columnText(s.s, 9);
        visit(p);
    }
    // The loop ends at anything but a row, and only SQLITE_DONE means that all posts were seen. On
    // an error, visit may already have had some of them.
    if (rc != SQLITE_DONE) return engine::Error("posts", sqlite3_errmsg(db_));
    return {};
}

engine::Result<Summary> SqliteStore::summary(const ReportFilter& filter) {
    // Covers both queries, so no batch of this store's writer falls between the products and the
    // days.
    std::lock_guard lock(mutex_);
    Summary out;
    {
        Stmt s;
        // The name of each product's latest scan of the day (SQLite takes the bare column from the max(id) row).
        if (auto st = prepareFiltered(db_, s,
                                      "SELECT substr(at, 1, 10) AS day, product_id, product_name, max(id), count(*), "
                                      "count(DISTINCT device_id) FROM posts",
                                      filter, " GROUP BY day, product_id ORDER BY day, product_id", "kind = 'scan'");
            !st)
            return st.error();
        int rc;
        while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
            // Column 3, the max(id), is not read: it is there only to settle which row
            // product_name comes from.
            out.products.push_back({columnText(s.s, 0), static_cast<std::int32_t>(sqlite3_column_int64(s.s, 1)), columnText(s.s, 2),
                                    sqlite3_column_int64(s.s, 4), sqlite3_column_int64(s.s, 5)});
        }
        if (rc != SQLITE_DONE) return engine::Error("summary", sqlite3_errmsg(db_));
    }
    {
        Stmt s;
        // A comparison is 1 or 0 in SQLite, so its sum counts the matches: a day with one login
        // and two scans gives 1, 0, 2. A day without posts has no row. Devices are counted once a
        // day, whatever kinds they sent.
        if (auto st = prepareFiltered(db_, s,
                                      "SELECT substr(at, 1, 10) AS day, count(DISTINCT device_id), sum(kind = 'login'), "
                                      "sum(kind = 'start'), sum(kind = 'scan') FROM posts",
                                      filter, " GROUP BY day ORDER BY day");
            !st)
            return st.error();
        int rc;
        while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
            out.days.push_back({columnText(s.s, 0), sqlite3_column_int64(s.s, 1), sqlite3_column_int64(s.s, 2),
                                sqlite3_column_int64(s.s, 3), sqlite3_column_int64(s.s, 4)});
        }
        if (rc != SQLITE_DONE) return engine::Error("summary", sqlite3_errmsg(db_));
    }
    return out;
}

engine::Result<std::int64_t> SqliteStore::countPosts(const std::string& kind) {
    std::lock_guard lock(mutex_);
    Stmt s;
    // An empty kind counts all posts. count(*) yields a row even for an empty table, so a step
    // without one is an error and not a zero.
    const char* sql = kind.empty() ? "SELECT count(*) FROM posts" : "SELECT count(*) FROM posts WHERE kind = ?1";
    if (sqlite3_prepare_v2(db_, sql, -1, &s.s, nullptr) != SQLITE_OK) return engine::Error("count", sqlite3_errmsg(db_));
    if (!kind.empty()) sqlite3_bind_text(s.s, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.s) != SQLITE_ROW) return engine::Error("count", sqlite3_errmsg(db_));
    return sqlite3_column_int64(s.s, 0);
}

engine::Result<std::int64_t> SqliteStore::removeBatchBefore(const std::string& before, int batch) {
    // Through the writer, so that the removal is one more short transaction between batches of posts.
    std::promise<std::pair<Refusal, std::int64_t>> outcome;
    // The callback refers to outcome on this stack frame, which get() below keeps alive until the
    // callback has run. For the same reason this must not be called from a done callback: the
    // writer would wait for itself.
    auto got = outcome.get_future();
    // Written by the step and read by the callback, both on the writer thread.
    auto removed = std::make_shared<std::int64_t>(0);
    submit(
        [this, before, batch, removed]() -> Refusal {
            Stmt s;
            // The subquery carries the LIMIT, which a plain DELETE does not accept in SQLite's
            // default build. The comparison is strict: a post made exactly at before stays.
            if (sqlite3_prepare_v2(db_, "DELETE FROM posts WHERE id IN (SELECT id FROM posts WHERE at < ?1 ORDER BY id LIMIT ?2)",
                                   -1, &s.s, nullptr) != SQLITE_OK)
                return storageFailure("retention");
            sqlite3_bind_text(s.s, 1, before.data(), static_cast<int>(before.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s.s, 2, batch);
            if (sqlite3_step(s.s) != SQLITE_DONE) return storageFailure("retention");
            *removed = sqlite3_changes(db_);
            // A caller that repeats until 0 gets here once: with 600 old posts and a batch of 256
            // the calls return 256, 256, 88 and 0, and the last one clears the tokens.
            if (*removed == 0) {
                // Tokens too old to be used (or withdrawn) before the cut go with the last batch.
                Stmt t;
                // Being issued before the cut is not enough: a token that is neither withdrawn nor
                // past tokenCutoff() still works and stays.
                if (sqlite3_prepare_v2(db_, "DELETE FROM tokens WHERE issued_at < ?1 AND (revoked_at IS NOT NULL OR issued_at < ?2)",
                                       -1, &t.s, nullptr) != SQLITE_OK)
                    return storageFailure("retention");
                const std::string cutoff = tokenCutoff();
                sqlite3_bind_text(t.s, 1, before.data(), static_cast<int>(before.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(t.s, 2, cutoff.data(), static_cast<int>(cutoff.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(t.s) != SQLITE_DONE) return storageFailure("retention");
            }
            return {};
        },
        [&outcome, removed](Refusal r) { outcome.set_value({std::move(r), *removed}); });
    auto [refusal, count] = got.get();
    // Looked at before the count, which after a failed commit would tell of rows that are still
    // there.
    if (refusal.state != State::kOk) return engine::Error("retention", refusal.msg);
    return count;
}

engine::Status SqliteStore::backup(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(from, ec)) return engine::Error(from.string(), "no such database");
    {
        // Only a database of this backend, of a schema this build knows.
        auto check = SqliteStore::open(from, {}, true);
        if (!check) return check.error();
    }
    // Beside the target, so that the rename at the end stays within one file system and replaces
    // the target in one step. Until then an older backup there is untouched.
    const std::filesystem::path staged = to.string() + ".partial";
    // A leftover of an interrupted run would make the O_EXCL below fail.
    std::filesystem::remove(staged, ec);
    {
        // Made here with mode 0600, because SQLite would create it with its default mode.
        const int fd = ::open(staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return engine::Error(staged.string(), std::strerror(errno));
        ::close(fd);
    }
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    // Closing null is harmless, so this serves from the first open on. why is a string of its own,
    // copied from SQLite's message before the connections that hold it are closed.
    auto fail = [&](const std::string& where, const std::string& why) {
        sqlite3_close(source);
        sqlite3_close(target);
        std::filesystem::remove(staged, ec);
        return engine::Status(engine::Error(where, why));
    };
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return fail(from.string(), source ? sqlite3_errmsg(source) : "cannot open");
    if (sqlite3_open_v2(staged.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(staged.string(), target ? sqlite3_errmsg(target) : "cannot open");
    sqlite3_busy_timeout(source, 5000);
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
    if (!copy) return fail(staged.string(), sqlite3_errmsg(target));
    int rc;
    // A few pages at a time, so that a serving backend's writes go on in between (a write to
    // the source restarts the copy, which then takes its newest state).
    while ((rc = sqlite3_backup_step(copy, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // A busy or locked source is tried again after 20 ms, for as long as it takes; any other
        // code ends the loop. With 4096-byte pages a step copies 1 MiB.
        if (rc != SQLITE_OK) sqlite3_sleep(20);
    }
    // Needed after a failed copy as well: it releases the source and lets both connections close.
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE) return fail(from.string(), std::string("the copy failed: ") + sqlite3_errstr(rc));
    // The copy stands on its own: no WAL beside it.
    char* message = nullptr;
    // The copied header carries the source's WAL mode, which this changes back in the target.
    if (sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : sqlite3_errmsg(target);
        sqlite3_free(message);
        return fail(staged.string(), why);
    }
    sqlite3_close(source);
    sqlite3_close(target);
    // Later calls of fail must not close the connections a second time.
    source = target = nullptr;
    auto syncPath = [](const std::filesystem::path& path, int flags) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    };
    // The contents must be on disk before the name is: otherwise a crash after the rename could
    // leave an incomplete file in place of the old backup.
    if (!syncPath(staged, O_RDONLY)) return fail(staged.string(), std::strerror(errno));
    if (::rename(staged.c_str(), to.c_str()) != 0) return fail(to.string(), std::strerror(errno));
    // The rename itself lasts only once the directory is synced. A bare file name has an empty
    // parent path, which stands for the current directory.
    syncPath(to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path(), O_RDONLY | O_DIRECTORY);
    return {};
}

}  // namespace ostrel::backend
