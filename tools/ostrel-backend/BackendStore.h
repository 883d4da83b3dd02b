#pragma once
// What the backend keeps: the devices it has seen (each with the open id and nickname it
// assigned), the tokens it issued (only their MD5, never the token itself) and every post it
// accepted. Two stores keep it behind this one interface:
// - SqliteStore (a file path): one SQLite file in WAL mode, full sync, created owner-only;
//   the embedded default, nothing to install.
// - PostgresStore (a "postgresql://USER@HOST:PORT/DB" URL): one PostgreSQL database shared by
//   any number of backend processes.
//
// Their promises are the same:
// - Each accepted post is committed before its answer is given, so an acknowledged post
//   survives a crash of the process (or of the machine, as far as the database's own sync
//   goes). A refused post leaves no trace.
// - The signs of accepted posts are a unique key of the database: a post seen before, by this
//   process or any other on the same database, is refused as a replay.
// - A token is good for its open id until it is withdrawn (a logout, or the device's next
//   login) or its lifetime has passed; every process on the database sees the same.
// - A failing database answers State::kStorage (the server's HTTP 500), never a false
//   acknowledgement.
// - The schema carries its version; a store refuses a database whose schema is newer than it
//   knows and brings an older one up to date when it opens it for serving.
//
// The start* operations are safe on any thread and return at once; `done` runs on a thread of
// the store once the outcome is final (after the commit), never on the caller's thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Result.h"

namespace ostrel::backend {

// Why a post was not stored: the answer's "state" and "msg".
struct Refusal {
    int state = 0;
    std::string msg;
};

// The answer's state codes.
namespace State {
constexpr int kOk = 0;
constexpr int kMalformed = 1;   // not a form, a missing, repeated or ill-formed field, a bad HTTP request
constexpr int kTooLarge = 2;    // body or field count over the limits
constexpr int kWrongSign = 3;   // the sign does not match the fields
constexpr int kStale = 4;       // the timer is too far from the backend's clock
constexpr int kReplayed = 5;    // this sign was accepted before
constexpr int kUnknownToken = 6;  // a token the backend did not issue to this open id, withdrawn or expired
constexpr int kStorage = 100;   // the database failed; nothing was stored (HTTP 500)
constexpr int kInternal = 101;  // the backend failed otherwise; nothing was stored (HTTP 500)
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

struct LoginGrant {
    std::string openId, nickname, token;
};

// Which posts a report covers: stored at or after `since`, before `until` (both times as
// timeText writes them), and with `product`, only the scans of that product.
struct ReportFilter {
    std::optional<std::string> since, until;
    std::optional<std::int32_t> product;
};

// The figures of one day (UTC): a product's scans and the distinct devices that scanned it.
struct ProductDay {
    std::string day;  // "2024-05-01"
    std::int32_t productId = 0;
    std::string productName;  // the name of its latest scan that day
    std::int64_t scans = 0, devices = 0;
};
// All posts of one day: the distinct devices that posted anything, and the posts by kind.
struct DayFigures {
    std::string day;
    std::int64_t devices = 0, logins = 0, starts = 0, scans = 0;
};
struct Summary {
    std::vector<ProductDay> products;  // by day, then product id
    std::vector<DayFigures> days;      // by day
};

struct StoreOptions {
    // How long a token is good after its login.
    std::chrono::seconds tokenLifetime = std::chrono::hours(24 * 30);
    // The store's clock (stored times, token ages, retention); empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
    // Told one line for each event an operator should know of (a database lost and back, a
    // file made owner-only); empty: quiet.
    std::function<void(const std::string&)> note;
    // PostgreSQL: the connections (each with its writer thread) that store posts.
    int connections = 4;
};

class BackendStore {
public:
    using LoginOutcome = std::variant<LoginGrant, Refusal>;

    // Opens the database for serving (creating and migrating it as needed); `readOnly` for
    // reports, which needs an existing database of this backend. `db` is a PostgreSQL URL
    // ("postgresql://" or "postgres://") or else a path to an SQLite file.
    static engine::Result<std::unique_ptr<BackendStore>> open(const std::string& db, StoreOptions options = {},
                                                              bool readOnly = false);
    static bool isPostgresUrl(std::string_view db);

