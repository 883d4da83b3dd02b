// Downloads that go wrong on the wire, against a small real HTTP peer that serves a set made
// by ostrel-content and answers one file with a fault: each run ends with a failure, without
// the completion files, and the installed set stays as it was.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateOptions.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "engine/device/DeploymentSettings.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/HttpPeer.h"
#include "tests/fixtures/TextFiles.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

namespace fs = std::filesystem;

using testfixtures::readText;
using testfixtures::writeText;

enum class Fault { Error500, Missing404, Reset, Truncated, Stall, Trickle, Endless, HalfThenWait };

using testfixtures::head;
using testfixtures::sendAll;

// Serves the files below `root` by path on the loopback; `faulty` gets `fault`.
class FaultPeer {
public:
    FaultPeer(fs::path root, std::string faulty, Fault fault)
        : root_(std::move(root)), faulty_(std::move(faulty)), fault_(fault),
          peer_([this](int fd, const std::string&, const std::string& path) { serve(fd, path); }) {}
    std::string url(const std::string& path) const { return peer_.url(path); }
    std::atomic<bool> release{false};  // HalfThenWait: send the rest

private:
    void serve(int fd, const std::string& path) {
        const fs::path file = root_ / path.substr(1);
        if (path == faulty_) {
            switch (fault_) {
                case Fault::Error500: sendAll(fd, head(500, "Internal Server Error", 4) + "oops"); break;
                case Fault::Missing404: sendAll(fd, head(404, "Not Found", 4) + "gone"); break;
                case Fault::Reset:
                    sendAll(fd, head(200, "OK", 100000) + std::string(1000, 'r'));
                    testfixtures::resetOnClose(fd);
                    break;
                case Fault::Truncated: sendAll(fd, head(200, "OK", 1000) + std::string(10, 't')); break;
                case Fault::Trickle:
                    // 4 bytes every quarter of a second: never a stall, never an end.
                    sendAll(fd, head(200, "OK", 100000));
                    for (int i = 0; i < 400; ++i) {
                        if (::send(fd, "tttt", 4, MSG_NOSIGNAL) <= 0) break;
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    }
                    break;
                case Fault::Endless: {
                    // No length, and bytes as fast as they go, until the other side closes.
                    sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<root>");
                    const std::string chunk(64 * 1024, ' ');
                    for (int i = 0; i < 16 * 1024; ++i) {
                        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
                    }
                    break;
                }
                case Fault::HalfThenWait: {
                    // The first half of the file, then the rest once the test has seen it arrive.
                    const std::string body = readText(file);
                    sendAll(fd, head(200, "OK", body.size()) + body.substr(0, body.size() / 2));
                    for (int i = 0; i < 1000 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    sendAll(fd, body.substr(body.size() / 2));
                    break;
                }
                case Fault::Stall: {
                    sendAll(fd, head(200, "OK", 100));
                    char buffer[4096];
                    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
                    }
                    break;
                }
            }
        } else if (fs::is_regular_file(file)) {
            const std::string body = readText(file);
            sendAll(fd, head(200, "OK", body.size()) + body);
        } else {
            sendAll(fd, head(404, "Not Found", 0));
        }
    }

    fs::path root_;
    std::string faulty_;
    Fault fault_;
    // Declared last so that the members serve() reads are initialised before a request can arrive
    // and are destroyed after the peer.
    testfixtures::HttpPeer peer_;
};

class UpdateFaultTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writeText(root_ / "src/content.json", R"({ "version": "1", "sets": [ { "key": "Cards", "version": "4" } ] })");
        writeText(root_ / "src/Cards/target/cat.txt", "new cat");
        writeText(root_ / "src/Cards/target/dog.txt", "new dog");
        buildContent();
        UpdateResourceHandle::StallSeconds = 1;
        registerClientFrameTypes();
    }
    void buildContent() {
        const std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " + (root_ / "src").string() +
                                " --server " + (root_ / "server").string() + " --server-url http://unused/ >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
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
        UpdateResourceHandle::StartUpdateResources(
            "Cards", target,
            [&](const engine::Status& result) {
                ended = true;
                ok = result.ok();
            },
            {});
        EXPECT_TRUE(pump([&] { return ended; })) << "the run ends";
        return !ok;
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
        // The installed version 3 is written anew for each fault. The cache is not cleared, so
        // from the second round on cat.txt is already there when the run starts.
        writeText(w / "target/dog.txt", "dog");
        writeText(w / "Cards/config.json", R"({"Version":"3"})");
        FaultPeer peer(root_ / "server", "/Cards/V4/target/dog.txt", fault);
        EXPECT_TRUE(failedRun(peer));
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, expected)) << expected;
        // config.json marks a cache as complete; without it the cache must not be installed.
        EXPECT_FALSE(fs::exists(w / "UpdateCache/Cards/config.json"));
        EXPECT_FALSE(fs::exists(w / "UpdateCache/Cards/target/dog.txt"));
        EXPECT_FALSE(fs::exists(w / "UpdateDownload"));
        bool moved = false;
        // Tries to install what the failed run left: the callback still comes, but the incomplete
        // cache is not moved, so the checks below find version 3.
        UpdateResourceHandle::CheckCacheToLocalResources([&] { moved = true; });
        EXPECT_TRUE(pump([&] { return moved; }));
        EXPECT_EQ(readText(w / "target/dog.txt"), "dog");
        EXPECT_EQ(readText(w / "Cards/config.json"), R"({"Version":"3"})");
        // The file fetched before the fault stays cached for the next run.
        EXPECT_EQ(readText(w / "UpdateCache/Cards/target/cat.txt"), "new cat");
    }
}

// A server that sends a byte now and then never stalls: the list ends at its deadline, a file
// at the minimum rate; a list that never ends is cut at its limit; the installed set stays.
TEST_F(UpdateFaultTest, AServerThatTricklesTheListOrAFileEndsTheRunAtItsDeadlineOrMinimumRate) {
    engine::DeploymentSettings settings;
    settings.set(UpdateOptions::DocumentTimeoutKey, "1");
    settings.set(UpdateOptions::DocumentDeadlineKey, "2");
    settings.set(UpdateOptions::DownloadMinRateKey, "2000");
    settings.set(UpdateOptions::DownloadRateWindowKey, "1");
    engine::DeploymentSettings::setCurrent(&settings);
    const fs::path w = root_ / "writable";
    const std::tuple<const char*, Fault, std::string> trickled[] = {
        {"/Cards/V4/versionctrl.xml", Fault::Trickle, "deadline of 2 seconds"},
        {"/Cards/V4/target/dog.txt", Fault::Trickle, "too slow"},
        // a list without end is cut at the document limit and not read
        {"/Cards/V4/versionctrl.xml", Fault::Endless, "longer than " + std::to_string(UpdateFileCheck::kMaxDocumentBytes)},
    };
    for (const auto& [path, fault, expected] : trickled) {
        SCOPED_TRACE(path);
        writeText(w / "target/dog.txt", "dog");
        writeText(w / "Cards/config.json", R"({"Version":"3"})");
        FaultPeer peer(root_ / "server", path, fault);
        EXPECT_TRUE(failedRun(peer));
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, expected)) << expected;
        EXPECT_FALSE(fs::exists(w / "UpdateCache/Cards/config.json"));
        EXPECT_EQ(readText(w / "target/dog.txt"), "dog");
    }
    engine::DeploymentSettings::setCurrent(nullptr);
}

