// The reference backend against forged, replayed, stale, unauthenticated, oversized, encoded
// and malformed posts: each refused with HTTP 200, its state and a message, and nothing
// stored; the guest identities and tokens it hands out, their lifetime and withdrawal; its
// retention. Every case runs against both stores (SQLite and PostgreSQL).
#include "tools/ostrel-backend/BackendServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/backend/AppNetManager.h"
#include "engine/net/HttpRequest.h"
#include "tests/app/BackendFixture.h"
#include "tools/ostrel-backend/FormPost.h"

using Com::Ostrel::App::AppNetManager;
using Com::Ostrel::App::PostObjects;
using namespace ostrel::backend;
using backendtest::StoreKind;

namespace {

using Fields = engine::HttpRequest::Fields;
constexpr std::int64_t kMinute = 60LL * 10'000'000;
const std::string kScanPath = "/api/PointHandle/ScanProduct";

class BackendServerTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // A failed connection leaves status at 0 and body null. state() needs a JSON object: it gives
    // -1 when the object has no "state" and throws on other kinds of value, so the tests look at
    // status first where that matters.
    struct Reply {
        int status = 0;
        nlohmann::json body;
        int state() const { return body.value("state", -1); }
    };

    Reply postBody(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
        httplib::Client http("127.0.0.1", backend.port());
        auto res = http.Post(path.c_str(), headers, body, "application/x-www-form-urlencoded");
        if (!res) return {};
        return {res->status, nlohmann::json::parse(res->body, nullptr, false)};
    }
    Reply post(const std::string& path, const Fields& fields) { return postBody(path, engine::HttpRequest::formEncode(fields)); }
    // Now by the backend's clock, in ticks.
    std::int64_t now() { return ticksAt(backend.now()); }
    // Signed as the app signs, at `timer` (the backend's now by default).
    Fields signedForm(const PostObjects& objects, std::optional<std::int64_t> timer = std::nullopt) {
        return *AppNetManager::BuildForm(objects, timer.value_or(now()));
    }
    Reply login(const std::string& deviceId) { return post("/Account/AccountLogin", signedForm({"type", 0, "deviceId", deviceId})); }
    Fields scan(const std::string& openId, const std::string& token, int productId = 101, std::optional<std::int64_t> timer = {}) {
        return signedForm({"openId", openId, "productId", productId, "productName", "tyrannosaurus", "token", token}, timer);
    }
    std::int64_t stored() { return *backend.store().countPosts(); }

    backendtest::LoopbackBackend backend{::testing::UnitTest::GetInstance()->current_test_info()->name(), GetParam()};
};

TEST_P(BackendServerTest, ADeviceKeepsItsOpenIdAndEachLoginWithdrawsTheTokenBefore) {
    const Reply first = login("Androidaaa");
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.state(), 0) << first.body;
    const std::regex hex32("[0-9a-f]{32}");
    const std::string openId = first.body["openid"], token = first.body["token"];
    EXPECT_TRUE(std::regex_match(openId, hex32));
    EXPECT_TRUE(std::regex_match(token, hex32));
    EXPECT_EQ(first.body["nickname"], "游客" + openId.substr(0, 6));
    EXPECT_EQ(post(kScanPath, scan(openId, token)).state(), 0);

    const Reply again = login("Androidaaa");
    EXPECT_EQ(again.body["openid"], openId);
    EXPECT_NE(again.body["token"], token);
    const Reply other = login("Androidbbb");
    EXPECT_NE(other.body["openid"], openId);

    // The new token is good, the one before it is not any more.
    EXPECT_EQ(post(kScanPath, scan(openId, again.body["token"], 102)).state(), 0);
    EXPECT_EQ(post(kScanPath, scan(openId, token, 103)).state(), State::kUnknownToken);
    EXPECT_EQ(stored(), 5);

    // The database holds no token.
    const std::string tokens[] = {token, again.body["token"], other.body["token"]};
    std::string bytes;
    if (GetParam() == StoreKind::Sqlite) {
        backend.server().stop();
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream in(backend.db().string() + suffix, std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), {});
        }
    } else {
        const auto dumped = testfixtures::sharedPostgres().dump(backend.database().substr(backend.database().rfind('/') + 1));
        ASSERT_EQ(dumped.status, 0) << dumped.out;
        bytes = dumped.out;
    }
    EXPECT_NE(bytes.find(openId), std::string::npos) << "the database was read";
    for (const std::string& t : tokens) EXPECT_EQ(bytes.find(t), std::string::npos);
}

