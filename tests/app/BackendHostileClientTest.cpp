// The reference backend against clients that try to exhaust it: thousands of connections that
// send their heads a byte at a time or nothing at all, bodies trickled or sent without end,
// and one address opening more connections than it may. Normal posts are answered throughout;
// each hostile connection is dropped once its deadline or its address's cap says so.
// (How fast the normal posts are answered under this load is measured by bench_backend.)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/backend/AppNetManager.h"
#include "engine/net/HttpRequest.h"
#include "tests/app/BackendFixture.h"
#include "tests/fixtures/LoopbackSocket.h"
#include "tools/ostrel-backend/FormPost.h"

using Com::Ostrel::App::AppNetManager;
using namespace ostrel::backend;
using Clock = std::chrono::steady_clock;

namespace {

using testfixtures::connectFrom;
const std::string kScanPath = "/api/PointHandle/ScanProduct";

// True once the backend has closed `fd` (an end of stream or a reset), waiting at most `seconds`.
bool closedByPeer(int fd, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    char buffer[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

// Enough descriptors for a few thousand connections, both ends in this process.
bool descriptorsFor(rlim_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = std::min(limit.rlim_max, std::max(needed, limit.rlim_cur));
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur >= needed;
}

class BackendHostileClientTest : public ::testing::Test {
protected:
    std::unique_ptr<backendtest::LoopbackBackend> start(const backendtest::LoopbackBackend::Tune& tune) {
        return std::make_unique<backendtest::LoopbackBackend>(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                                              backendtest::StoreKind::Sqlite, tune);
    }
    // A signed scan report of a fresh guest login, posted from 127.0.0.1; its state (-1: no answer in 5 s).
    static int normalPost(backendtest::LoopbackBackend& b, int n) {
        httplib::Client http("127.0.0.1", b.port());
        http.set_connection_timeout(5);
        http.set_read_timeout(5);
        http.set_write_timeout(5);
        if (openId.empty()) {
            auto grant = std::get<LoginGrant>(b.store().login("Androidnormal", ticksNow(), "login-sign"));
            openId = grant.openId;
            token = grant.token;
        }
        const auto form = *AppNetManager::BuildForm({"openId", openId, "productId", 100 + n, "productName", "card", "token", token},
                                                    ticksNow() + n);
        auto res = http.Post(kScanPath.c_str(), engine::HttpRequest::formEncode(form), "application/x-www-form-urlencoded");
        if (!res) return -1;
        return nlohmann::json::parse(res->body, nullptr, false).value("state", -1);
    }
    void TearDown() override {
        for (int fd : fds) ::close(fd);
        openId.clear();
        token.clear();
    }

    std::vector<int> fds;
    inline static std::string openId, token;
};

TEST_F(BackendHostileClientTest, ThousandsOfSlowAndSilentConnectionsDoNotHoldUpNormalPosts) {
    if (!descriptorsFor(6000)) GTEST_SKIP() << "needs 6000 file descriptors";
    auto backend = start([](ServerOptions& o) {
        o.keepAliveSeconds = 60;
        o.limits.requestSeconds = 60;
    });
    // 1,000 connections sending a head a byte at a time, from 16 addresses, and 1,000 silent
    // ones from 16 others: each address under its cap of 64.
    std::vector<int> slow, silent;
    for (int i = 0; i < 1000; ++i) {
        const int a = connectFrom("127.0.1." + std::to_string(1 + i % 16), backend->port());
        const int b = connectFrom("127.0.2." + std::to_string(1 + i % 16), backend->port());
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        slow.push_back(a);
        silent.push_back(b);
        fds.push_back(a);
        fds.push_back(b);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string head = "POST /api/PointHandle/ScanProduct HTTP/1.1\r\nHost: backend\r\nX-Padding: ";
        for (std::size_t at = 0; !done; ++at) {
            const char byte = at < head.size() ? head[at] : 'a';
            for (int fd : slow) (void)::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (backend->server().openConnections() < 2000 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(backend->server().openConnections(), 2000u);

    int answered = 0;
    for (int n = 0; n < 50; ++n) answered += normalPost(*backend, n) == 0 ? 1 : 0;
    done = true;
    trickle.join();
    EXPECT_EQ(answered, 50);
    EXPECT_EQ(*backend->store().countPosts("scan"), 50);
    // The hostile connections were held all along, not dropped to make room.
    EXPECT_GE(backend->server().openConnections(), 2000u);
}

TEST_F(BackendHostileClientTest, AClientThatTricklesOrSaysNothingIsDroppedAtItsDeadline) {
    auto backend = start([](ServerOptions& o) {
        o.keepAliveSeconds = 1;
        o.limits.requestSeconds = 1;
    });
    const int silent = connectFrom("127.0.3.1", backend->port());
    const int slowHead = connectFrom("127.0.3.2", backend->port());
    const int slowBody = connectFrom("127.0.3.3", backend->port());
    ASSERT_GE(silent, 0);
    ASSERT_GE(slowHead, 0);
    ASSERT_GE(slowBody, 0);
    fds = {silent, slowHead, slowBody};
    const std::string head = "POST /api/PointHandle/ScanProduct HTTP/1.1\r\nHost: backend\r\nContent-Length: 1000\r\n\r\n";
    ASSERT_EQ(::send(slowBody, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // A byte every 100 ms: each would take more than 10 s to arrive whole.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string endless = "POST /api/PointHandle/ScanProduct HTTP/1.1\r\nX-Padding: ";
        for (std::size_t at = 0; !done; ++at) {
            const char headByte = at < endless.size() ? endless[at] : 'a';
            (void)::send(slowHead, &headByte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)::send(slowBody, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_TRUE(closedByPeer(silent, 10));
    EXPECT_TRUE(closedByPeer(slowHead, 10));
    EXPECT_TRUE(closedByPeer(slowBody, 10));
    done = true;
    trickle.join();
    int dropped = 0;
    for (const auto& line : backend->notes()) {
        dropped += line.find("dropped a connection from 127.0.3.") != std::string::npos &&
                   line.find("the request did not arrive whole within 1 s") != std::string::npos;
    }
    EXPECT_EQ(dropped, 2);  // the silent one is just an idle connection closed
    EXPECT_EQ(normalPost(*backend, 1), 0);
    EXPECT_EQ(*backend->store().countPosts("scan"), 1);
}

TEST_F(BackendHostileClientTest, OneAddressGetsItsCapOfConnectionsAndNoMore) {
    auto backend = start([](ServerOptions& o) {
        o.keepAliveSeconds = 60;
        o.limits.maxPerClient = 4;
    });
    for (int i = 0; i < 10; ++i) {
        const int fd = connectFrom("127.0.4.1", backend->port());
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    int closed = 0;
    for (int fd : fds) closed += closedByPeer(fd, 0.5) ? 1 : 0;
    EXPECT_EQ(closed, 6);
    EXPECT_EQ(backend->server().openConnections(), 4u);
    // Other addresses are served as before.
    EXPECT_EQ(normalPost(*backend, 1), 0);
    bool told = false;
    for (const auto& line : backend->notes()) {
        told = told || line.find("refused 1 connection(s) from 127.0.4.1: 4 are open from there (at most 4)") != std::string::npos;
    }
    EXPECT_TRUE(told);
}

TEST_F(BackendHostileClientTest, AnEndlessChunkedBodyIsRefusedAtTheLimit) {
    auto backend = start({});
    const int fd = connectFrom("127.0.5.1", backend->port());
    ASSERT_GE(fd, 0);
    fds = {fd};
    const std::string head =
        "POST /api/PointHandle/ScanProduct HTTP/1.1\r\nHost: backend\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    std::string answer;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    });
    // 300 MiB in 64 KiB chunks, until the backend stops taking them.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    std::size_t sent = 0;
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    while (sent < 300u * 1024 * 1024) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    reader.join();
    EXPECT_LT(sent, 64u * 1024 * 1024) << "the backend read on";
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"state\":2"), std::string::npos) << answer.substr(0, 200);
    EXPECT_EQ(*backend->store().countPosts(), 0);
}

}  // namespace
