// The ostrel-backend program as an operator runs it: the line it prints when it listens, the
// report of what it stored, a clean stop on SIGINT and SIGTERM, nothing acknowledged lost to
// a kill -9, two ports with HTTPS, and arguments it cannot use.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/AtomicFile.h"
#include "tests/fixtures/BackendProcess.h"
#include "tools/ostrel-backend/BackendStore.h"
#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/RunCommand.h"

namespace {

using namespace backendtest;

class BackendToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ostrel-backend-tool-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same number may have left, since old rows would
        // upset the counts.
        fs::remove_all(dir);
        fs::create_directories(dir);
        db = (dir / "backend.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string db;
};

TEST_F(BackendToolTest, ItSaysWhereItListensReportsWhatItStoredAndStopsCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        BackendProcess backend({"--listen", "127.0.0.1:0", "--db", db});
        const std::string line = backend.line();
        ASSERT_NE(line.find("ostrel-backend: listening on http://127.0.0.1:"), std::string::npos) << line;
        EXPECT_NE(line.find("(account and point), database " + db), std::string::npos) << line;
        const int port = portOf(urlsOf(line).at(0));

        const std::string device = "Androidtool" + std::to_string(signal);
        const auto login = postTo(port, "/Account/AccountLogin", {"type", 0, "deviceId", device});
        ASSERT_EQ(login.value("state", -1), 0) << login;
        const std::string openId = login["openid"], token = login["token"];
        EXPECT_EQ(postTo(port, "/api/PointHandle/StartApp",
                         {"openId", openId, "deviceId", device, "deviceModel", "Pixel 7", "token", token})
                      .value("state", -1),
                  0);
        for (int product : {101, 102, 101}) {
            EXPECT_EQ(postTo(port, "/api/PointHandle/ScanProduct",
                             {"openId", openId, "productId", product, "productName", product == 101 ? "霸王龙" : "kite", "token", token})
                          .value("state", -1),
                      0);
        }
        // A refused post says why on the program's output, without the token.
        EXPECT_EQ(postTo(port, "/api/PointHandle/ScanProduct", {"openId", openId, "productId", 1, "productName", "x", "token", "nope"})
                      .value("state", -1),
                  6);
        const std::string refusal = backend.line();
        EXPECT_NE(refusal.find("refused /api/PointHandle/ScanProduct from 127.0.0.1"), std::string::npos) << refusal;

        // The report reads the database while the backend runs.
        auto report = testfixtures::runCommand(kBackend + " report --db " + db);
        ASSERT_EQ(report.status, 0) << report.out;
        const auto lines = jsonLines(report.out);
        ASSERT_GE(lines.size(), 5u) << report.out;
        const auto& last5 = std::vector<nlohmann::json>(lines.end() - 5, lines.end());
        EXPECT_EQ(last5[0]["kind"], "login");
        EXPECT_EQ(last5[0]["deviceId"], device);
        EXPECT_EQ(last5[0]["openId"], openId);
        EXPECT_EQ(last5[1]["kind"], "start");
        EXPECT_EQ(last5[1]["deviceModel"], "Pixel 7");
        EXPECT_EQ(last5[2]["kind"], "scan");
        EXPECT_EQ(last5[2]["deviceId"], device);
        EXPECT_EQ(last5[2]["productId"], 101);
        EXPECT_EQ(last5[2]["productName"], "霸王龙");
        EXPECT_TRUE(std::regex_match(last5[4]["at"].get<std::string>(),
                                     std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z")));
        EXPECT_EQ(report.out.find(token), std::string::npos);

        // Per product and day, then per day (everything here happens on one day).
        auto summary = testfixtures::runCommand(kBackend + " report --db " + db + " --summary");
        ASSERT_EQ(summary.status, 0) << summary.out;
        const auto rows = jsonLines(summary.out);
        ASSERT_EQ(rows.size(), 3u) << summary.out;
        EXPECT_EQ(rows[0]["productId"], 101);
        EXPECT_EQ(rows[0]["productName"], "霸王龙");
        EXPECT_EQ(rows[0]["scans"], signal == SIGTERM ? 2 : 4);
        EXPECT_EQ(rows[0]["devices"], signal == SIGTERM ? 1 : 2);
        EXPECT_EQ(rows[1]["scans"], signal == SIGTERM ? 1 : 2);
        EXPECT_EQ(rows[2]["day"], rows[0]["day"]);
        EXPECT_FALSE(rows[2].contains("productId"));
        EXPECT_EQ(rows[2]["logins"], signal == SIGTERM ? 1 : 2);
        EXPECT_EQ(rows[2]["starts"], signal == SIGTERM ? 1 : 2);
        EXPECT_EQ(rows[2]["scans"], signal == SIGTERM ? 3 : 6);

        EXPECT_EQ(backend.stop(signal), 0);
        EXPECT_EQ(backend.line(), std::string("ostrel-backend: stopped (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + ")");
    }
}

TEST_F(BackendToolTest, AKillLosesNoAcknowledgedReport) {
    BackendProcess backend({"--listen", "127.0.0.1:0", "--db", db});
    const int port = portOf(urlsOf(backend.line()).at(0));
    const auto login = postTo(port, "/Account/AccountLogin", {"type", 0, "deviceId", "Androidkill"});
    ASSERT_EQ(login.value("state", -1), 0);
    const std::string openId = login["openid"], token = login["token"];

    // Four clients post scans with ids of their own until the backend is gone.
    std::mutex mutex;
    // Shared by the four client threads and by the waiting loop, so the mutex guards it until the
    // clients are joined.
    std::set<int> acknowledged;
    std::atomic<bool> gone{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            for (int n = 0; !gone; ++n) {
                // Gives each client a range of its own, so ids do not collide while n stays below
                // a million: client 2 sends 2000000, 2000001 and so on. An id found in the report
                // then belongs to one particular post.
                const int id = c * 1000000 + n;
                const auto answer = postTo(port, "/api/PointHandle/ScanProduct",
                                           {"openId", openId, "productId", id, "productName", "p", "token", token});
                // Once the server is dead postTo returns null, so the object check has to come
                // before value(). An id is recorded after its answer arrived, which is what makes
                // it acknowledged.
                if (answer.is_object() && answer.value("state", -1) == 0) {
                    std::lock_guard lock(mutex);
                    acknowledged.insert(id);
                }
            }
        });
    }
    // Waits for 300 acknowledged scans, giving up after 10,000 rounds of at least a millisecond
    // each. The lock is released before the sleep so that clients can record their ids.
    for (int i = 0; i < 10000; ++i) {
        {
            std::lock_guard lock(mutex);
            if (acknowledged.size() >= 300) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The kill comes while the clients are still posting, and `gone` is set afterwards. The other
    // order would let them finish first and test an idle server.
    EXPECT_EQ(backend.stop(SIGKILL), -1);
    gone = true;
    for (auto& t : clients) t.join();

    auto report = testfixtures::runCommand(kBackend + " report --db " + db);
    ASSERT_EQ(report.status, 0) << report.out;
    std::set<int> stored;
    for (const auto& line : jsonLines(report.out)) {
        if (line["kind"] == "scan") stored.insert(line["productId"].get<int>());
    }
    // Enough acknowledged scans must exist, or the loop below would pass with little or nothing to
    // check.
    ASSERT_GE(acknowledged.size(), 300u);
    // The check goes one way. The report may hold more ids than were acknowledged, because a scan
    // can be stored just before the kill cuts off its answer.
    for (int id : acknowledged) ASSERT_TRUE(stored.count(id)) << "acknowledged report " << id << " was lost";
}

TEST_F(BackendToolTest, TwoPortsOverHttps) {
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // Makes a self-signed certificate valid for one day. The key is left unencrypted so that
    // nothing asks for a passphrase, and the IP entry in subjectAltName is what lets curl match
    // the certificate to a numeric address.
    auto made = testfixtures::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                         "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert);
    ASSERT_EQ(made.status, 0) << made.out;
    BackendProcess backend({"--account", "127.0.0.1:0", "--point", "127.0.0.1:0", "--db", db, "--tls-cert", cert, "--tls-key", key});
    const std::string line = backend.line();
    const auto urls = urlsOf(line);
    ASSERT_EQ(urls.size(), 2u) << line;
    EXPECT_NE(line.find(urls[0] + " (account) and " + urls[1] + " (point)"), std::string::npos) << line;
    ASSERT_EQ(urls[0].rfind("https://", 0), 0u);

    // Signed once and sent to both ports. The 404 from the point port therefore means the path is
    // not served there, since a replay would be refused with HTTP 200.
    const auto form = *AppNetManager::BuildForm({"type", 0, "deviceId", "Androidtls"}, AppNetManager::CurrentTimer());
    const std::string body = engine::HttpRequest::formEncode(form);
    // Trusts the generated certificate through --cacert, so verification stays on. The single
    // quotes keep the shell from acting on the & between the fields.
    auto curl = [&](const std::string& url) {
        return testfixtures::runCommand("curl -sS --cacert " + cert + " -d '" + body + "' " + url + "/Account/AccountLogin");
    };
    const auto login = curl(urls[0]);
    ASSERT_EQ(login.status, 0) << login.out;
    EXPECT_NE(login.out.find("\"state\":0"), std::string::npos) << login.out;
    // The login belongs to the account server only; plain HTTP gets nowhere.
    const auto onPoint = testfixtures::runCommand("curl -sS -o /dev/null -w '%{http_code}' --cacert " + cert + " -d '" + body +
                                                  "' " + urls[1] + "/Account/AccountLogin");
    EXPECT_EQ(onPoint.out, "404");
    const auto plain = testfixtures::runCommand("curl -sS -d x http://127.0.0.1:" + std::to_string(portOf(urls[0])) +
                                                "/Account/AccountLogin");
    // curl speaks plain HTTP to the TLS port and must end with an error, which also rules out a
    // redirect or a readable answer.
    EXPECT_NE(plain.status, 0);
    EXPECT_EQ(backend.stop(SIGTERM), 0);
}

TEST_F(BackendToolTest, BehindNginxAsItsFrontProxy) {
    // The configuration the README shows, filled in: nginx takes HTTPS and hands the posts on.
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    auto made = testfixtures::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                         "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert);
    ASSERT_EQ(made.status, 0) << made.out;
    BackendProcess backend({"--listen", "127.0.0.1:0", "--db", db, "--max-per-client", "0"});
    const std::string upstream = urlsOf(backend.line()).at(0).substr(7);
    std::string front = engine::AtomicFile::read(OSTREL_SOURCE_DIR "/tools/ostrel-backend/nginx-front.conf");
    auto fill = [](std::string text, const std::string& name, const std::string& value) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) text.replace(at, name.size(), value);
        return text;
    };
    front = fill(fill(fill(front, "@CERT@", cert), "@KEY@", key), "@BACKEND@", upstream);
    testfixtures::NginxServer nginx(dir, [&](int port, const fs::path&) { return fill(front, "@LISTEN@", "127.0.0.1:" + std::to_string(port)); });
    const std::string base = "https://127.0.0.1:" + std::to_string(nginx.port());
    auto curl = [&](const std::string& args) {
        return testfixtures::runCommand("curl -sS --cacert " + cert + " -w ' %{http_code}' " + args);
    };
    const auto form = *AppNetManager::BuildForm({"type", 0, "deviceId", "Androidfront"}, AppNetManager::CurrentTimer());
    const auto login = curl("-d '" + engine::HttpRequest::formEncode(form) + "' " + base + "/Account/AccountLogin");
    ASSERT_EQ(login.status, 0) << login.out;
    EXPECT_NE(login.out.find("\"state\":0"), std::string::npos) << login.out;
    EXPECT_NE(login.out.find(" 200"), std::string::npos) << login.out;
    // What is no post of the backend's, and a body over the limit, end at nginx.
    EXPECT_NE(curl(base + "/Account/AccountLogin").out.find(" 403"), std::string::npos);
    EXPECT_NE(curl(base + "/elsewhere").out.find(" 404"), std::string::npos);
    const std::string big = (dir / "big.txt").string();
    engine::AtomicFile::write(big, "a=" + std::string(70 * 1024, 'a'));
    EXPECT_NE(curl("--data-binary @" + big + " " + base + "/api/PointHandle/ScanProduct").out.find(" 413"), std::string::npos);
    auto report = testfixtures::runCommand(kBackend + " report --db " + db);
    ASSERT_EQ(report.status, 0);
    EXPECT_EQ(jsonLines(report.out).size(), 1u) << report.out;
    EXPECT_EQ(backend.stop(SIGTERM), 0);
}

TEST_F(BackendToolTest, ReportsFilterAndSummariseAndABackupIsTakenWhileServing) {
    BackendProcess backend({"--listen", "127.0.0.1:0", "--db", db});
    const int port = portOf(urlsOf(backend.line()).at(0));
    const auto login = postTo(port, "/Account/AccountLogin", {"type", 0, "deviceId", "Android,\"csv\""});
    ASSERT_EQ(login.value("state", -1), 0) << login;
    const std::string openId = login["openid"], token = login["token"];
    for (auto [product, name] : {std::pair{101, "=HYPERLINK(\"x\")"}, std::pair{102, "kite, blue"}, std::pair{101, "霸王龙"}}) {
        ASSERT_EQ(postTo(port, "/api/PointHandle/ScanProduct", {"openId", openId, "productId", product, "productName", name, "token", token})
                      .value("state", -1),
                  0);
    }
    const std::string today = ostrel::backend::BackendStore::timeText(std::chrono::system_clock::now()).substr(0, 10);
    auto run = [&](const std::string& args) { return testfixtures::runCommand(kBackend + " report --db " + db + " " + args); };

    const auto csv = run("--format csv --product 101");
    ASSERT_EQ(csv.status, 0) << csv.out;
    std::istringstream lines(csv.out);
    std::string header, first, second, none;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(header, "kind,deviceId,openId,nickname,deviceModel,productId,productName,at");
    // Quoted where it must be, and no formula for a spreadsheet.
    EXPECT_EQ(first.rfind("scan,\"Android,\"\"csv\"\"\"," + openId + ",,,101,\"'=HYPERLINK(\"\"x\"\")\",", 0), 0u) << first;
    EXPECT_NE(second.find(",101,霸王龙,"), std::string::npos) << second;
    EXPECT_FALSE(std::getline(lines, none)) << none;

    EXPECT_EQ(jsonLines(run("--since " + today).out).size(), 4u);
    EXPECT_EQ(jsonLines(run("--until 2000-01-01").out).size(), 0u);
    const auto summary = run("--summary --format csv");
    EXPECT_NE(summary.out.find(today + ",101,霸王龙,2,1,,\n"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find(today + ",,,3,1,1,0\n"), std::string::npos) << summary.out;

    // The backup: the same posts, taken while the backend serves, owner-only.
    const std::string copy = (dir / "copy.db").string();
    const auto backedUp = testfixtures::runCommand(kBackend + " backup --db " + db + " " + copy);
    ASSERT_EQ(backedUp.status, 0) << backedUp.out;
    EXPECT_EQ(testfixtures::runCommand(kBackend + " report --db " + copy).out, run("").out);
    EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(postTo(port, "/api/PointHandle/ScanProduct", {"openId", openId, "productId", 103, "productName", "x", "token", token})
                  .value("state", -1),
              0);
    EXPECT_EQ(backend.stop(SIGTERM), 0);
}

TEST_F(BackendToolTest, ArgumentsItCannotUseEndItWithAReason) {
    BackendProcess first({"--listen", "127.0.0.1:0", "--db", db});
    const std::string taken = urlsOf(first.line()).at(0).substr(7);  // 127.0.0.1:PORT
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"", "--db DB is needed"},
        {"--db " + db, "give --listen, or both --account and --point"},
        {"--listen 127.0.0.1:0 --account 127.0.0.1:0 --point 127.0.0.1:0 --db " + db, "give --listen, or both"},
        {"--account 127.0.0.1:0 --db " + db, "give --listen, or both"},
        {"--listen 127.0.0.1 --db " + db, "--listen: 127.0.0.1: not HOST:PORT"},
        {"--listen 127.0.0.1:99999 --db " + db, "the port is not a number"},
        {"--listen 127.0.0.1:0 --db", "unexpected argument \"--db\" (without its value)"},
        {"--listen 127.0.0.1:0 --db " + db + " --summary", "unexpected argument \"--summary\""},
        {"--listen " + taken + " --db " + (dir / "second.db").string(), "cannot listen there"},
        {"--listen 127.0.0.1:0 --db " + (dir / "no/such/folder.db").string(), "folder.db"},
        {"--listen 127.0.0.1:0 --db " + db + " --tls-cert " + db, "both a certificate and a private key"},
        {"report", "--db DB is needed"},
        {"report --db " + (dir / "never.db").string(), "no such database"},
        {"report --db " + db + " --listen 127.0.0.1:0", "unexpected argument \"--listen\""},
        {"--listen 127.0.0.1:0 --db " + db + " --token-days 0", "--token-days: \"0\" is not a whole number from 1 up"},
        {"--listen 127.0.0.1:0 --db " + db + " --keep-days soon", "--keep-days: \"soon\" is not a whole number"},
        {"--listen 127.0.0.1:0 --db " + db + " --max-per-client", "--max-per-client needs a value"},
        {"--listen 127.0.0.1:0 --db postgresql://ostrel:secret@127.0.0.1:1/x", "holds a password"},
        {"report --db " + db + " --since 2024-13-01", "--since: \"2024-13-01\" is not a day (YYYY-MM-DD)"},
        {"report --db " + db + " --until 2024-02-30", "is not a day"},
        {"report --db " + db + " --format xml", "--format: \"xml\" is neither jsonl nor csv"},
        {"report --db " + db + " --product 1.5", "--product: \"1.5\" is not a product id"},
        {"backup --db " + db, "backup needs one OUT file"},
        {"backup --db postgresql://ostrel@127.0.0.1:1/x " + (dir / "out.db").string(), "pg_dump"},
        {"backup --db " + (dir / "never.db").string() + " " + (dir / "out.db").string(), "no such database"},
    };
    for (const auto& c : cases) {
        // (`timeout`: a case that wrongly starts serving must not hold the test.)
        const auto r = testfixtures::runCommand("timeout 10 " + kBackend + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_EQ(first.stop(SIGTERM), 0);
}

}  // namespace