TEST_P(BackendServerTest, ATokenExpiresAfterItsLifetime) {
    const Reply granted = login("Androidaaa");
    const std::string openId = granted.body["openid"], token = granted.body["token"];
    backend.advance(std::chrono::hours(24 * 30) - std::chrono::minutes(1));
    EXPECT_EQ(post(kScanPath, scan(openId, token, 101)).state(), 0) << "a minute short of 30 days, the token is good";
    backend.advance(std::chrono::minutes(2));
    const Reply late = post(kScanPath, scan(openId, token, 102));
    EXPECT_EQ(late.state(), State::kUnknownToken) << late.body;
    EXPECT_NE(late.body.value("msg", "").find("expired"), std::string::npos) << late.body;
    // A new login brings a good token again.
    const Reply fresh = login("Androidaaa");
    EXPECT_EQ(post(kScanPath, scan(openId, fresh.body["token"], 103)).state(), 0);
    EXPECT_EQ(*backend.store().countPosts("scan"), 2);
}

TEST_P(BackendServerTest, ALogoutWithdrawsTheToken) {
    const Reply granted = login("Androidaaa");
    const std::string openId = granted.body["openid"], token = granted.body["token"];
    EXPECT_EQ(post("/Account/AccountLogout", signedForm({"openId", openId, "token", token})).state(), 0);
    EXPECT_EQ(post(kScanPath, scan(openId, token)).state(), State::kUnknownToken);
    EXPECT_EQ(post("/Account/AccountLogout", signedForm({"openId", openId, "token", token})).state(), State::kUnknownToken);
}

