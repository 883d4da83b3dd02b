// The reference backend under load: 50 clients on loopback, each on its own kept-alive
// connection, post signed scan reports (formed and signed by the app's own AppNetManager)
// back to back for 10 s. Reported: the reports accepted per second, the count the database
// holds against the count acknowledged (they must be equal: every acknowledged report was
// committed before its answer), and the same 50 clients against the same HTTP server library
// answering {"state":0} without checking or storing anything, as the reference; `ratio` is
// the backend's rate over that bare rate.
//
//   bench_backend [--benchmark_* options]
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/backend/AppNetManager.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/net/HttpRequest.h"
#include "tools/ostrel-backend/BackendServer.h"

namespace {

namespace fs = std::filesystem;
using Com::Ostrel::App::AppNetManager;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 50;
constexpr auto kDuration = std::chrono::seconds(10);

double bareRate = 0;  // reports a second the bare server answered, measured first

struct Client {
    std::string openId, token;
};

std::string scanBody(const Client& c, int n) {
    auto form = AppNetManager::BuildForm({"openId", c.openId, "productId", 100 + n % 7, "productName", "dinosaur card",
                                          "token", c.token},
                                         AppNetManager::CurrentTimer() + n);  // n keeps the sign unique
    return engine::HttpRequest::formEncode(*form);
}

// Runs kClients threads posting for kDuration; returns the answers with "state":0 (and in
// `notAcknowledged` the posts that got no such answer).
long long hammer(int port, const std::vector<Client>& clients, long long& notAcknowledged) {
    std::atomic<long long> acknowledged{0};
    std::atomic<long long> failed{0};
    const auto end = Clock::now() + kDuration;
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            for (int n = 0; Clock::now() < end; ++n) {
                auto res = http.Post("/api/PointHandle/ScanProduct", scanBody(clients[i], n * kClients + i),
                                     "application/x-www-form-urlencoded");
                if (res && res->status == 200 && res->body.rfind("{\"state\":0,", 0) == 0) ++acknowledged;
                else ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    notAcknowledged = failed;
    return acknowledged;
}

void BM_BareHttpAnswers(benchmark::State& state) {
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);
    server.Post("/api/PointHandle/ScanProduct", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"state\":0,\"msg\":\"ok\"}", "application/json; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<Client> clients(kClients, Client{"open", "token"});
    for (auto _ : state) {
        const auto start = Clock::now();
        long long failed = 0;
        const long long n = hammer(port, clients, failed);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        bareRate = n / seconds;
        state.counters["answers_per_s"] = bareRate;
    }
    server.stop();
    listener.join();
}

void BM_SignedScanReports(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("bench-backend-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        ostrel::backend::ServerOptions options;
        options.db = folder / "backend.db";
        options.listen = ostrel::backend::Endpoint{"127.0.0.1", 0};
        auto server = ostrel::backend::BackendServer::start(std::move(options));
        if (!server) {
            state.SkipWithError(server.error().text().c_str());
            return;
        }
        const int port = engine::parseNumber<int>((*server)->pointUrl().substr((*server)->pointUrl().rfind(':') + 1)).valueOr(0);
        // One guest login for each client.
        std::vector<Client> clients;
        for (int i = 0; i < kClients; ++i) {
            auto result = (*server)->store().login("Bench" + std::to_string(i), AppNetManager::CurrentTimer(),
                                                   "login-sign-" + std::to_string(i));
            auto* grant = std::get_if<ostrel::backend::LoginGrant>(&result);
            if (!grant) {
                state.SkipWithError("login failed");
                return;
            }
            clients.push_back({grant->openId, grant->token});
        }
        for (auto _ : state) {
            const auto start = Clock::now();
            long long failed = 0;
            const long long acknowledged = hammer(port, clients, failed);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const long long stored = *(*server)->store().countPosts("scan");
            state.counters["reports_per_s"] = acknowledged / seconds;
            state.counters["acknowledged"] = static_cast<double>(acknowledged);
            state.counters["stored"] = static_cast<double>(stored);
            state.counters["stored_equals_acknowledged"] = stored == acknowledged ? 1 : 0;
            state.counters["not_acknowledged"] = static_cast<double>(failed);
            if (bareRate > 0) state.counters["ratio_to_bare_http"] = (acknowledged / seconds) / bareRate;
            if (stored != acknowledged) state.SkipWithError("the database does not hold every acknowledged report");
        }
    }
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_BareHttpAnswers)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SignedScanReports)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
