// ostrel-backend: the reference backend of the app's guest login and usage reports, and the
// report of what it stored.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/ostrel-backend/BackendServer.h"

using namespace ostrel::backend;

namespace {

const char* kUsage =
    "usage: ostrel-backend --listen ADDR:PORT --db FILE [--tls-cert FILE --tls-key FILE]\n"
    "       ostrel-backend --account ADDR:PORT --point ADDR:PORT --db FILE [--tls-cert FILE --tls-key FILE]\n"
    "       ostrel-backend report --db FILE [--summary]\n"
    "  --listen     serve the account and the point server's paths on one port (port 0: any free one)\n"
    "  --account    serve the account server's paths (login, logout) here ...\n"
    "  --point      ... and the point server's (start and scan reports, logout) here\n"
    "  --db         the SQLite database (created when missing)\n"
    "  --tls-cert   serve HTTPS with this PEM certificate chain and --tls-key's private key\n"
    "  report       print every stored post as one JSON object a line; --summary: the scans per product\n";

// Returns the exit code for `main` to pass on: 2, the same as for a failed report or a failed
// start.
int usageError(const std::string& why) {
    std::fprintf(stderr, "ostrel-backend: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// Indent -1 keeps the object on one line and line breaks inside strings are escaped, so each
// printed line is one object. The `replace` handler writes U+FFFD for invalid UTF-8, where the
// default one would throw.
std::string dump(const nlohmann::ordered_json& j) { return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace); }

int report(const std::filesystem::path& db, bool summary) {
    auto store = BackendStore::open(db, true);
    if (!store) {
        std::fprintf(stderr, "ostrel-backend: %s\n", store.error().text().c_str());
        return 2;
    }
    if (summary) {
        auto scans = (*store)->scansPerProduct();
        if (!scans) {
            std::fprintf(stderr, "ostrel-backend: %s\n", scans.error().text().c_str());
            return 2;
        }
        for (const ProductScans& p : *scans) {
            nlohmann::ordered_json j;
            j["productId"] = p.productId;
            j["productName"] = p.productName;
            j["scans"] = p.scans;
            std::printf("%s\n", dump(j).c_str());
        }
        return 0;
    }
    // Posts are printed as they are visited instead of being gathered first, so lines already
    // printed stay on stdout when a later read fails and the exit code is 2.
    auto printed = (*store)->forEachPost([](const StoredPost& p) {
        nlohmann::ordered_json j;
        j["kind"] = p.kind;
        j["deviceId"] = p.deviceId;
        j["openId"] = p.openId;
        // Members that belong to one kind are left out for the others, so an absent member differs
        // from an empty value.
        if (p.kind == "login") j["nickname"] = p.nickname;
        if (p.kind == "start") j["deviceModel"] = p.deviceModel;
        if (p.kind == "scan") {
            j["productId"] = p.productId.value_or(0);
            j["productName"] = p.productName;
        }
        j["at"] = p.at;
        std::printf("%s\n", dump(j).c_str());
    });
    if (!printed) {
        std::fprintf(stderr, "ostrel-backend: %s\n", printed.error().text().c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool reporting = !args.empty() && args[0] == "report";
    ServerOptions options;
    bool summary = false;
    for (std::size_t i = reporting ? 1 : 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current one and moves `i` onto it. With none left it
        // returns false without moving, so the option falls through to the last branch, which adds
        // "(without its value)". It stands last in each condition, so an option that does not
        // match consumes nothing.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--summary" && reporting) {
            summary = true;
        } else if (a == "--db" && value(v)) {
            options.db = v;
        } else if (!reporting && (a == "--listen" || a == "--account" || a == "--point") && value(v)) {
            auto endpoint = parseEndpoint(v);
            if (!endpoint) return usageError(a + ": " + endpoint.error().text());
            (a == "--listen" ? options.listen : a == "--account" ? options.account : options.point) = *endpoint;
        } else if (!reporting && a == "--tls-cert" && value(v)) {
            options.tlsCert = v;
        } else if (!reporting && a == "--tls-key" && value(v)) {
            options.tlsKey = v;
        } else {
            return usageError("unexpected argument \"" + a + "\"" + (i + 1 == args.size() && a.rfind("--", 0) == 0 ? " (without its value)" : ""));
        }
    }
    // Both modes need the database, so this check comes before they part.
    if (options.db.empty()) return usageError("--db FILE is needed");
    if (reporting) return report(options.db, summary);

    // SIGINT and SIGTERM are taken by this thread alone (every server thread inherits the
    // mask), so a stop request arrives here and nowhere else.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection the peer has closed could end the process.
    signal(SIGPIPE, SIG_IGN);

    options.note = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
    // True when exactly one of the two layouts is begun. `--listen` with `--account` compares true
    // with true and fails; `--account` alone passes here and is caught below, because `--point` is
    // missing.
    const bool oneOrTwo = options.listen.has_value() != (options.account.has_value() || options.point.has_value());
    if (!oneOrTwo || options.account.has_value() != options.point.has_value()) {
        return usageError("give --listen, or both --account and --point");
    }
    auto server = BackendServer::start(std::move(options));
    if (!server) {
        std::fprintf(stderr, "ostrel-backend: %s\n", server.error().text().c_str());
        return 2;
    }
    std::printf("%s\n", (*server)->listeningLine().c_str());
    // Stdout is buffered when it goes to a pipe or file, so a program waiting for this line would
    // not see it without the flush.
    std::fflush(stdout);

    int received = 0;
    // The signals have been blocked since before the start, so one that arrived meanwhile is still
    // pending and is taken at once.
    sigwait(&stopSignals, &received);
    (*server)->stop();
    // Destroys the server first, so the last line is printed after its destructor has returned.
    server->reset();
    std::printf("ostrel-backend: stopped (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