TEST_P(BackendServerTest, BadPostsAreRefusedAndNothingIsStored) {
    const Reply granted = login("Androidaaa");
    const std::string openId = granted.body["openid"], token = granted.body["token"];
    const Reply stranger = login("Androidbbb");
    const std::string strangerToken = stranger.body["token"];
    const std::int64_t t = now();

    Fields tampered = scan(openId, token);
    tampered[1].second = "102";  // productId changed after signing
    Fields upperSign = scan(openId, token);
    for (char& c : upperSign.back().second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Fields twice = scan(openId, token);
    twice.insert(twice.begin(), {"token", token});
    Fields missingToken = signedForm({"openId", openId, "productId", 101, "productName", "t"});
    Fields manyFields = signedForm({"openId", openId, "productId", 101, "productName", "t", "token", token});
    for (int i = 0; i < 27; ++i) manyFields.insert(manyFields.begin(), {"x" + std::to_string(i), "1"});
    std::string bigBody = engine::HttpRequest::formEncode(scan(openId, token)) + "&pad=" + std::string(70 * 1024, 'a');

    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int state;
        httplib::Headers headers = {};
    };
    auto form = [](const Fields& f) { return engine::HttpRequest::formEncode(f); };
    const Case cases[] = {
        {"forged sign", kScanPath, form(tampered), State::kWrongSign},
        {"sign in upper case", kScanPath, form(upperSign), State::kWrongSign},
        {"no sign", kScanPath, form(Fields(tampered.begin(), tampered.end() - 1)), State::kMalformed},
        {"stale by 11 minutes", kScanPath, form(scan(openId, token, 101, t - 11 * kMinute)), State::kStale},
        {"11 minutes ahead", kScanPath, form(scan(openId, token, 101, t + 11 * kMinute)), State::kStale},
        {"stale login", "/Account/AccountLogin", form(signedForm({"type", 0, "deviceId", "Androidccc"}, t - 11 * kMinute)),
         State::kStale},
        {"no token", kScanPath, form(scan(openId, "")), State::kUnknownToken},
        {"a token never issued", kScanPath, form(scan(openId, "0123456789abcdef0123456789abcdef")), State::kUnknownToken},
        {"another device's token", kScanPath, form(scan(openId, strangerToken)), State::kUnknownToken},
        {"an open id never given", kScanPath, form(scan("feedfeedfeedfeedfeedfeedfeedfeed", token)), State::kUnknownToken},
        {"start report of another device", "/api/PointHandle/StartApp",
         form(signedForm({"openId", openId, "deviceId", "Androidbbb", "deviceModel", "m", "token", token})), State::kMalformed},
        {"a field twice", kScanPath, form(twice), State::kMalformed},
        {"a missing field", kScanPath, form(missingToken), State::kMalformed},
        {"productId not a number", kScanPath,
         form(signedForm({"openId", openId, "productId", "12ab", "productName", "t", "token", token})), State::kMalformed},
        {"productId past 32 bits", kScanPath,
         form(signedForm({"openId", openId, "productId", "4294967296", "productName", "t", "token", token})),
         State::kMalformed},
        {"timer not a number", kScanPath,
         "openId=" + openId + "&productId=1&productName=t&token=" + token + "&timer=soon&sign=" +
             expectedSign({{"openId", openId}, {"productId", "1"}, {"productName", "t"}, {"token", token}, {"timer", "soon"}}),
         State::kMalformed},
        {"a login of another type", "/Account/AccountLogin", form(signedForm({"type", 1, "deviceId", "Androidccc"})),
         State::kMalformed},
        {"an empty device id", "/Account/AccountLogin", form(signedForm({"type", 0, "deviceId", ""})), State::kMalformed},
        {"a broken escape", kScanPath, "openId=%4&sign=x", State::kMalformed},
        {"a value that is not UTF-8", kScanPath, "openId=%FF%FE&sign=x", State::kMalformed},
        {"a NUL in a value", kScanPath, "openId=a%00b&sign=x", State::kMalformed},
        {"an empty body", kScanPath, "", State::kMalformed},
        {"33 fields", kScanPath, form(manyFields), State::kTooLarge},
        {"a body over 64 KiB", kScanPath, bigBody, State::kTooLarge},
        // A good post, but compressed (as it says): never inflated.
        {"a gzip body", kScanPath, form(scan(openId, token, 104)), State::kMalformed, {{"Content-Encoding", "gzip"}}},
        {"a brotli body", kScanPath, form(scan(openId, token, 105)), State::kMalformed, {{"Content-Encoding", "br"}}},
        {"an identity encoding", kScanPath, form(scan(openId, token, 106)), State::kMalformed,
         {{"Content-Encoding", "identity"}}},
    };
    const std::int64_t before = stored();
    for (const Case& c : cases) {
        const Reply r = postBody(c.path, c.body, c.headers);
        EXPECT_EQ(r.status, 200) << c.what;
        EXPECT_EQ(r.state(), c.state) << c.what << ": " << r.body;
        EXPECT_TRUE(r.body["msg"].is_string() && !r.body["msg"].get<std::string>().empty()) << c.what;
        EXPECT_EQ(r.body.dump().find(token), std::string::npos) << c.what;
    }
    EXPECT_EQ(stored(), before);

    // At the limits themselves a post is taken: 9 minutes off, exactly 32 fields.
    EXPECT_EQ(post(kScanPath, scan(openId, token, 101, t - 9 * kMinute)).state(), 0);
    manyFields.erase(manyFields.begin());
    EXPECT_EQ(manyFields.size(), 32u);
    manyFields = signedForm([&] {
        PostObjects objects;
        for (std::size_t i = 0; i + 2 < manyFields.size(); ++i) {
            objects.emplace_back(manyFields[i].first);
            objects.emplace_back(manyFields[i].second);
        }
        return objects;
    }());
    EXPECT_EQ(post(kScanPath, manyFields).state(), 0);
}

TEST_P(BackendServerTest, APostIsTakenOnceOnly) {
    const Reply granted = login("Androidaaa");
    const Fields report = scan(granted.body["openid"], granted.body["token"]);
    EXPECT_EQ(post(kScanPath, report).state(), 0);
    const Reply replay = post(kScanPath, report);
    EXPECT_EQ(replay.status, 200);
    EXPECT_EQ(replay.state(), State::kReplayed);
    // A login replayed gives away no token.
    const Fields loginForm = signedForm({"type", 0, "deviceId", "Androidzzz"});
    EXPECT_EQ(post("/Account/AccountLogin", loginForm).state(), 0);
    const Reply loginReplay = post("/Account/AccountLogin", loginForm);
    EXPECT_EQ(loginReplay.state(), State::kReplayed);
    EXPECT_FALSE(loginReplay.body.contains("token"));
    EXPECT_EQ(*backend.store().countPosts("scan"), 1);
    EXPECT_EQ(*backend.store().countPosts("login"), 2);
}