// The progress of a run keeps its count of entries done and gives the entry in progress the
// share of its bytes that has arrived: half a large file shows as half of that entry.
TEST_F(UpdateFaultTest, TheProgressOfALargeDownloadMovesWithItsBytes) {
    writeText(root_ / "src/Cards/txt/big.txt", std::string(512 * 1024, 'b'));
    writeText(root_ / "src/content.json", R"({ "version": "1", "sets": [ { "key": "Cards", "version": "5" } ] })");
    buildContent();
    FaultPeer peer(root_ / "server", "/Cards/V5/txt/big.txt", Fault::HalfThenWait);
    UpdateTarget target;
    target.Version = "5";
    target.ResourceServer = peer.url("/Cards/");
    std::vector<std::pair<int, float>> reports;  // (entries done, fraction of the next)
    bool ended = false, ok = false;
    PreLoaderCallBack progress;
    progress.add([&](const std::string&, int done, int total, float fraction) {
        EXPECT_EQ(total, 3);
        reports.emplace_back(done, fraction);
        if (fraction > 0.3f) peer.release = true;
    });
    UpdateResourceHandle::StartUpdateResources(
        "Cards", target,
        [&](const engine::Status& result) {
            ended = true;
            ok = result.ok();
        },
        progress);
    EXPECT_TRUE(pump([&] { return ended; }));
    EXPECT_TRUE(ok);
    // The large file's place in the server's list.
    const std::string list = readText(root_ / "server/Cards/V5/versionctrl.xml");
    int place = 0;
    for (auto at = list.find("resPath="); at < list.find("txt/big.txt"); at = list.find("resPath=", at + 1)) ++place;
    --place;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (std::pair<int, float>{0, 0.0f}));
    const bool halfway = std::any_of(reports.begin(), reports.end(), [place](const auto& r) {
        return r.first == place && r.second > 0.4f && r.second < 0.6f;
    });
    std::string all;
    for (const auto& [done, fraction] : reports) all += std::to_string(done) + ":" + std::to_string(fraction) + " ";
    EXPECT_TRUE(halfway) << "half of the large file shows before it is done: " << all;
    std::string seen;
    for (const auto& [done, fraction] : reports) seen += std::to_string(done) + ":" + std::to_string(fraction) + " ";
    EXPECT_EQ(reports.back(), (std::pair<int, float>{3, 0.0f})) << seen;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].first, reports[i - 1].first) << "the count never goes back";
    }
}

TEST_F(UpdateFaultTest, AServerListThatCannotBeReadEndsTheRun) {
    const fs::path w = root_ / "writable";
    // The list stops inside an attribute, so it is not well-formed XML and parsing itself fails.
    writeText(root_ / "server/Cards/V4/versionctrl.xml", R"(<root><info resPath="target/cat.txt" md5=)");
    // No request asks for "/none", so the fault is never sent and the damaged list is the only
    // cause of failure.
    FaultPeer peer(root_ / "server", "/none", Fault::Error500);
    EXPECT_TRUE(failedRun(peer));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "file list cannot be read"));
    // The list is read before any file is fetched, so not even a cache folder appears.
    EXPECT_FALSE(fs::exists(w / "UpdateCache"));
}

// Answers that parse but are no file list end the run like a missing one, before anything is
// installed: an error page (no entries, other content), an entry without an MD5.
TEST_F(UpdateFaultTest, AnErrorPageOrAListWithoutMd5sInPlaceOfTheServerListEndsTheRun) {
    const fs::path w = root_ / "writable";
    const std::pair<const char*, const char*> bodies[] = {
        {"<html><body><h1>503 Service Temporarily Unavailable</h1></body></html>", "it is no file list"},
        {R"(<root><info resPath="target/cat.txt"/></root>)", "no usable md5"},
    };
    // Each body replaces the list on disk before its own run, and the expected log text tells
    // which check refused it.
    for (const auto& [body, why] : bodies) {
        writeText(root_ / "server/Cards/V4/versionctrl.xml", body);
        FaultPeer peer(root_ / "server", "/none", Fault::Error500);
        EXPECT_TRUE(failedRun(peer)) << body;
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, why)) << body;
        EXPECT_FALSE(fs::exists(w / "UpdateCache/Cards/config.json"));
    }
    // An empty table is an empty set.
    writeText(root_ / "server/Cards/V4/versionctrl.xml", "<root>\n</root>\n");
    FaultPeer peer(root_ / "server", "/none", Fault::Error500);
    // Completes although it has no entries, like the HTML page above; the difference is that this
    // root holds nothing else.
    EXPECT_FALSE(failedRun(peer));
}

}  // namespace
