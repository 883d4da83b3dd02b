// The reference backend under load, each figure beside a reference measured in the same run.
//
// Throughput: 50 clients on loopback, each on its own kept-alive connection, post signed scan
// reports (formed and signed by the app's own AppNetManager) back to back for a while
// (OSTREL_BENCH_SECONDS, 10 by default), against
//   - one ostrel-backend process on SQLite,
//   - one ostrel-backend process on PostgreSQL,
//   - three ostrel-backend processes on one PostgreSQL database, the clients spread over them;
// and each against its reference: the same HTTP server core (PostServer) on the same database,
// inserting each report in a transaction of its own, committed before the answer, with no
// check at all (SQLite: one connection in WAL mode with full sync, as the backend's; PostgreSQL:
// a connection for each of its 8 threads; three of them for the three processes). Reported:
// reports_per_s, ratio (over the reference's rate) and, for the backends, that the database
// holds exactly the acknowledged reports. A bare answer of {"state":0} on the same core, with
// no database, shows what HTTP alone costs.
//
// A kill -9 of one of the three processes under load: every post that got no answer is sent
// again, the same signed form, to a process still alive (a replay refusal then says it had
// been stored); the database must hold exactly the acknowledged set.
//
// Hostile clients: with 1,000 connections sending their heads a byte a second and 1,000
// silent ones (each reopened as soon as it is dropped), the latency of normal signed posts,
// against the same posts without them; and the CPU the backend spends refusing a 13 KB body
// sent with Content-Encoding br, against refusing a 13 KB plain body.
//
// PostgreSQL runs in a cluster of the bench's own (tests/fixtures/PostgresServer.h).
//
//   bench_backend [--benchmark_filter=...]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/backend/AppNetManager.h"
#include "engine/core/Numbers.h"
#include "engine/net/HttpRequest.h"
#include "tests/fixtures/BackendProcess.h"
#include "tests/fixtures/LoopbackSocket.h"
#include "tests/fixtures/PostgresServer.h"
#include "tools/ostrel-backend/BackendStore.h"
#include "tools/ostrel-backend/FormPost.h"
#include "tools/ostrel-backend/PostServer.h"