TEST_P(BackendServerTest, ALoggedValueCannotBeginALineOfItsOwn) {
    // A field name with a line break and an escape sequence in it, in a post that is refused.
    const std::string forged = "x%0Aostrel-backend: refused nothing%0D%1B[2J";
    EXPECT_EQ(postBody(kScanPath, forged + "=1&sign=x").state(), State::kMalformed);
    EXPECT_EQ(postBody(kScanPath, "a=1&" + forged + "=2&" + forged + "=3").state(), State::kMalformed);
    const auto notes = backend.notes();
    ASSERT_GE(notes.size(), 2u);
    bool escaped = false;
    for (const auto& line : notes) {
        EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
        escaped = escaped || line.find("x\\nostrel-backend: refused nothing\\r\\x1b[2J") != std::string::npos;
    }
    EXPECT_TRUE(escaped) << notes.back();
}

TEST_P(BackendServerTest, AHugeDeclaredBodyIsRefusedWithoutBeingRead) {
    // A head announcing 1 GiB: the refusal comes without waiting for the body.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(backend.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request =
        "POST /api/PointHandle/ScanProduct HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 1073741824\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"state\":2"), std::string::npos) << answer;
    EXPECT_EQ(stored(), 0);
}

TEST_P(BackendServerTest, RetentionRemovesOldReportsInBatches) {
    const Reply granted = login("Androidaaa");
    const std::string openId = granted.body["openid"], token = granted.body["token"];
    for (int i = 0; i < 5; ++i) ASSERT_EQ(post(kScanPath, scan(openId, token, 200 + i)).state(), 0);
    backend.advance(std::chrono::hours(24 * 3));
    const Reply later = login("Androidaaa");
    ASSERT_EQ(post(kScanPath, scan(openId, later.body["token"], 300)).state(), 0);
    backend.advance(std::chrono::hours(24 * 2));

    // Keeping 4 days removes the login and the five scans of 5 days ago, nothing later.
    auto removed = BackendServer::removeOldReports(backend.store(), 4);
    ASSERT_TRUE(removed) << removed.error().text();
    EXPECT_EQ(*removed, 6);
    const auto kept = backend.posts();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].kind, "login");
    EXPECT_EQ(kept[1].productId, 300);
    EXPECT_EQ(*BackendServer::removeOldReports(backend.store(), 4), 0);
    // Reports still come in, and the device keeps its open id.
    EXPECT_EQ(post(kScanPath, scan(openId, later.body["token"], 301)).state(), 0);
    EXPECT_EQ(login("Androidaaa").body["openid"], openId);
}

