// The static content server the content tests run against: nginx on loopback, read through
// the engine's HTTP facility.
#include <gtest/gtest.h>

#include "engine/net/HttpRequest.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/NginxServer.h"

namespace {

// The base fixture supplies root_, the folder the site is built in, and eng(), whose frames the
// test runs by hand.
class NginxFixtureTest : public enginetest::EngineTest {};

TEST_F(NginxFixtureTest, ServesAFolderOverLoopback) {
    auto site = root_ / "site";
    std::filesystem::create_directories(site / "V1");
    std::ofstream(site / "V1/hello.txt") << "你好";
    // The path is appended to url() with no slash between, so url() has to end in one.
    testfixtures::NginxServer server(site);
    auto ok = engine::HttpRequest::get(server.url() + "V1/hello.txt");
    auto missing = engine::HttpRequest::get(server.url() + "V1/none.txt");
    ok->send();
    missing->send();
    // Frames are run until both requests are done. The cap of 100000 passes, each sleeping at
    // least 200 microseconds, allows 20 seconds or more, so a stuck request fails the assertion
    // below instead of hanging the run.
    for (int i = 0; i < 100000 && !(ok->isDone() && missing->isDone()); ++i) {
        eng().runFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(ok->isDone() && missing->isDone());
    EXPECT_TRUE(ok->succeeded()) << ok->failure();
    EXPECT_EQ(ok->text(), "你好");
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_NE(missing->error().why.find("404"), std::string::npos);
}

}  // namespace
