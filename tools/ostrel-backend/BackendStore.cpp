/*
 * Picks the SQLite or PostgreSQL store from the database name and supplies what does not depend on
 * that choice: blocking forms of the callback operations, fresh login secrets, the filter's SQL
 * and the time text. In a login, newLogin puts the token into a shared grant, and the function
 * made by loginDone hands that grant on once the outcome is known. Filter bounds from dayStart go
 * through timeText, so they have the same format as any other time written with it.
 */
#include "tools/ostrel-backend/BackendStore.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>

#include "engine/core/Numbers.h"
#include "tools/ostrel-backend/PostgresStore.h"
#include "tools/ostrel-backend/SqliteStore.h"

namespace ostrel::backend {

bool BackendStore::isPostgresUrl(std::string_view db) {
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

// The prefix alone decides, and it is case-sensitive: "postgres:main" lacks the slashes, so it is
// opened as an SQLite path. An empty name is refused first because it would otherwise fall through
// to the SQLite branch.
engine::Result<std::unique_ptr<BackendStore>> BackendStore::open(const std::string& db, StoreOptions options, bool readOnly) {
    if (db.empty()) return engine::Error::because("no database given");
    if (isPostgresUrl(db)) {
        auto store = PostgresStore::open(db, std::move(options), readOnly);
        if (!store) return store.error();
        return std::unique_ptr<BackendStore>(std::move(*store));
    }
    auto store = SqliteStore::open(db, std::move(options), readOnly);
    if (!store) return store.error();
    return std::unique_ptr<BackendStore>(std::move(*store));
}

// Turns the callback into a wait. get() holds this frame, and with it the promise the callback
// refers to, until a value is set. startLogin must therefore call `done` exactly once: with no
// call this blocks forever, and a second set_value throws. Don't call it from the store thread
// that has to run `done`, which would wait for itself.
BackendStore::LoginOutcome BackendStore::login(const std::string& deviceId, std::int64_t timer, const std::string& sign) {
    std::promise<LoginOutcome> outcome;
    auto got = outcome.get_future();
    startLogin(deviceId, timer, sign, [&outcome](LoginOutcome o) { outcome.set_value(std::move(o)); });
    return got.get();
}

Refusal BackendStore::report(const StoredPost& post, const std::string& token, const std::string& sign) {
    std::promise<Refusal> outcome;
    auto got = outcome.get_future();
    startReport(post, token, sign, [&outcome](Refusal r) { outcome.set_value(std::move(r)); });
    return got.get();
}

// Copies each post, as the reference is only given for the length of the visit. If the walk fails
// midway, the posts collected so far are dropped and only the error is returned.
engine::Result<std::vector<StoredPost>> BackendStore::posts(const ReportFilter& filter) {
    std::vector<StoredPost> out;
    if (auto st = forEachPost(filter, [&](const StoredPost& p) { out.push_back(p); }); !st) return st.error();
    return out;
}

std::optional<BackendStore::NewLogin> BackendStore::newLogin(const std::function<void(LoginOutcome)>& done) {
    auto token = randomHex128();
    auto openId = randomHex128();
    // On failure `done` has already been told, so a caller that gets nullopt must not call it
    // again. The message takes the token's error if that one failed, else the open id's.
    if (!token || !openId) {
        done(Refusal{State::kInternal, "no random token: " + (token ? openId : token).error().text()});
        return std::nullopt;
    }
    // Only the token goes into the grant here. The new open id travels beside it because a known
    // device keeps its old one; the grant's open id and nickname must be filled in before
    // loginDone's function reports success.
    NewLogin made{std::make_shared<LoginGrant>(), *openId};
    made.grant->token = *token;
    return made;
}

std::function<void(Refusal)> BackendStore::loginDone(std::shared_ptr<LoginGrant> grant, std::function<void(LoginOutcome)> done) {
    // Sharing the grant lets a job fill it in after this function has been made, and keeps the
    // lambda copyable as std::function requires. Success moves the strings out of the grant, so
    // the function is good for one call.
    return [grant = std::move(grant), done = std::move(done)](Refusal outcome) {
        if (outcome.state != State::kOk) {
            done(std::move(outcome));
        } else {
            done(std::move(*grant));
        }
    };
}

std::chrono::system_clock::time_point BackendStore::now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

void BackendStore::note(const std::string& line) const {
    if (options_.note) options_.note(line);
}

// Each value is pushed before its placeholder is written, so params.size() is already its 1-based
// number, even when `params` was not empty at the start. With `since` and `product` set and no
// earlier parameters, the text is " WHERE at >= P1 AND kind = 'scan' AND product_id = P2", P1 and
// P2 being what `placeholder` returns. The values themselves go only into `params`.
std::string BackendStore::whereClause(const ReportFilter& filter, std::vector<std::string>& params,
                                      const std::function<std::string(std::size_t, const char*)>& placeholder) {
    std::string where;
    auto add = [&](const std::string& condition) { where += (where.empty() ? " WHERE " : " AND ") + condition; };
    if (filter.since) {
        params.push_back(*filter.since);
        add("at >= " + placeholder(params.size(), "time"));
    }
    if (filter.until) {
        params.push_back(*filter.until);
        add("at < " + placeholder(params.size(), "time"));
    }
    if (filter.product) {
        params.push_back(std::to_string(*filter.product));
        add("kind = 'scan' AND product_id = " + placeholder(params.size(), "int"));
    }
    return where;
}

std::string BackendStore::timeText(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    // Division truncates toward zero, so times before 1970 need rounding down by hand. For ms = -1
    // the quotient is 0 and the remainder -1, giving second -1 and milli 999:
    // 1969-12-31T23:59:59.999Z.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int milli = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, milli);
    return text;
}

std::optional<std::string> BackendStore::dayStart(std::string_view day, int addDays) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    const std::string_view parts[] = {day.substr(0, 4), day.substr(5, 2), day.substr(8, 2)};
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        // parseNumber accepts a minus sign, so the digits are checked first.
        if (!engine::onlyDigits(parts[i])) return std::nullopt;
        auto n = engine::parseNumber<int>(parts[i]);
        if (!n) return std::nullopt;
        numbers[i] = *n;
    }
    std::tm tm{};
    tm.tm_year = numbers[0] - 1900;
    tm.tm_mon = numbers[1] - 1;
    tm.tm_mday = numbers[2];
    if (numbers[0] < 1970 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) return std::nullopt;
    // timegm turns an impossible date into a real one, 30 February 2024 into 1 March, so
    // converting back and comparing day and month exposes it.
    const std::time_t at = timegm(&tm);
    std::tm back{};
    gmtime_r(&at, &back);
    if (back.tm_mday != numbers[2] || back.tm_mon != numbers[1] - 1) return std::nullopt;  // 2024-02-30
    // `addDays` moves the result by whole UTC days: "2024-05-01" with 1 gives
    // 2024-05-02T00:00:00.000Z, which as an exclusive `until` covers all of 1 May.
    return timeText(std::chrono::system_clock::from_time_t(at) + std::chrono::hours(24 * addDays));
}

engine::Result<std::string> randomHex128() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from `got` until all 16 are filled.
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

// Six characters at most; a shorter id is used whole. Ids from randomHex128 are plain ASCII, so
// the cut cannot split a character.
std::string guestNickname(const std::string& openId) { return "游客" + openId.substr(0, 6); }

}  // namespace ostrel::backend