TEST_P(BackendServerTest, ReportsCoverDaysAndProducts) {
    const Reply a = login("Androidaaa");
    const Reply b = login("Androidbbb");
    auto scanAs = [&](const Reply& who, int product) {
        return post(kScanPath, scan(who.body["openid"], who.body["token"], product)).state();
    };
    ASSERT_EQ(scanAs(a, 101), 0);
    ASSERT_EQ(scanAs(b, 101), 0);
    ASSERT_EQ(scanAs(a, 102), 0);
    const std::string day1 = BackendStore::timeText(backend.now()).substr(0, 10);
    backend.advance(std::chrono::hours(24));
    const Reply a2 = login("Androidaaa");
    ASSERT_EQ(scanAs(a2, 101), 0);
    const std::string day2 = BackendStore::timeText(backend.now()).substr(0, 10);

    auto summary = backend.store().summary({});
    ASSERT_TRUE(summary) << summary.error().text();
    ASSERT_EQ(summary->products.size(), 3u);
    EXPECT_EQ(summary->products[0].day, day1);
    EXPECT_EQ(summary->products[0].productId, 101);
    EXPECT_EQ(summary->products[0].scans, 2);
    EXPECT_EQ(summary->products[0].devices, 2);
    EXPECT_EQ(summary->products[1].productId, 102);
    EXPECT_EQ(summary->products[2].day, day2);
    EXPECT_EQ(summary->products[2].devices, 1);
    ASSERT_EQ(summary->days.size(), 2u);
    EXPECT_EQ(summary->days[0].devices, 2);
    EXPECT_EQ(summary->days[0].logins, 2);
    EXPECT_EQ(summary->days[0].scans, 3);
    EXPECT_EQ(summary->days[1].logins, 1);

    ReportFilter second;
    second.since = *BackendStore::dayStart(day2);
    EXPECT_EQ(backend.store().posts(second)->size(), 2u);
    ReportFilter first;
    first.until = *BackendStore::dayStart(day1, 1);
    EXPECT_EQ(backend.store().posts(first)->size(), 5u);
    ReportFilter product;
    product.product = 101;
    EXPECT_EQ(backend.store().posts(product)->size(), 3u);
    EXPECT_EQ(backend.store().summary(product)->products.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Stores, BackendServerTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         backendtest::storeParamName);

// Opens a database and tells what it makes of it.
std::string openFailure(const std::string& db) {
    auto store = BackendStore::open(db);
    return store ? std::string() : store.error().text();
}

TEST(BackendOptionsTest, AddressesAndDatabasesAreCheckedBeforeServing) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:8801", true, "127.0.0.1", 8801}, {"[::1]:0", true, "::1", 0},      {"0.0.0.0:65535", true, "0.0.0.0", 65535},
        {"localhost:5094", true, "localhost", 5094}, {"127.0.0.1", false, "", 0},      {":8801", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},           {"127.0.0.1:-1", false, "", 0},    {"127.0.0.1:80x", false, "", 0},
        {"::1:8801", false, "", 0},                  {"[::1:8801", false, "", 0},
    };
    for (const Case& c : cases) {
        auto e = parseEndpoint(c.text);
        EXPECT_EQ(e.ok(), c.ok) << c.text;
        if (e && c.ok) {
            EXPECT_EQ(e->host, c.host);
            EXPECT_EQ(e->port, c.port);
        }
    }

    const auto folder = std::filesystem::temp_directory_path() / ("ostrel-backend-options-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "notes.db") << "not a database, just notes\n";
    {
        // A database of some other program.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "other.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE songs(title TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    struct Bad {
        ServerOptions options;
        const char* says;
    };
    auto at = [&](const std::string& db) {
        ServerOptions o;
        o.db = db.find("://") == std::string::npos ? (folder / db).string() : db;
        o.listen = Endpoint{"127.0.0.1", 0};
        return o;
    };
    std::vector<Bad> bad;
    bad.push_back({at("notes.db"), "not a usable SQLite database"});
    bad.push_back({at("other.db"), "not a database of this backend"});
    bad.push_back({at("missing-folder/x.db"), "x.db"});
    bad.push_back({at("ok.db"), "either one port"});
    bad.back().options.account = Endpoint{"127.0.0.1", 0};
    bad.push_back({at("ok.db"), "both a certificate and a private key"});
    bad.back().options.tlsCert = folder / "cert.pem";
    bad.push_back({at("ok.db"), "not a usable certificate"});
    bad.back().options.tlsCert = folder / "notes.db";
    bad.back().options.tlsKey = folder / "notes.db";
    bad.push_back({at("ok.db"), "cannot listen there"});
    bad.back().options.listen = Endpoint{"192.0.2.1", 0};
    bad.push_back({at("postgresql://ostrel:secret@127.0.0.1:1/x"), "holds a password"});
    bad.push_back({at("postgresql://ostrel@127.0.0.1:1/x"), "the database is unreachable"});
    bad.push_back({at("postgresql://ostrel@[::1/x"), "postgresql://ostrel@[::1/x"});
    for (auto& b : bad) {
        auto started = BackendServer::start(std::move(b.options));
        ASSERT_FALSE(started) << b.says;
        EXPECT_NE(started.error().text().find(b.says), std::string::npos) << started.error().text();
    }
    EXPECT_FALSE(BackendStore::open((folder / "never-made.db").string(), {}, true)) << "a report needs an existing database";
    std::filesystem::remove_all(folder);
}

