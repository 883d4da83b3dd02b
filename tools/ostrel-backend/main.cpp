// ostrel-backend: the reference backend of the app's guest login and usage reports, the
// reports of what it stored, and the backup of its SQLite database.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Numbers.h"
#include "tools/ostrel-backend/BackendServer.h"
#include "tools/ostrel-backend/FormPost.h"
#include "tools/ostrel-backend/SqliteStore.h"

using namespace ostrel::backend;

namespace {

// Goes to stdout for --help and to stderr after a usage error. The defaults named here are plain
// text, while the parser only overwrites fields of ServerOptions, so a default changed there must
// be changed here too.
const char* kUsage =
    "usage: ostrel-backend --listen ADDR:PORT --db DB [options]\n"
    "       ostrel-backend --account ADDR:PORT --point ADDR:PORT --db DB [options]\n"
    "       ostrel-backend report --db DB [--since DAY] [--until DAY] [--product ID] [--format jsonl|csv] [--summary]\n"
    "       ostrel-backend backup --db FILE OUT\n"
    "  --listen     serve the account and the point server's paths on one port (port 0: any free one)\n"
    "  --account    serve the account server's paths (login, logout) here ...\n"
    "  --point      ... and the point server's (start and scan reports, logout) here\n"
    "  --db         an SQLite file (created when missing, owner-only) or postgresql://USER@HOST:PORT/DB\n"
    "               (the password from PGPASSWORD or ~/.pgpass, never in the URL)\n"
    "  --tls-cert   serve HTTPS with this PEM certificate chain and --tls-key's private key\n"
    "  --token-days N        a token is good for N days after its login (default 30)\n"
    "  --keep-days N         remove reports older than N days, at start and hourly (default: keep all)\n"
    "  --max-per-client N    connections from one address at most (default 64; 0: no cap, behind a proxy)\n"
    "  --request-seconds N   a whole request (head and body) within N seconds of its first byte (default 10)\n"
    "  --idle-seconds N      a connection idle this long before a request is closed (default 5)\n"
    "  --threads N           threads of the HTTP event loop (default 4)\n"
    "  --db-connections N    PostgreSQL connections storing posts (default 4)\n"
    "  report       every stored post (a filter: days as YYYY-MM-DD, UTC, both included; --product: its\n"
    "               scans), one JSON object a line or CSV; --summary: scans and devices per product and\n"
    "               day, then devices, logins, starts and scans per day\n"
    "  backup       a consistent copy of a serving SQLite database into OUT, through SQLite's online backup\n";

// For a command line that can't be accepted: the reason, then the whole usage text. The 2 is
// handed back for main to return; failure() gives the same status, so a script can't tell the two
// apart by it.
int usageError(const std::string& why) {
    std::fprintf(stderr, "ostrel-backend: %s\n%s", why.c_str(), kUsage);
    return 2;
}

int failure(const std::string& why) {
    std::fprintf(stderr, "ostrel-backend: %s\n", why.c_str());
    return 2;
}

// Indent -1 keeps an object on one line, as one object a line needs, and text that isn't valid
// UTF-8 gets replacement characters where nlohmann::json would otherwise throw.
std::string dump(const nlohmann::ordered_json& j) { return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace); }