namespace {

namespace fs = std::filesystem;
using Com::Ostrel::App::AppNetManager;
using Clock = std::chrono::steady_clock;
using backendtest::BackendProcess;

constexpr int kClients = 50;
const std::string kScanPath = "/api/PointHandle/ScanProduct";

std::chrono::seconds duration() {
    const char* text = std::getenv("OSTREL_BENCH_SECONDS");
    const int n = text ? engine::parseNumber<int>(text).valueOr(10) : 10;
    return std::chrono::seconds(std::max(1, n));
}

fs::path scratch() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("bench-backend-" + std::to_string(::getpid()));
        fs::remove_all(f);
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

testfixtures::PostgresServer& postgres() {
    static testfixtures::PostgresServer server("bench");
    return server;
}
std::string freshPostgres(const std::string& name) {
    static int n = 0;
    return postgres().createDatabase(name + std::to_string(++n));
}

struct Client {
    std::string openId, token;
};

std::string scanBody(const Client& c, long long n) {
    auto form = AppNetManager::BuildForm({"openId", c.openId, "productId", static_cast<int>(n % 1000000007), "productName",
                                          "dinosaur card", "token", c.token},
                                         AppNetManager::CurrentTimer() + n);  // n keeps the sign unique
    return engine::HttpRequest::formEncode(*form);
}

// The outcome of kClients threads posting for duration(), the clients spread over `ports`.
struct Load {
    long long acknowledged = 0, failed = 0;
    double seconds = 0;
    std::set<long long> ids;  // the ids acknowledged, when kept
    double rate() const { return seconds > 0 ? acknowledged / seconds : 0; }
};

Load hammer(const std::vector<int>& ports, const std::vector<Client>& clients, bool keepIds = false,
            std::vector<std::atomic<bool>>* alive = nullptr) {
    std::atomic<long long> acknowledged{0}, failed{0};
    std::mutex mutex;
    Load load;
    const auto start = Clock::now();
    const auto end = start + duration();
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            std::vector<std::unique_ptr<httplib::Client>> http;
            for (int port : ports) {
                http.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
                http.back()->set_keep_alive(true);
                http.back()->set_tcp_nodelay(true);
                http.back()->set_read_timeout(10);
            }
            const std::size_t home = static_cast<std::size_t>(i) % ports.size();
            for (long long n = 0; Clock::now() < end; ++n) {
                const long long id = n * kClients + i;
                const std::string body = scanBody(clients[static_cast<std::size_t>(i)], id);
                std::size_t target = home;
                auto res = http[target]->Post(kScanPath.c_str(), body, "application/x-www-form-urlencoded");
                bool ok = res && res->status == 200 && res->body.rfind("{\"state\":0,", 0) == 0;
                // No answer: the same form again to a process still alive; a replay refusal says
                // the first try had been stored.
                for (std::size_t tries = 0; !res && alive && tries < ports.size(); ++tries) {
                    target = (target + 1) % ports.size();
                    if (!(*alive)[target]) continue;
                    res = http[target]->Post(kScanPath.c_str(), body, "application/x-www-form-urlencoded");
                    ok = res && res->status == 200 &&
                         (res->body.rfind("{\"state\":0,", 0) == 0 || res->body.rfind("{\"state\":5,", 0) == 0);
                }
                if (ok) {
                    ++acknowledged;
                    if (keepIds) {
                        std::lock_guard lock(mutex);
                        load.ids.insert(id % 1000000007);
                    }
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    load.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    load.acknowledged = acknowledged;
    load.failed = failed;
    return load;
}

// --- References: the same HTTP core, one insert a transaction, no checks. --------------------

class Reference {
public:
    virtual ~Reference() = default;
    int port() const { return port_; }

protected:
    // Serves the scan path, handing each body to `insert` on the HTTP core's thread.
    void serve(int threads, std::function<bool(const std::string&)> insert) {
        ostrel::backend::PostServer::Options o;
        o.at = {{"127.0.0.1", 0}};
        o.paths = {kScanPath};
        o.threads = threads;
        o.limits.maxPerClient = 0;
        o.handler = [insert = std::move(insert)](std::size_t, std::string body, ostrel::backend::PostServer::Respond respond) {
            respond(insert(body) ? ostrel::backend::answerWith(200, 0, "ok") : ostrel::backend::answerWith(500, 100, "failed"));
        };
        server_ = std::move(*ostrel::backend::PostServer::start(std::move(o)));
        const std::string url = server_->urls().front();
        port_ = std::stoi(url.substr(url.rfind(':') + 1));
    }
    std::unique_ptr<ostrel::backend::PostServer> server_;
    int port_ = 0;
};

// The fields a reference keeps: parsed, not checked.
std::vector<std::string> reportFields(const std::string& body) {
    std::vector<std::string> out(6);
    auto fields = ostrel::backend::parseForm(body);
    if (!fields) return out;
    const char* names[] = {"openId", "productId", "productName", "token", "timer", "sign"};
    for (int i = 0; i < 6; ++i) out[i] = ostrel::backend::fieldValue(*fields, names[i]).value_or("");
    return out;
}

class SqliteReference : public Reference {
public:
    explicit SqliteReference(const fs::path& file) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE posts(id INTEGER PRIMARY KEY, open_id TEXT, product_id INTEGER, product_name TEXT, token TEXT, "
                     "timer INTEGER, sign TEXT, at TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO posts(open_id, product_id, product_name, token, timer, sign, at) VALUES(?,?,?,?,?,?,?)",
                           -1, &insert_, nullptr);
        serve(4, [this](const std::string& body) {
            const auto f = reportFields(body);
            const std::string at = ostrel::backend::BackendStore::timeText(std::chrono::system_clock::now());
            std::lock_guard lock(mutex_);
            for (int i = 0; i < 6; ++i) sqlite3_bind_text(insert_, i + 1, f[i].data(), static_cast<int>(f[i].size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert_, 7, at.data(), static_cast<int>(at.size()), SQLITE_TRANSIENT);
            const bool ok = sqlite3_step(insert_) == SQLITE_DONE;
            sqlite3_reset(insert_);
            return ok;
        });
    }
    ~SqliteReference() override {
        server_->stop();
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::mutex mutex_;
};

class PostgresReference : public Reference {
public:
    static constexpr int kThreads = 8;
    explicit PostgresReference(const std::string& url, bool makeTable) : url_(url) {
        if (makeTable) {
            PGconn* c = PQconnectdb(url.c_str());
            PQclear(PQexec(c, "CREATE TABLE IF NOT EXISTS ref_posts(id bigserial PRIMARY KEY, open_id text, product_id integer, "
                              "product_name text, token text, timer bigint, sign text, at timestamptz)"));
            PQfinish(c);
        }
        serve(kThreads, [this](const std::string& body) {
            // One connection for each thread of the core.
            thread_local std::map<const PostgresReference*, PGconn*> connections;
            PGconn*& c = connections[this];
            if (!c || PQstatus(c) != CONNECTION_OK) {
                PQfinish(c);
                c = PQconnectdb(url_.c_str());
                std::lock_guard lock(mutex_);
                opened_.push_back(c);
            }
            const auto f = reportFields(body);
            const std::string at = ostrel::backend::BackendStore::timeText(std::chrono::system_clock::now());
            const char* values[] = {f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4].c_str(), f[5].c_str(), at.c_str()};
            PGresult* r = PQexecParams(c,
                                       "INSERT INTO ref_posts(open_id, product_id, product_name, token, timer, sign, at) "
                                       "VALUES($1, $2::integer, $3, $4, $5::bigint, $6, $7::timestamptz)",
                                       7, nullptr, values, nullptr, nullptr, 0);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            return ok;
        });
    }
    ~PostgresReference() override {
        server_->stop();
        for (PGconn* c : opened_) PQfinish(c);
    }

private:
    std::string url_;
    std::mutex mutex_;
    std::vector<PGconn*> opened_;
};

// --- The backend, as processes of the real program. -------------------------------------------

struct Backends {
    std::vector<std::unique_ptr<BackendProcess>> processes;
    std::vector<int> ports;
    std::vector<Client> clients;
    std::string db;

    Backends(const std::string& database, int count, const std::vector<std::string>& extra = {}) : db(database) {
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", db};
            args.insert(args.end(), extra.begin(), extra.end());
            processes.push_back(std::make_unique<BackendProcess>(args));
            const auto urls = backendtest::urlsOf(processes.back()->line());
            if (urls.empty()) throw std::runtime_error("the backend did not start");
            ports.push_back(backendtest::portOf(urls[0]));
            processes.back()->discardOutput();
        }
        // One guest login for each client, on the process it posts to.
        for (int i = 0; i < kClients; ++i) {
            const auto grant = backendtest::postTo(ports[static_cast<std::size_t>(i) % ports.size()], "/Account/AccountLogin",
                                                   {"type", 0, "deviceId", "Bench" + std::to_string(i)});
            if (!grant.is_object() || grant.value("state", -1) != 0) throw std::runtime_error("a login failed");
            clients.push_back({grant["openid"], grant["token"]});
        }
    }
    std::int64_t scansStored() {
        auto store = ostrel::backend::BackendStore::open(db, {}, true);
        return store ? (*store)->countPosts("scan").valueOr(-1) : -1;
    }
};

std::map<std::string, double> rates;  // the figures measured so far, for the ratios

void report(benchmark::State& state, const std::string& name, const Load& load, const char* reference = nullptr) {
    rates[name] = load.rate();
    state.counters["reports_per_s"] = load.rate();
    state.counters["not_acknowledged"] = static_cast<double>(load.failed);
    if (reference && rates.count(reference) && rates[reference] > 0) state.counters["ratio"] = load.rate() / rates[reference];
}

void checkStored(benchmark::State& state, Backends& b, const Load& load) {
    const std::int64_t stored = b.scansStored();
    state.counters["stored_equals_acknowledged"] = stored == load.acknowledged ? 1 : 0;
    if (stored != load.acknowledged) state.SkipWithError("the database does not hold exactly the acknowledged reports");
}

const std::vector<Client> kAnonymous(kClients, Client{"open", "token"});

void BM_BareAnswers(benchmark::State& state) {
    struct Bare : Reference {
        Bare() { serve(4, [](const std::string&) { return true; }); }
        ~Bare() override { server_->stop(); }
    } bare;
    for (auto _ : state) report(state, "bare", hammer({bare.port()}, kAnonymous));
}

void BM_ReferenceSqlite(benchmark::State& state) {
    SqliteReference ref(scratch() / ("reference-" + std::to_string(rates.size()) + ".db"));
    for (auto _ : state) report(state, "ref-sqlite", hammer({ref.port()}, kAnonymous));
}

void BM_BackendSqlite(benchmark::State& state) {
    Backends b((scratch() / "backend.db").string(), 1);
    for (auto _ : state) {
        const Load load = hammer(b.ports, b.clients);
        report(state, "sqlite", load, "ref-sqlite");
        checkStored(state, b, load);
        if (rates.count("bare")) state.counters["ratio_to_bare_http"] = load.rate() / rates["bare"];
    }
}

void BM_ReferencePostgres(benchmark::State& state) {
    PostgresReference ref(freshPostgres("reference"), true);
    for (auto _ : state) report(state, "ref-pg", hammer({ref.port()}, kAnonymous));
}

void BM_BackendPostgres(benchmark::State& state) {
    Backends b(freshPostgres("backend"), 1);
    for (auto _ : state) {
        const Load load = hammer(b.ports, b.clients);
        report(state, "pg", load, "ref-pg");
        checkStored(state, b, load);
    }
}

void BM_ReferencePostgresThree(benchmark::State& state) {
    const std::string db = freshPostgres("reference");
    PostgresReference a(db, true), b(db, false), c(db, false);
    for (auto _ : state) report(state, "ref-pg3", hammer({a.port(), b.port(), c.port()}, kAnonymous));
}

void BM_BackendPostgresThree(benchmark::State& state) {
    Backends b(freshPostgres("backend"), 3);
    for (auto _ : state) {
        const Load load = hammer(b.ports, b.clients);
        report(state, "pg3", load, "ref-pg3");
        checkStored(state, b, load);
        if (rates.count("pg") && rates["pg"] > 0) state.counters["ratio_to_one_process"] = load.rate() / rates["pg"];
    }
}

void BM_KillOneOfThree(benchmark::State& state) {
    Backends b(freshPostgres("backend"), 3);
    for (auto _ : state) {
        std::vector<std::atomic<bool>> alive(3);
        for (auto& a : alive) a = true;
        std::thread killer([&] {
            std::this_thread::sleep_for(duration() / 3);
            alive[1] = false;
            b.processes[1]->stop(SIGKILL);
        });
        const Load load = hammer(b.ports, b.clients, true, &alive);
        killer.join();
        auto store = ostrel::backend::BackendStore::open(b.db, {}, true);
        std::multiset<long long> stored;
        (void)(*store)->forEachPost({}, [&](const ostrel::backend::StoredPost& p) {
            if (p.kind == "scan") stored.insert(*p.productId);
        });
        const std::set<long long> distinct(stored.begin(), stored.end());
        long long lost = 0;
        for (long long id : load.ids) lost += distinct.count(id) ? 0 : 1;
        state.counters["acknowledged"] = static_cast<double>(load.acknowledged);
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["duplicated"] = static_cast<double>(stored.size() - distinct.size());
        state.counters["stored_not_acknowledged"] = static_cast<double>(distinct.size() - (load.ids.size() - lost));
        if (lost || stored.size() != distinct.size() || distinct.size() != load.ids.size())
            state.SkipWithError("the database does not hold exactly the acknowledged set");
    }
}

// --- Hostile clients. --------------------------------------------------------------------------

// 1,000 connections sending a head a byte a second and 1,000 silent ones, each reopened as soon
// as the backend drops it, until stopped.
class Attack {
public:
    explicit Attack(int port) : port_(port) {
        for (int i = 0; i < 1000; ++i) {
            slow_.push_back({testfixtures::connectFrom(address(1, i), port, false), 0, address(1, i)});
            silent_.push_back({testfixtures::connectFrom(address(2, i), port, false), 0, address(2, i)});
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Attack() {
        stop_ = true;
        thread_.join();
        for (auto& c : slow_) ::close(c.fd);
        for (auto& c : silent_) ::close(c.fd);
    }
    long reopened() const { return reopened_; }

private:
    struct Connection {
        int fd;
        std::size_t sent;
        std::string from;
    };
    static std::string address(int group, int i) { return "127.0." + std::to_string(group) + "." + std::to_string(1 + i % 16); }
    void reopenIfDropped(Connection& c) {
        char buffer[256];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
            ::close(c.fd);
            c = {testfixtures::connectFrom(c.from, port_, false), 0, c.from};
            ++reopened_;
        }
    }
    void run() {
        const std::string head = "POST /api/PointHandle/ScanProduct HTTP/1.1\r\nHost: backend\r\nX-Padding: ";
        auto next = Clock::now();
        while (!stop_) {
            if (Clock::now() >= next) {
                for (auto& c : slow_) {
                    const char byte = c.sent < head.size() ? head[c.sent] : 'a';
                    if (::send(c.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++c.sent;
                }
                next += std::chrono::seconds(1);
            }
            for (auto& c : slow_) reopenIfDropped(c);
            for (auto& c : silent_) reopenIfDropped(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    int port_;
    std::vector<Connection> slow_, silent_;
    std::atomic<bool> stop_{false};
    std::atomic<long> reopened_{0};
    std::thread thread_;
};

// Four clients posting one signed report after another for duration(): the latencies, in ms.
std::vector<double> latencies(int port, const std::vector<Client>& clients) {
    std::mutex mutex;
    std::vector<double> all;
    const auto end = Clock::now() + duration();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_read_timeout(30);
            for (long long n = 0; Clock::now() < end; ++n) {
                const auto start = Clock::now();
                auto res = http.Post(kScanPath.c_str(), scanBody(clients[static_cast<std::size_t>(i)], n * 4 + i + 5'000'000),
                                     "application/x-www-form-urlencoded");
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                std::lock_guard lock(mutex);
                all.push_back(res && res->status == 200 ? ms : 1e9);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    for (auto& t : threads) t.join();
    std::sort(all.begin(), all.end());
    return all;
}
double percentile(const std::vector<double>& sorted, double p) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

void BM_NormalPostsBesideSlowAndSilentClients(benchmark::State& state) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    Backends b((scratch() / "hostile.db").string(), 1);
    for (auto _ : state) {
        const auto quiet = latencies(b.ports[0], b.clients);
        std::vector<double> attacked;
        long reopened = 0;
        {
            Attack attack(b.ports[0]);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            attacked = latencies(b.ports[0], b.clients);
            reopened = attack.reopened();
        }
        state.counters["p50_ms"] = percentile(attacked, 0.5);
        state.counters["p99_ms"] = percentile(attacked, 0.99);
        state.counters["max_ms"] = attacked.empty() ? 0 : attacked.back();
        state.counters["posts"] = static_cast<double>(attacked.size());
        state.counters["quiet_p99_ms"] = percentile(quiet, 0.99);
        state.counters["ratio_p99_to_quiet"] = percentile(quiet, 0.99) > 0 ? percentile(attacked, 0.99) / percentile(quiet, 0.99) : 0;
        state.counters["hostile_reopened"] = static_cast<double>(reopened);
    }
}

// CPU seconds the process has spent.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = engine::parseNumber<long long>(f).valueOr(0);
        if (i == 15) {
            stime = engine::parseNumber<long long>(f).valueOr(0);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_CompressedBodyRefusal(benchmark::State& state) {
    Backends b((scratch() / "encoded.db").string(), 1);
    std::mt19937 random(7);
    std::string packed(13 * 1000, '\0');
    for (char& c : packed) c = static_cast<char>(random() & 0xff);
    // The same size, plain: a form whose sign is wrong.
    std::string plain = "openId=a&productId=1&productName=" + std::string(13 * 1000 - 60, 'p') + "&token=t&timer=1&sign=x";
    auto cpuFor = [&](const std::string& body, const httplib::Headers& headers) {
        constexpr int kPosts = 1000;
        const double before = cpuSeconds(b.processes[0]->pid());
        for (int i = 0; i < kPosts; ++i) {
            httplib::Client http("127.0.0.1", b.ports[0]);
            (void)http.Post(kScanPath.c_str(), headers, body, "application/x-www-form-urlencoded");
        }
        return (cpuSeconds(b.processes[0]->pid()) - before) / kPosts * 1000.0;
    };
    for (auto _ : state) {
        const double encoded = cpuFor(packed, {{"Content-Encoding", "br"}});
        const double reference = cpuFor(plain, {});
        state.counters["cpu_ms_per_encoded_refusal"] = encoded;
        state.counters["cpu_ms_per_plain_refusal"] = reference;
        state.counters["ratio"] = reference > 0 ? encoded / reference : 0;
    }
}

}  // namespace

BENCHMARK(BM_BareAnswers)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReferenceSqlite)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BackendSqlite)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReferencePostgres)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BackendPostgres)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReferencePostgresThree)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BackendPostgresThree)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_KillOneOfThree)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NormalPostsBesideSlowAndSilentClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CompressedBodyRefusal)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