    virtual ~BackendStore() = default;
    BackendStore(const BackendStore&) = delete;
    BackendStore& operator=(const BackendStore&) = delete;

    // A guest login: the device's open id (the same one each time; a new one for a new
    // device) with a fresh token; the device's earlier tokens are withdrawn.
    virtual void startLogin(const std::string& deviceId, std::int64_t timer, const std::string& sign,
                            std::function<void(LoginOutcome)> done) = 0;
    // A report made with `token`, which must be one issued to `post.openId`, not withdrawn and
    // not expired. kind "start" (deviceModel; deviceId must be the open id's device), "scan"
    // (productId, productName) or "logout" (the token is withdrawn). A Refusal with state 0
    // is an acknowledgement.
    virtual void startReport(const StoredPost& post, const std::string& token, const std::string& sign,
                             std::function<void(Refusal)> done) = 0;
    // The same, waiting for the outcome.
    LoginOutcome login(const std::string& deviceId, std::int64_t timer, const std::string& sign);
    Refusal report(const StoredPost& post, const std::string& token, const std::string& sign);

    // The stored posts a filter covers, in the order stored (one at a time, or all at once).
    virtual engine::Status forEachPost(const ReportFilter& filter, const std::function<void(const StoredPost&)>& visit) = 0;
    engine::Result<std::vector<StoredPost>> posts(const ReportFilter& filter = {});
    virtual engine::Result<Summary> summary(const ReportFilter& filter) = 0;
    virtual engine::Result<std::int64_t> countPosts(const std::string& kind = {}) = 0;
    // Retention: removes posts stored before `before` (a timeText), at most `batch` in one
    // transaction, and tokens issued before it that can no longer be used. Returns the posts
    // removed; 0 once none is left.
    virtual engine::Result<std::int64_t> removeBatchBefore(const std::string& before, int batch) = 0;

    // What the listening line says of the database: the file, or the URL without a password.
    virtual std::string describe() const = 0;

    // Now, by the store's clock, and a time as the stores write it: "2024-05-01T12:00:00.123Z".
    std::chrono::system_clock::time_point now() const;
    static std::string timeText(std::chrono::system_clock::time_point at);
    // "2024-05-01" (a UTC day) as the time its day starts; nullopt for anything else.
    static std::optional<std::string> dayStart(std::string_view day, int addDays = 0);

    // The WHERE clause of a filter over the posts table ("" for none), its parameters (as text)
    // appended to `params`; `placeholder(n, kind)` writes the n-th (1-based) parameter, kind
    // "time" or "int".
    static std::string whereClause(const ReportFilter& filter, std::vector<std::string>& params,
                                   const std::function<std::string(std::size_t, const char*)>& placeholder);

    // The schema this build knows and writes.
    static constexpr int kSchemaVersion = 2;

protected:
    explicit BackendStore(StoreOptions options) : options_(std::move(options)) {}
    // Issued before this time, a token has expired.
    std::string tokenCutoff() const { return timeText(now() - options_.tokenLifetime); }
    void note(const std::string& line) const;
    // A login's fresh token (in `grant`) and the open id a new device would get; nullopt,
    // with `done` told why, when the system gives no random bytes.
    struct NewLogin {
        std::shared_ptr<LoginGrant> grant;
        std::string newOpenId;
    };
    static std::optional<NewLogin> newLogin(const std::function<void(LoginOutcome)>& done);
    // The end of a login job: its grant once it is stored, else why not.
    static std::function<void(Refusal)> loginDone(std::shared_ptr<LoginGrant> grant, std::function<void(LoginOutcome)> done);

    StoreOptions options_;
};

// 16 bytes from the operating system's generator, as 32 lowercase hex digits.
engine::Result<std::string> randomHex128();

// The nickname of a new guest.
std::string guestNickname(const std::string& openId);

}  // namespace ostrel::backend