// One CSV field: quoted when it must be, and a text that a spreadsheet would take for a
// formula (it begins with =, +, -, @, a tab or a CR) is led by a quote mark.
std::string csvText(const std::string& text) {
    std::string value = text;
    // The mark goes in before the quoting test, so it ends up inside the quotes: =1,2 becomes
    // '=1,2 and then "'=1,2". The empty test has to come first, since value[0] is read next.
    if (!value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos) value.insert(0, "'");
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        // A quote inside a quoted field is written twice: a"b comes out as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The defaults give every stored post as JSON lines. summary and csv are independent, so four
// kinds of output are possible.
struct ReportArgs {
    ReportFilter filter;
    bool summary = false;
    bool csv = false;
};

// Opens the store read-only and prints to stdout, returning the exit status. Errors go to stderr
// through failure(), so they don't mix with the rows.
int report(const std::string& db, const ReportArgs& args) {
    auto store = BackendStore::open(db, {}, true);
    if (!store) return failure(store.error().text());
    if (args.summary) {
        auto summary = (*store)->summary(args.filter);
        if (!summary) return failure(summary.error().text());
        // One header serves two shapes of row: product rows leave logins and starts empty, day
        // rows leave productId and productName empty. Every row must keep seven columns.
        if (args.csv) std::printf("day,productId,productName,scans,devices,logins,starts\n");
        for (const ProductDay& p : summary->products) {
            if (args.csv) {
                // The casts make the counts match %lld whatever type std::int64_t is on the
                // platform. The strings csvText returns live until the end of this statement, so
                // their c_str() stays valid for the call.
                std::printf("%s,%d,%s,%lld,%lld,,\n", p.day.c_str(), p.productId, csvText(p.productName).c_str(),
                            static_cast<long long>(p.scans), static_cast<long long>(p.devices));
                continue;
            }
            nlohmann::ordered_json j;
            j["day"] = p.day;
            j["productId"] = p.productId;
            j["productName"] = p.productName;
            j["scans"] = p.scans;
            j["devices"] = p.devices;
            std::printf("%s\n", dump(j).c_str());
        }
        for (const DayFigures& d : summary->days) {
            if (args.csv) {
                // The three commas skip the two product columns: 7 scans, 3 devices, 4 logins and
                // 5 starts print as the day followed by ,,,7,3,4,5.
                std::printf("%s,,,%lld,%lld,%lld,%lld\n", d.day.c_str(), static_cast<long long>(d.scans),
                            static_cast<long long>(d.devices), static_cast<long long>(d.logins), static_cast<long long>(d.starts));
                continue;
            }
            nlohmann::ordered_json j;
            j["day"] = d.day;
            j["devices"] = d.devices;
            j["logins"] = d.logins;
            j["starts"] = d.starts;
            j["scans"] = d.scans;
            std::printf("%s\n", dump(j).c_str());
        }
        return 0;
    }
    if (args.csv) std::printf("kind,deviceId,openId,nickname,deviceModel,productId,productName,at\n");
    // Posts are printed as they are visited, not gathered first. If the walk fails partway, the
    // rows already printed stay on stdout, and only the exit status and stderr tell that the
    // output is incomplete.
    auto printed = (*store)->forEachPost(args.filter, [&](const StoredPost& p) {
        if (args.csv) {
            // Only a scan fills this column, and a scan without an id prints 0, as in the JSON
            // below. Other kinds leave it empty, keeping eight columns in a row.
            const std::string product = p.kind == "scan" ? std::to_string(p.productId.value_or(0)) : std::string();
            std::printf("%s,%s,%s,%s,%s,%s,%s,%s\n", p.kind.c_str(), csvText(p.deviceId).c_str(), csvText(p.openId).c_str(),
                        csvText(p.kind == "login" ? p.nickname : "").c_str(), csvText(p.kind == "start" ? p.deviceModel : "").c_str(),
                        product.c_str(), csvText(p.kind == "scan" ? p.productName : "").c_str(), p.at.c_str());
            return;
        }
        nlohmann::ordered_json j;
        j["kind"] = p.kind;
        j["deviceId"] = p.deviceId;
        j["openId"] = p.openId;
        // Unlike the CSV, a JSON line leaves out the keys that don't belong to its kind.
        if (p.kind == "login") j["nickname"] = p.nickname;
        if (p.kind == "start") j["deviceModel"] = p.deviceModel;
        if (p.kind == "scan") {
            j["productId"] = p.productId.value_or(0);
            j["productName"] = p.productName;
        }
        j["at"] = p.at;
        std::printf("%s\n", dump(j).c_str());
    });
    if (!printed) return failure(printed.error().text());
    return 0;
}

// Enough descriptors for many idle clients at once: the soft limit up to the hard one.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Best effort: when either call fails, the server simply runs with the limit it was given.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The command counts only as the first word. Anything else there means serving, so "--db x
    // report" is refused at "report" as an unexpected argument.
    const std::string command = !args.empty() && (args[0] == "report" || args[0] == "backup") ? args[0] : "";
    const bool reporting = command == "report", backingUp = command == "backup", serving = command.empty();
    ServerOptions options;
    ReportArgs reportArgs;
    std::vector<std::string> positional;
    for (std::size_t i = serving ? 0 : 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next word, whatever it looks like, and moves i past it. At the end of the line
        // it returns false and leaves i alone, so the option's branch doesn't match and the final
        // else reports it. The reference a still names the option after i has moved.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        // A count option: a whole number from `least` up.
        auto count = [&](int least, int& out) -> std::optional<std::string> {
            std::string v;
            if (!value(v)) return a + " needs a value";
            // Text that isn't digits gets an error result, so it shares one message with a number
            // below least. "--threads 0" is refused (least 1), "--max-per-client 0" is accepted
            // (least 0). out is written only on success.
            auto n = engine::onlyDigits(v) ? engine::parseNumber<int>(v) : engine::Result<int>(engine::Error());
            if (!n || *n < least) return a + ": \"" + v + "\" is not a whole number from " + std::to_string(least) + " up";
            out = *n;
            return std::nullopt;
        };
        std::string v;
        int n = 0;
        // The name is tested before value(v) in each branch, so a word is consumed only for the
        // option that matched. An option given twice keeps its last value.
        if (a == "--db" && value(v)) {
            options.db = v;
        } else if (reporting && a == "--summary") {
            reportArgs.summary = true;
        } else if (reporting && (a == "--since" || a == "--until") && value(v)) {
            // The usage text counts both days in, so the end bound has to lie past the named day
            // and not at its start: hence 1 for --until and 0 for --since.
            auto start = BackendStore::dayStart(v, a == "--until" ? 1 : 0);
            if (!start) return usageError(a + ": \"" + v + "\" is not a day (YYYY-MM-DD)");
            (a == "--since" ? reportArgs.filter.since : reportArgs.filter.until) = *start;
        } else if (reporting && a == "--product" && value(v)) {
            auto id = parseInt32(v);
            if (!id) return usageError("--product: \"" + v + "\" is not a product id");
            reportArgs.filter.product = *id;
        } else if (reporting && a == "--format" && value(v)) {
            if (v != "jsonl" && v != "csv") return usageError("--format: \"" + v + "\" is neither jsonl nor csv");
            reportArgs.csv = v == "csv";
        } else if (serving && (a == "--listen" || a == "--account" || a == "--point") && value(v)) {
            auto endpoint = parseEndpoint(v);
            if (!endpoint) return usageError(a + ": " + endpoint.error().text());
            (a == "--listen" ? options.listen : a == "--account" ? options.account : options.point) = *endpoint;
        } else if (serving && a == "--tls-cert" && value(v)) {
            options.tlsCert = v;
        } else if (serving && a == "--tls-key" && value(v)) {
            options.tlsKey = v;
        } else if (serving && (a == "--token-days" || a == "--keep-days" || a == "--max-per-client" || a == "--request-seconds" ||
                               a == "--idle-seconds" || a == "--threads" || a == "--db-connections")) {
            const int least = a == "--max-per-client" ? 0 : 1;
            if (auto bad = count(least, n)) return usageError(*bad);
            // The number is in days: 30 gives 720 hours. Options not given leave their
            // ServerOptions fields untouched.
            if (a == "--token-days") options.tokenLifetime = std::chrono::hours(24) * n;
            if (a == "--keep-days") options.keepDays = n;
            if (a == "--max-per-client") options.limits.maxPerClient = n;
            if (a == "--request-seconds") options.limits.requestSeconds = n;
            if (a == "--idle-seconds") options.keepAliveSeconds = n;
            if (a == "--threads") options.threads = n;
            if (a == "--db-connections") options.dbConnections = n;
        } else if (backingUp && a.rfind("--", 0) != 0) {
            positional.push_back(a);
        } else {
            // Also reached by an option that belongs to another command, such as --summary while
            // serving.
            return usageError("unexpected argument \"" + a + "\"" + (i + 1 == args.size() && a.rfind("--", 0) == 0 ? " (without its value)" : ""));
        }
    }
    if (options.db.empty()) return usageError(backingUp ? "--db FILE is needed" : "--db DB is needed");
    if (reporting) return report(options.db, reportArgs);
    if (backingUp) {
        if (positional.size() != 1) return usageError("backup needs one OUT file");
        // Tested before the copy, because SqliteStore::backup takes a file path and would be
        // handed a URL.
        if (BackendStore::isPostgresUrl(options.db)) {
            return failure("backup copies SQLite databases; back a PostgreSQL database up with its own tools (pg_dump)");
        }
        if (auto st = SqliteStore::backup(options.db, positional[0]); !st) return failure(st.error().text());
        std::printf("ostrel-backend: backed %s up into %s\n", options.db.c_str(), positional[0].c_str());
        return 0;
    }

    // SIGINT and SIGTERM are taken by this thread alone (every server thread inherits the
    // mask), so a stop request arrives here and nowhere else.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before BackendServer::start: a thread created earlier would not have the mask, and
    // a signal delivered to it would end the process without stop(). sigwait also needs both
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a connection the client has closed fails with an error
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    options.note = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
    // True when exactly one side is present: --listen alone, or --account or --point without it.
    // The next test then refuses --account without --point and the reverse. The check waits until
    // here because the options may come in any order.
    const bool oneOrTwo = options.listen.has_value() != (options.account.has_value() || options.point.has_value());
    if (!oneOrTwo || options.account.has_value() != options.point.has_value()) {
        return usageError("give --listen, or both --account and --point");
    }
    auto server = BackendServer::start(std::move(options));
    if (!server) return failure(server.error().text());
    std::printf("%s\n", (*server)->listeningLine().c_str());
    // stdout is buffered in full when it is a pipe, so without the flush a process waiting for
    // this line would not see it while the server runs.
    std::fflush(stdout);

    int received = 0;
    // Sleeps until one of the two signals comes. One that arrived during the start is still
    // pending and is taken at once.
    sigwait(&stopSignals, &received);
    (*server)->stop();
    // The server is destroyed before the last line is printed, so "stopped" appears only after its
    // destructor has finished.
    server->reset();
    std::printf("ostrel-backend: stopped (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
