#pragma once
// The reference backend on a loopback port with a database in a scratch folder, for tests
// that need the real peer of the app's reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tools/ostrel-backend/BackendServer.h"

namespace backendtest {

class LoopbackBackend {
public:
    explicit LoopbackBackend(const std::string& name) {
        folder_ = std::filesystem::temp_directory_path() / ("ostrel-backend-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ostrel::backend::ServerOptions options;
        options.db = db();
        options.listen = ostrel::backend::Endpoint{"127.0.0.1", 0};
        options.threads = 8;
        options.keepAliveSeconds = 0;  // idle connections close at once, so stopping is quick
        auto started = ostrel::backend::BackendServer::start(std::move(options));
        if (!started) throw std::runtime_error(started.error().text());
        server_ = std::move(*started);
    }
    ~LoopbackBackend() {
        server_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path db() const { return folder_ / "backend.db"; }
    const std::filesystem::path& folder() const { return folder_; }
    ostrel::backend::BackendServer& server() { return *server_; }
    ostrel::backend::BackendStore& store() { return server_->store(); }
    const std::string& url() const { return server_->accountUrl(); }
    int port() const { return std::stoi(url().substr(url().rfind(':') + 1)); }
    std::vector<ostrel::backend::StoredPost> posts() { return *store().posts(); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<ostrel::backend::BackendServer> server_;
};

}  // namespace backendtest
