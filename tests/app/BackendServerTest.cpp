// The reference backend against forged, replayed, stale, unauthenticated, oversized and
// malformed posts: each refused with HTTP 200, its state and a message, and nothing stored;
// and the guest identities and tokens it hands out.
#include "tools/ostrel-backend/BackendServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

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

namespace {

using Fields = engine::HttpRequest::Fields;

// Posts signed forms over real HTTP to a backend running inside the test process, then checks the
// JSON state of the answer and the number of rows in its store. Form fields come from the app's
// own BuildForm, are URL-encoded into a body and come back as a Reply, so client and server
// signing are tested against each other. A login has to come before a scan, because the scan form
// needs the open id and token from the login's answer. The refused-body test talks through a raw
// socket, and the options test at the end works without the fixture.
class BackendServerTest : public ::testing::Test {
protected:
    // A failed connection leaves status at 0 and body null. state() needs a JSON object: it gives
    // -1 when the object has no "state" and throws on other kinds of value, so the tests look at
    // status first where that matters.
    struct Reply {
        int status = 0;
        nlohmann::json body;
        int state() const { return body.value("state", -1); }
    };

    // Takes the body as raw text so that broken escapes, empty bodies and oversized ones can be
    // sent exactly as written. post() is the route for well-formed fields.
    Reply postBody(const std::string& path, const std::string& body) {
        httplib::Client http("127.0.0.1", backend.port());
        auto res = http.Post(path.c_str(), body, "application/x-www-form-urlencoded");
        if (!res) return {};
        // Parsing with exceptions off turns an answer that is not JSON into a discarded value
        // instead of throwing here.
        return {res->status, nlohmann::json::parse(res->body, nullptr, false)};
    }
    Reply post(const std::string& path, const Fields& fields) { return postBody(path, engine::HttpRequest::formEncode(fields)); }
    // Signed as the app signs, at `timer` (now by default).
    static Fields signedForm(const PostObjects& objects, std::int64_t timer = AppNetManager::CurrentTimer()) {
        // The objects alternate name and value, and BuildForm puts the timer and the sign after
        // them. Tests rely on that order when they change a field by index or take the sign from
        // the end.
        return *AppNetManager::BuildForm(objects, timer);
    }
    Reply login(const std::string& deviceId, std::int64_t timer = AppNetManager::CurrentTimer()) {
        return post("/Account/AccountLogin", signedForm({"type", 0, "deviceId", deviceId}, timer));
    }
    Fields scan(const std::string& openId, const std::string& token, int productId = 101,
                std::int64_t timer = AppNetManager::CurrentTimer()) {
        return signedForm({"openId", openId, "productId", productId, "productName", "tyrannosaurus", "token", token}, timer);
    }
    std::int64_t stored() { return *backend.store().countPosts(); }

    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // database. The test's name goes into the folder name and keeps tests apart within one
    // process.
    backendtest::LoopbackBackend backend{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(BackendServerTest, ADeviceKeepsItsOpenIdAndGetsAFreshTokenEachLogin) {
    const Reply first = login("Androidaaa");
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.state(), 0) << first.body;
    // regex_match compares the whole string, so this demands exactly 32 lower-case hex digits.
    const std::regex hex32("[0-9a-f]{32}");
    const std::string openId = first.body["openid"], token = first.body["token"];
    EXPECT_TRUE(std::regex_match(openId, hex32));
    EXPECT_TRUE(std::regex_match(token, hex32));
    EXPECT_EQ(first.body["nickname"], "游客" + openId.substr(0, 6));

    const Reply again = login("Androidaaa");
    EXPECT_EQ(again.body["openid"], openId);
    EXPECT_NE(again.body["token"], token);
    const Reply other = login("Androidbbb");
    EXPECT_NE(other.body["openid"], openId);

    // Both tokens of the device stay good for its reports.
    EXPECT_EQ(post("/api/PointHandle/ScanProduct", scan(openId, token)).state(), 0);
    EXPECT_EQ(post("/api/PointHandle/ScanProduct", scan(openId, again.body["token"], 102)).state(), 0);
    // Three logins and two scans make five: a login counts as a stored post too.
    EXPECT_EQ(stored(), 5);

    // The database holds no token.
    backend.server().stop();
    // The server is stopped before its files are read. The write-ahead log is searched as well,
    // because SQLite can keep recent rows there before they reach the main file; if there is no
    // such file, the stream adds nothing.
    std::ifstream in(backend.db(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ifstream wal(backend.db().string() + "-wal", std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(wal), {});
    // Finding the open id proves the search works on real content. Without this check, the token's
    // absence below would also pass on empty or unreadable files.
    EXPECT_NE(bytes.find(openId), std::string::npos) << "the files were read";
    EXPECT_EQ(bytes.find(token), std::string::npos);
}

TEST_F(BackendServerTest, BadPostsAreRefusedAndNothingIsStored) {
    const Reply granted = login("Androidaaa");
    const std::string openId = granted.body["openid"], token = granted.body["token"];
    const Reply stranger = login("Androidbbb");
    const std::string strangerToken = stranger.body["token"];
    const std::int64_t now = AppNetManager::CurrentTimer();
    // The timer counts ten million units a second, so a minute is 600,000,000 units and the 11
    // minutes used below are 6,600,000,000.
    const std::int64_t minute = 60LL * 10'000'000;

    Fields tampered = scan(openId, token);
    // Index 1 is productId because the form keeps the order given in scan(). The sign still covers
    // 101, so the server's own computation no longer matches it.
    tampered[1].second = "102";  // productId changed after signing
    Fields upperSign = scan(openId, token);
    // The sign is the last field. The cast to unsigned char is needed because toupper is undefined
    // for negative char values.
    for (char& c : upperSign.back().second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Fields twice = scan(openId, token);
    // The copy is added after signing, yet the expected state is kMalformed and not kWrongSign: a
    // repeated field is refused whatever its sign says.
    twice.insert(twice.begin(), {"token", token});
    // Signed correctly without a token, so the absent field is the sole reason for refusal.
    Fields missingToken = signedForm({"openId", openId, "productId", 101, "productName", "t"});
    Fields manyFields = signedForm({"openId", openId, "productId", 101, "productName", "t", "token", token});
    // Four fields plus timer and sign make 6, and 27 more make 33, one past the limit. The extras
    // are not covered by the sign, so kTooLarge also shows that the count outranks the sign check.
    for (int i = 0; i < 27; ++i) manyFields.insert(manyFields.begin(), {"x" + std::to_string(i), "1"});
    // The padding alone is 71,680 bytes, already above the 65,536 of 64 KiB.
    std::string bigBody = engine::HttpRequest::formEncode(scan(openId, token)) + "&pad=" + std::string(70 * 1024, 'a');

    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int state;
    };
    auto form = [](const Fields& f) { return engine::HttpRequest::formEncode(f); };
    const std::string scanPath = "/api/PointHandle/ScanProduct";
    // Each row should have one fault that decides its state, so forms are signed after the bad
    // value is put in unless the sign itself is under test. The "soon" timer needs expectedSign
    // directly, since signedForm takes an integer timer. 4294967296 is 2^32, the first value that
    // no longer fits in 32 bits. An unknown token, another device's token and an unknown open id
    // share one state, so the answer does not tell them apart.
    const Case cases[] = {
        {"forged sign", scanPath, form(tampered), State::kWrongSign},
        {"sign in upper case", scanPath, form(upperSign), State::kWrongSign},
        {"no sign", scanPath, form(Fields(tampered.begin(), tampered.end() - 1)), State::kMalformed},
        {"stale by 11 minutes", scanPath, form(scan(openId, token, 101, now - 11 * minute)), State::kStale},
        {"11 minutes ahead", scanPath, form(scan(openId, token, 101, now + 11 * minute)), State::kStale},
        {"stale login", "/Account/AccountLogin", form(signedForm({"type", 0, "deviceId", "Androidccc"}, now - 11 * minute)),
         State::kStale},
        {"no token", scanPath, form(scan(openId, "")), State::kUnknownToken},
        {"a token never issued", scanPath, form(scan(openId, "0123456789abcdef0123456789abcdef")), State::kUnknownToken},
        {"another device's token", scanPath, form(scan(openId, strangerToken)), State::kUnknownToken},
        {"an open id never given", scanPath, form(scan("feedfeedfeedfeedfeedfeedfeedfeed", token)), State::kUnknownToken},
        {"start report of another device", "/api/PointHandle/StartApp",
         form(signedForm({"openId", openId, "deviceId", "Androidbbb", "deviceModel", "m", "token", token})), State::kMalformed},
        {"a field twice", scanPath, form(twice), State::kMalformed},
        {"a missing field", scanPath, form(missingToken), State::kMalformed},
        {"productId not a number", scanPath,
         form(signedForm({"openId", openId, "productId", "12ab", "productName", "t", "token", token})), State::kMalformed},
        {"productId past 32 bits", scanPath,
         form(signedForm({"openId", openId, "productId", "4294967296", "productName", "t", "token", token})),
         State::kMalformed},
        {"timer not a number", scanPath,
         "openId=" + openId + "&productId=1&productName=t&token=" + token + "&timer=soon&sign=" +
             expectedSign({{"openId", openId}, {"productId", "1"}, {"productName", "t"}, {"token", token}, {"timer", "soon"}}),
         State::kMalformed},
        {"a login of another type", "/Account/AccountLogin", form(signedForm({"type", 1, "deviceId", "Androidccc"})),
         State::kMalformed},
        {"an empty device id", "/Account/AccountLogin", form(signedForm({"type", 0, "deviceId", ""})), State::kMalformed},
        {"a broken escape", scanPath, "openId=%4&sign=x", State::kMalformed},
        {"a value that is not UTF-8", scanPath, "openId=%FF%FE&sign=x", State::kMalformed},
        {"a NUL in a value", scanPath, "openId=a%00b&sign=x", State::kMalformed},
        {"an empty body", scanPath, "", State::kMalformed},
        {"33 fields", scanPath, form(manyFields), State::kTooLarge},
        {"a body over 64 KiB", scanPath, bigBody, State::kTooLarge},
    };
    // Two logins are already stored, so the check after the loop compares with this count and not
    // with zero.
    const std::int64_t before = stored();
    for (const Case& c : cases) {
        const Reply r = postBody(c.path, c.body);
        EXPECT_EQ(r.status, 200) << c.what;
        EXPECT_EQ(r.state(), c.state) << c.what << ": " << r.body;
        EXPECT_TRUE(r.body["msg"].is_string() && !r.body["msg"].get<std::string>().empty()) << c.what;
        // A refusal must not repeat the token, not even inside its message.
        EXPECT_EQ(r.body.dump().find(token), std::string::npos) << c.what;
    }
    EXPECT_EQ(stored(), before);

    // At the limits themselves a post is taken: 9 minutes off, exactly 32 fields.
    EXPECT_EQ(post(scanPath, scan(openId, token, 101, now - 9 * minute)).state(), 0);
    // Dropping one extra field leaves 33 - 1 = 32, but the sign does not cover the other 26
    // extras, so the form has to be signed again.
    manyFields.erase(manyFields.begin());
    EXPECT_EQ(manyFields.size(), 32u);
    // The lambda reads the old list before the assignment replaces it. It skips the last two
    // fields, the old timer and sign, and passes on 30; BuildForm adds a new pair and the total is
    // 32 again. Writing the bound as i + 2 keeps the unsigned size from wrapping below zero.
    manyFields = signedForm([&] {
        PostObjects objects;
        for (std::size_t i = 0; i + 2 < manyFields.size(); ++i) {
            objects.emplace_back(manyFields[i].first);
            objects.emplace_back(manyFields[i].second);
        }
        return objects;
    }());
    // State 0 also shows that extra fields with unknown names are accepted when the sign covers
    // them.
    EXPECT_EQ(post(scanPath, manyFields).state(), 0);
}

TEST_F(BackendServerTest, APostIsTakenOnceOnly) {
    const Reply granted = login("Androidaaa");
    // The form is built once and posted twice, so timer and sign are identical. Building it anew
    // would give another timer and would not test a replay.
    const Fields report = scan(granted.body["openid"], granted.body["token"]);
    EXPECT_EQ(post("/api/PointHandle/ScanProduct", report).state(), 0);
    const Reply replay = post("/api/PointHandle/ScanProduct", report);
    EXPECT_EQ(replay.status, 200);
    EXPECT_EQ(replay.state(), State::kReplayed);
    // A login replayed gives away no token.
    const Fields loginForm = signedForm({"type", 0, "deviceId", "Androidzzz"});
    EXPECT_EQ(post("/Account/AccountLogin", loginForm).state(), 0);
    const Reply loginReplay = post("/Account/AccountLogin", loginForm);
    EXPECT_EQ(loginReplay.state(), State::kReplayed);
    EXPECT_FALSE(loginReplay.body.contains("token"));
    EXPECT_EQ(*backend.store().countPosts("scan"), 1);
    // The two logins are Androidaaa and the first Androidzzz; the replayed one left no row.
    EXPECT_EQ(*backend.store().countPosts("login"), 2);
}

TEST_F(BackendServerTest, AHugeDeclaredBodyIsRefusedWithoutBeingRead) {
    // A head announcing 1 GiB: the refusal comes without waiting for the body.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(backend.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The head ends with the blank line and no body byte follows. A server that waited for the
    // declared 1,073,741,824 bytes would not answer.
    const std::string request =
        "POST /api/PointHandle/ScanProduct HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 1073741824\r\n\r\n";
    // MSG_NOSIGNAL makes a connection closed by the peer show up as a failed send instead of a
    // SIGPIPE that would end the test program.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // Limits each recv to ten seconds, so a server that stays silent fails the test instead of
    // hanging it.
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    char buffer[4096];
    // Reads until the server closes the connection (0) or an error or timeout occurs (-1), so the
    // answer may arrive in several pieces.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"state\":2"), std::string::npos) << answer;
    EXPECT_EQ(stored(), 0);
}

TEST(BackendOptionsTest, AddressesAndDatabasesAreCheckedBeforeServing) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    // Ports run from 0 to 65535, and 0 is valid because it asks the system for a free port. An
    // IPv6 host needs brackets, which are stripped from the parsed host; without them the colon
    // before the port would be ambiguous.
    const Case cases[] = {
        {"127.0.0.1:8801", true, "127.0.0.1", 8801}, {"[::1]:0", true, "::1", 0},      {"0.0.0.0:65535", true, "0.0.0.0", 65535},
        {"localhost:5094", true, "localhost", 5094}, {"127.0.0.1", false, "", 0},      {":8801", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},           {"127.0.0.1:-1", false, "", 0},    {"127.0.0.1:80x", false, "", 0},
        {"::1:8801", false, "", 0},                  {"[::1:8801", false, "", 0},
    };
    for (const Case& c : cases) {
        auto e = parseEndpoint(c.text);
        EXPECT_EQ(e.ok(), c.ok) << c.text;
        // Host and port are compared when parsing succeeded and was meant to, so a wrong result is
        // reported once by the check above and a failed one is not dereferenced.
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
        // A well-formed SQLite file with a foreign table, so the refusal must come from looking at
        // the contents and not from failing to open it.
        ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE songs(title TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    struct Bad {
        ServerOptions options;
        const char* says;
    };
    // Gives options that are complete apart from the database named, so a later change to one
    // member is the single reason for refusal.
    auto at = [&](const char* db) {
        ServerOptions o;
        o.db = folder / db;
        o.listen = Endpoint{"127.0.0.1", 0};
        return o;
    };
    std::vector<Bad> bad;
    bad.push_back({at("notes.db"), "not a usable SQLite database"});
    bad.push_back({at("other.db"), "not a database of this backend"});
    bad.push_back({at("missing-folder/x.db"), "x.db"});
    bad.push_back({at("ok.db"), "either one port"});
    // An account endpoint on top of the listen endpoint set by at() mixes the two ways of naming
    // ports.
    bad.back().options.account = Endpoint{"127.0.0.1", 0};
    bad.push_back({at("ok.db"), "both a certificate and a private key"});
    bad.back().options.tlsCert = folder / "cert.pem";
    bad.push_back({at("ok.db"), "not a usable certificate"});
    // Both paths are given, so the check for a pair passes, and the text file then fails when
    // loaded as a certificate.
    bad.back().options.tlsCert = folder / "notes.db";
    bad.back().options.tlsKey = folder / "notes.db";
    bad.push_back({at("ok.db"), "cannot listen there"});
    // The address comes from a block reserved for documentation, so a test machine is not expected
    // to own it and binding fails.
    bad.back().options.listen = Endpoint{"192.0.2.1", 0};
    for (auto& b : bad) {
        auto started = BackendServer::start(std::move(b.options));
        ASSERT_FALSE(started) << b.says;
        EXPECT_NE(started.error().text().find(b.says), std::string::npos) << started.error().text();
    }
    // The folder exists and the file does not, so the refusal is about the absent database itself.
    EXPECT_FALSE(BackendStore::open(folder / "never-made.db", true)) << "a report needs an existing database";
    std::filesystem::remove_all(folder);
}

}  // namespace
