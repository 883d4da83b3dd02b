// Several backend processes on one PostgreSQL database behave as one backend: a post replayed
// to another process is refused, a token issued by one is good on the others and a logout on
// one withdraws it for all; a kill -9 of one of three under load loses no acknowledged report
// and duplicates none. A lost database answers HTTP 500, never an acknowledgement, and the
// backend is back by itself once the database is.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "tests/app/BackendFixture.h"
#include "tests/fixtures/BackendProcess.h"
#include "tests/fixtures/PostgresServer.h"
#include "tests/fixtures/RunCommand.h"

namespace {

using namespace backendtest;
using Clock = std::chrono::steady_clock;

const std::string kScanPath = "/api/PointHandle/ScanProduct";

struct Posted {
    int status = 0;  // 0: no answer
    int state = -1;
};
Posted postForm(int port, const std::string& path, const AppNetManager::Form& form) {
    httplib::Client http("127.0.0.1", port);
    http.set_connection_timeout(5);
    http.set_read_timeout(10);
    auto res = http.Post(path.c_str(), engine::HttpRequest::formEncode(form), "application/x-www-form-urlencoded");
    if (!res) return {};
    return {res->status, nlohmann::json::parse(res->body, nullptr, false).value("state", -1)};
}
AppNetManager::Form signedNow(const PostObjects& objects, std::int64_t offset = 0) {
    return *AppNetManager::BuildForm(objects, AppNetManager::CurrentTimer() + offset);
}

class BackendClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        url = testfixtures::sharedPostgres().createDatabase(
            std::string("cluster_") + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 40));
        for (int i = 0; i < 3; ++i) {
            processes.push_back(std::make_unique<BackendProcess>(std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", url}));
            const std::string line = processes.back()->line();
            ASSERT_NE(line.find("database " + url), std::string::npos) << line;
            ports.push_back(portOf(urlsOf(line).at(0)));
        }
    }
    std::string url;
    std::vector<std::unique_ptr<BackendProcess>> processes;
    std::vector<int> ports;
};

