// Downloads that go wrong on the wire, against a small real HTTP peer that serves a set made
// by ostrel-content and answers one file with a fault: each run ends with a failure, without
// the completion files, and the installed set stays as it was.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/TextFiles.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

namespace fs = std::filesystem;

using testfixtures::readText;
using testfixtures::writeText;

enum class Fault { Error500, Missing404, Reset, Truncated, Stall };

// Serves the files below `root` by path, one request per connection; `faulty` gets `fault`.
class FaultPeer {
public:
    FaultPeer(fs::path root, std::string faulty, Fault fault)
        : root_(std::move(root)), faulty_(std::move(faulty)), fault_(fault) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("test peer cannot listen");
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(mutex_);
                if (stopping_ || fd < 0) {
                    if (fd >= 0) ::close(fd);
                    if (stopping_) return;
                    continue;
                }
                open_.insert(fd);
                handlers_.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~FaultPeer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        ::shutdown(listenFd_, SHUT_RDWR);
        acceptor_.join();
        ::close(listenFd_);
        for (auto& h : handlers_) h.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    static std::string head(int code, const char* reason, std::size_t length) {
        return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Length: " + std::to_string(length) +
               "\r\nConnection: close\r\n\r\n";
    }
    static void sendAll(int fd, const std::string& data) {
        for (std::size_t at = 0; at < data.size();) {
            ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }
    void serve(int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return finish(fd);
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t from = request.find(' ') + 1;
        const std::string path = request.substr(from, request.find(' ', from) - from);
        const fs::path file = root_ / path.substr(1);
        if (path == faulty_) {
            switch (fault_) {
                case Fault::Error500: sendAll(fd, head(500, "Internal Server Error", 4) + "oops"); break;
                case Fault::Missing404: sendAll(fd, head(404, "Not Found", 4) + "gone"); break;
                case Fault::Reset: {
                    sendAll(fd, head(200, "OK", 100000) + std::string(1000, 'r'));
                    linger hard{1, 0};  // close with a reset, not a clean end
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    break;
                }
                case Fault::Truncated: sendAll(fd, head(200, "OK", 1000) + std::string(10, 't')); break;
                case Fault::Stall:
                    sendAll(fd, head(200, "OK", 100));
                    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
                    }
                    break;
            }
        } else if (fs::is_regular_file(file)) {
            const std::string body = readText(file);
            sendAll(fd, head(200, "OK", body.size()) + body);
        } else {
            sendAll(fd, head(404, "Not Found", 0));
        }
        finish(fd);
    }
    void finish(int fd) {
        std::lock_guard lock(mutex_);
        open_.erase(fd);
        ::close(fd);
    }

    fs::path root_;
    std::string faulty_;
    Fault fault_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> handlers_;
    std::set<int> open_;
    bool stopping_ = false;
};

class UpdateFaultTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writeText(root_ / "src/content.json", R"({ "version": "1", "sets": [ { "key": "Cards", "version": "4" } ] })");
        writeText(root_ / "src/Cards/target/cat.txt", "new cat");
        writeText(root_ / "src/Cards/target/dog.txt", "new dog");
        const std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " + (root_ / "src").string() +
                                " --server " + (root_ / "server").string() + " --server-url http://unused/ >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
        UpdateResourceHandle::StallSeconds = 1;
        registerClientFrameTypes();
    }
    void TearDown() override {
        UpdateResourceHandle::StallSeconds = 0;
        EngineTest::TearDown();
    }
    // One run of the set "Cards" (version 4) through `peer`; false when it completed.
    bool failedRun(FaultPeer& peer) {
        UpdateTarget target;
        target.Version = "4";
        target.ResourceServer = peer.url("/Cards/");
        bool ended = false, ok = true;
        UpdateResourceHandle::StartUpdateResources("Cards", target, [&](bool result) { ended = true, ok = result; }, {});
        EXPECT_TRUE(pump([&] { return ended; })) << "the run ends";
        return !ok;
    }
    bool pump(const std::function<bool()>& done, int maxFrames = 30000) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            eng().runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

TEST_F(UpdateFaultTest, EveryBrokenDownloadEndsTheRunWithTheInstalledSetIntact) {
    const fs::path w = root_ / "writable";
    const std::pair<Fault, const char*> faults[] = {{Fault::Error500, "HTTP 500"},
                                                    {Fault::Missing404, "HTTP 404"},
                                                    {Fault::Reset, "failed"},
                                                    {Fault::Truncated, "failed"},
                                                    {Fault::Stall, "failed"}};
    for (const auto& [fault, expected] : faults) {
        writeText(w / "target/dog.txt", "dog");
        writeText(w / "Cards/config.json", R"({"Version":"3"})");
        FaultPeer peer(root_ / "server", "/Cards/V4/target/dog.txt", fault);
        EXPECT_TRUE(failedRun(peer));
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, expected)) << expected;
        EXPECT_FALSE(fs::exists(w / "UpdateCache/Cards/config.json"));
        EXPECT_FALSE(fs::exists(w / "UpdateCache/Cards/target/dog.txt"));
        EXPECT_FALSE(fs::exists(w / "UpdateDownload"));
        UpdateResourceHandle::CheckCacheToLocalResources({});
        EXPECT_EQ(readText(w / "target/dog.txt"), "dog");
        EXPECT_EQ(readText(w / "Cards/config.json"), R"({"Version":"3"})");
        // The file fetched before the fault stays cached for the next run.
        EXPECT_EQ(readText(w / "UpdateCache/Cards/target/cat.txt"), "new cat");
    }
}

TEST_F(UpdateFaultTest, AServerListThatCannotBeReadEndsTheRun) {
    const fs::path w = root_ / "writable";
    writeText(root_ / "server/Cards/V4/versionctrl.xml", R"(<root><info resPath="target/cat.txt" md5=)");
    FaultPeer peer(root_ / "server", "/none", Fault::Error500);
    EXPECT_TRUE(failedRun(peer));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "file list cannot be read"));
    EXPECT_FALSE(fs::exists(w / "UpdateCache"));
}

}  // namespace