TEST(BackendSchemaTest, AnOlderSchemaIsBroughtUpToDateAndANewerOneRefused) {
    const auto folder = std::filesystem::temp_directory_path() / ("ostrel-backend-schema-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string old = (folder / "old.db").string();
    {
        // A database as the first version of the backend made it: no schema version, no indexes.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA application_id=1330861122;"
                               "CREATE TABLE devices(open_id TEXT PRIMARY KEY, device_id TEXT NOT NULL UNIQUE, nickname TEXT "
                               "NOT NULL, created_at TEXT NOT NULL);"
                               "CREATE TABLE tokens(token_md5 TEXT PRIMARY KEY, open_id TEXT NOT NULL REFERENCES "
                               "devices(open_id), issued_at TEXT NOT NULL, revoked_at TEXT);"
                               "CREATE TABLE posts(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, device_id TEXT NOT NULL, open_id "
                               "TEXT NOT NULL, nickname TEXT, device_model TEXT, product_id INTEGER, product_name TEXT, timer "
                               "INTEGER NOT NULL, sign TEXT NOT NULL UNIQUE, at TEXT NOT NULL);"
                               "INSERT INTO devices VALUES('o1', 'Androidold', 'n', '2026-01-01T00:00:00.000Z');"
                               "INSERT INTO posts(kind, device_id, open_id, timer, sign, at) VALUES('login', 'Androidold', "
                               "'o1', 1, 's1', '2026-01-01T00:00:00.000Z');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    {
        auto store = BackendStore::open(old);
        ASSERT_TRUE(store) << store.error().text();
        EXPECT_EQ(*(*store)->countPosts(), 1);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT (SELECT user_version FROM pragma_user_version), count(*) FROM sqlite_master WHERE type = 'index' AND name IN ('posts_at', 'tokens_open_id')", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s, 0), BackendStore::kSchemaVersion);
        EXPECT_EQ(sqlite3_column_int(s, 1), 2);
        sqlite3_finalize(s);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_NE(openFailure(old).find("its schema is version 99, newer than this backend knows (2)"), std::string::npos)
        << openFailure(old);

    auto& pg = testfixtures::sharedPostgres();
    const std::string url = pg.createDatabase("schema_newer");
    {
        auto store = BackendStore::open(url);
        ASSERT_TRUE(store) << store.error().text();
    }
    ASSERT_EQ(pg.sql("schema_newer", "SELECT max(version) FROM schema_version").out, "2\n");
    ASSERT_EQ(pg.sql("schema_newer", "INSERT INTO schema_version VALUES(3)").status, 0);
    EXPECT_NE(openFailure(url).find("its schema is version 3, newer than this backend knows (2)"), std::string::npos) << openFailure(url);
    EXPECT_NE(BackendStore::open(url, {}, true).error().text().find("newer than this backend knows"), std::string::npos);
    // A database of some other program.
    pg.createDatabase("someone_else");
    ASSERT_EQ(pg.sql("someone_else", "CREATE TABLE songs(title text)").status, 0);
    EXPECT_NE(BackendStore::open(pg.url("someone_else"), {}, true).error().text().find("not a database of this backend"),
              std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(BackendSchemaTest, TheSqliteDatabaseIsOwnerOnly) {
    const auto folder = std::filesystem::temp_directory_path() / ("ostrel-backend-mode-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto mode = [](const std::filesystem::path& p) {
        struct stat info {};
        return ::stat(p.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    };
    const std::string fresh = (folder / "fresh.db").string();
    {
        auto store = BackendStore::open(fresh);
        ASSERT_TRUE(store) << store.error().text();
        ASSERT_EQ((*store)->login("Androidaaa", 1, "sign-1").index(), 0u);
        EXPECT_EQ(mode(fresh), 0600);
        EXPECT_EQ(mode(fresh + "-wal"), 0600);
        EXPECT_EQ(mode(fresh + "-shm"), 0600);
    }
    // One an operator left readable by all is made owner-only, and the operator told.
    ::chmod(fresh.c_str(), 0644);
    std::vector<std::string> notes;
    StoreOptions options;
    options.note = [&](const std::string& line) { notes.push_back(line); };
    ASSERT_TRUE(BackendStore::open(fresh, options));
    EXPECT_EQ(mode(fresh), 0600);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("was readable by others; it is now owner-only"), std::string::npos) << notes[0];
    std::filesystem::remove_all(folder);
}

}  // namespace
