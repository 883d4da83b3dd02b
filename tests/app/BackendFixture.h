#pragma once
// The reference backend on a loopback port, for tests that need the real peer of the app's
// reports: with a database in a scratch folder (SQLite) or in the test program's own
// PostgreSQL cluster (tests/fixtures/PostgresServer.h), a clock the test can move on, and the
// operator's notes kept for the test to read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/PostgresServer.h"
#include "tools/ostrel-backend/BackendServer.h"

namespace backendtest {

enum class StoreKind { Sqlite, Postgres };

inline const char* storeName(StoreKind kind) { return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres"; }
inline void PrintTo(StoreKind kind, std::ostream* os) { *os << storeName(kind); }
// For INSTANTIATE_TEST_SUITE_P: the store's name as the test's suffix.
inline std::string storeParamName(const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); }

// A database of its own for `name`: an SQLite file in `folder`, or a fresh PostgreSQL database.
inline std::string freshDatabase(StoreKind kind, const std::string& name, const std::filesystem::path& folder) {
    if (kind == StoreKind::Sqlite) return (folder / "backend.db").string();
    static std::atomic<int> made{0};
    std::string db = "t" + std::to_string(++made) + "_";
    for (char c : name) db += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    return testfixtures::sharedPostgres().createDatabase(db.substr(0, 60));
}

class LoopbackBackend {
public:
    using Tune = std::function<void(ostrel::backend::ServerOptions&)>;

    explicit LoopbackBackend(const std::string& name, StoreKind kind = StoreKind::Sqlite, const Tune& tune = {}) : kind_(kind) {
        folder_ = std::filesystem::temp_directory_path() / ("ostrel-backend-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        db_ = freshDatabase(kind, name, folder_);
        ostrel::backend::ServerOptions options;
        options.db = db_;
        options.listen = ostrel::backend::Endpoint{"127.0.0.1", 0};
        options.threads = 2;
        options.keepAliveSeconds = 2;
        options.dbConnections = 2;
        options.clock = [this] { return now(); };
        options.note = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            notes_.push_back(line);
        };
        if (tune) tune(options);
        auto started = ostrel::backend::BackendServer::start(std::move(options));
        if (!started) throw std::runtime_error(started.error().text());
        server_ = std::move(*started);
    }
    ~LoopbackBackend() {
        server_.reset();
        std::filesystem::remove_all(folder_);
    }

    StoreKind kind() const { return kind_; }
    // The database: the SQLite file or the PostgreSQL URL.
    const std::string& database() const { return db_; }
    std::filesystem::path db() const { return folder_ / "backend.db"; }
    const std::filesystem::path& folder() const { return folder_; }
    ostrel::backend::BackendServer& server() { return *server_; }
    ostrel::backend::BackendStore& store() { return server_->store(); }
    const std::string& url() const { return server_->accountUrl(); }
    int port() const { return std::stoi(url().substr(url().rfind(':') + 1)); }
    std::vector<ostrel::backend::StoredPost> posts() { return *store().posts(); }

    // The backend's clock: the system's, moved on by `advance`.
    std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now() + std::chrono::seconds(offset_.load()); }
    void advance(std::chrono::seconds by) { offset_ += by.count(); }

    std::vector<std::string> notes() const {
        std::lock_guard lock(mutex_);
        return notes_;
    }

private:
    StoreKind kind_;
    std::filesystem::path folder_;
    std::string db_;
    std::atomic<long long> offset_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> notes_;
    std::unique_ptr<ostrel::backend::BackendServer> server_;
};

}  // namespace backendtest