TEST_F(BackendClusterTest, AReplayToAnotherProcessIsRefusedAndALogoutOnOneIsSeenByAll) {
    const auto login = postTo(ports[0], "/Account/AccountLogin", {"type", 0, "deviceId", "Androidcluster"});
    ASSERT_EQ(login.value("state", -1), 0) << login;
    const std::string openId = login["openid"], token = login["token"];

    // Issued by the first process, the token is good on the other two.
    const auto report = signedNow({"openId", openId, "productId", 101, "productName", "kite", "token", token});
    EXPECT_EQ(postForm(ports[1], kScanPath, report).state, 0);
    // The same post, replayed to the third process: refused.
    EXPECT_EQ(postForm(ports[2], kScanPath, report).state, 5);
    EXPECT_EQ(postForm(ports[0], kScanPath, report).state, 5);
    EXPECT_EQ(postTo(ports[2], "/api/PointHandle/StartApp",
                     {"openId", openId, "deviceId", "Androidcluster", "deviceModel", "Pixel", "token", token})
                  .value("state", -1),
              0);

    // A logout on the second process withdraws the token for all three.
    EXPECT_EQ(postTo(ports[1], "/Account/AccountLogout", {"openId", openId, "token", token}).value("state", -1), 0);
    for (int port : ports) {
        EXPECT_EQ(postTo(port, kScanPath, {"openId", openId, "productId", 102, "productName", "kite", "token", token}).value("state", -1),
                  6)
            << port;
    }
    // A new login on the third withdraws nothing but the old token, and its token is good on the first.
    const auto again = postTo(ports[2], "/Account/AccountLogin", {"type", 0, "deviceId", "Androidcluster"});
    EXPECT_EQ(again["openid"], openId);
    const std::string token2 = again["token"];
    EXPECT_EQ(postTo(ports[0], kScanPath, {"openId", openId, "productId", 103, "productName", "kite", "token", token2})
                  .value("state", -1),
              0);
    // The same window of time on every process.
    for (int port : ports) {
        const auto stale = signedNow({"openId", openId, "productId", 104, "productName", "kite", "token", token2},
                                     -11LL * 60 * 10'000'000);
        EXPECT_EQ(postForm(port, kScanPath, stale).state, 4) << port;
    }

    const auto out = testfixtures::runCommand(kBackend + " report --db '" + url + "'");
    ASSERT_EQ(out.status, 0) << out.out;
    std::vector<std::string> kinds;
    for (const auto& line : jsonLines(out.out)) kinds.push_back(line["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"login", "scan", "start", "logout", "login", "scan"}));
}

TEST_F(BackendClusterTest, AKillOfOneOfThreeLosesNoAcknowledgedReportAndDuplicatesNone) {
    const auto login = postTo(ports[0], "/Account/AccountLogin", {"type", 0, "deviceId", "Androidkill3"});
    ASSERT_EQ(login.value("state", -1), 0);
    const std::string openId = login["openid"], token = login["token"];
    std::array<std::atomic<bool>, 3> alive{true, true, true};

    // Six clients, two on each process, post scans with ids of their own. A post that gets no
    // answer goes again, the same signed form, to a process still alive: answered 0, or 5 when
    // the first try had been stored after all, it is acknowledged.
    std::mutex mutex;
    std::set<int> acknowledged;
    std::atomic<int> retried{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c) {
        clients.emplace_back([&, c] {
            for (int n = 0; !stop && n < 100000; ++n) {
                const int id = c * 1000000 + n;
                const auto form = signedNow({"openId", openId, "productId", id, "productName", "p", "token", token}, id);
                int target = c % 3;
                Posted got = postForm(ports[target], kScanPath, form);
                for (int tries = 0; got.status == 0 && tries < 10; ++tries) {
                    ++retried;
                    target = (target + 1) % 3;
                    if (!alive[target]) continue;
                    got = postForm(ports[target], kScanPath, form);
                    if (got.status == 200 && got.state == 5) got.state = 0;
                }
                if (got.status == 200 && got.state == 0) {
                    std::lock_guard lock(mutex);
                    acknowledged.insert(id);
                }
            }
        });
    }
    auto acked = [&] {
        std::lock_guard lock(mutex);
        return acknowledged.size();
    };
    auto waitFor = [&](std::size_t n) {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (acked() < n && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    waitFor(300);
    alive[1] = false;
    EXPECT_EQ(processes[1]->stop(SIGKILL), -1);
    const std::size_t atKill = acked();
    waitFor(atKill + 300);
    stop = true;
    for (auto& t : clients) t.join();
    ASSERT_GE(acked(), atKill + 300);

    auto store = ostrel::backend::BackendStore::open(url, {}, true);
    ASSERT_TRUE(store) << store.error().text();
    std::multiset<int> stored;
    ASSERT_TRUE((*store)->forEachPost({}, [&](const ostrel::backend::StoredPost& p) {
        if (p.kind == "scan") stored.insert(*p.productId);
    }));
    EXPECT_EQ(stored.size(), acknowledged.size()) << "retried " << retried;
    EXPECT_EQ(std::set<int>(stored.begin(), stored.end()), acknowledged);
}

TEST(BackendDatabaseLossTest, ALostDatabaseAnswers500AndTheBackendIsBackByItself) {
    testfixtures::PostgresServer pg("loss");
    const std::string url = pg.createDatabase("reports");
    std::vector<std::string> notes;
    std::mutex notesMutex;
    ostrel::backend::ServerOptions options;
    options.db = url;
    options.listen = ostrel::backend::Endpoint{"127.0.0.1", 0};
    options.threads = 2;
    options.dbConnections = 2;
    options.note = [&](const std::string& line) {
        std::lock_guard lock(notesMutex);
        notes.push_back(line);
    };
    auto server = ostrel::backend::BackendServer::start(options);
    ASSERT_TRUE(server) << server.error().text();
    const int port = portOf((*server)->pointUrl());
    const auto login = postTo(port, "/Account/AccountLogin", {"type", 0, "deviceId", "Androidloss"});
    ASSERT_EQ(login.value("state", -1), 0);
    const std::string openId = login["openid"], token = login["token"];
    int n = 0;
    std::set<int> acknowledged;
    auto scan = [&] {
        const int id = ++n;
        const Posted got = postForm(port, kScanPath, signedNow({"openId", openId, "productId", id, "productName", "p", "token", token}, id));
        if (got.status == 200 && got.state == 0) acknowledged.insert(id);
        return got;
    };
    ASSERT_EQ(scan().state, 0);

    pg.stop("immediate");
    // While the database is away, every post is answered HTTP 500 with state 100.
    for (int i = 0; i < 5; ++i) {
        const Posted got = scan();
        EXPECT_EQ(got.status, 500);
        EXPECT_EQ(got.state, 100);
    }
    pg.start();
    // Back by itself: a post soon succeeds again, and none fails in between but with a 500.
    Posted got;
    const auto until = Clock::now() + std::chrono::seconds(30);
    do {
        got = scan();
        if (got.state != 0) {
            EXPECT_EQ(got.status, 500);
        }
    } while (got.state != 0 && Clock::now() < until);
    ASSERT_EQ(got.state, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(scan().state, 0);

    std::set<int> stored;
    const auto posts = (*server)->store().posts();
    ASSERT_TRUE(posts) << posts.error().text();
    for (const auto& p : *posts) {
        if (p.kind == "scan") stored.insert(*p.productId);
    }
    EXPECT_EQ(stored, acknowledged);
    (*server)->stop();
    std::lock_guard lock(notesMutex);
    bool lost = false, back = false;
    for (const auto& line : notes) {
        lost = lost || line.find("ostrel-backend: lost the database") != std::string::npos;
        back = back || line == "ostrel-backend: the database is back";
    }
    EXPECT_TRUE(lost);
    EXPECT_TRUE(back);
}

}  // namespace
