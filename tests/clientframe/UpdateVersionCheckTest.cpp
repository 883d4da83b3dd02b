// The version check against a real content server (nginx over a folder made by
// ostrel-content): installed and offered versions per update set, the offline paths, and
// the checks that cannot complete.
#include "clientframe/update/UpdateVersionCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sys/wait.h>
#include <thread>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/TextFiles.h"
#include "tests/fixtures/NginxServer.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

namespace fs = std::filesystem;

using testfixtures::readText;
using testfixtures::writeText;

// Builds real content for two update sets with ostrel-content and serves it. NormalRes counts as
// installed from the package, while Cards exists only on the server, so the two start in different
// states. The tests then change single documents and look at the state each set gets.
class UpdateVersionCheckTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // These are static and outlive a test, so they are reset here and again in TearDown.
        // Otherwise a finished check from one test would let CheckUpdateVersion answer at once in
        // another.
        UpdateResourceManager::UpdateChecked = false;
        UpdateResourceManager::checkedStates.reset();
        // Cards names no folder, and its files are written to one called like its key. The top
        // version, 2.0, is separate from the versions of the sets and turns up again in the
        // offline test.
        writeText(root_ / "src/content.json", R"({ "version": "2.0", "sets": [
            { "key": "NormalRes", "version": "1.0", "folder": "base" },
            { "key": "Cards", "version": "3" } ] })");
        writeText(root_ / "src/base/txt/hello.txt", "hello");
        writeText(root_ / "src/Cards/target/cat.txt", "cat");
        fs::create_directories(root_ / "server");
        // Has to run before the build, because its address is passed to ostrel-content and ends up
        // in the documents.
        server_ = std::make_unique<testfixtures::NginxServer>(root_ / "server");
        const std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " + (root_ / "src").string() +
                                " --server " + (root_ / "server").string() + " --server-url " + server_->url() +
                                " --packaged " + (root_ / "packaged").string() + " >/dev/null 2>&1";
        // std::system returns a wait status and not the exit code, so it is taken apart first. A
        // failure here is fatal for SetUp, and the test body is then not run.
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
        // Set before the restart, so that the engine the check runs on gets the folder just built.
        options_.packagedDir = root_ / "packaged";
        restartEngine();
        registerClientFrameTypes();
        check_ = std::make_shared<UpdateVersionCheck>();
    }
    void TearDown() override {
        UpdateResourceManager::UpdateChecked = false;
        UpdateResourceManager::checkedStates.reset();
        // The check is released while the engine is still up, and the server before the base class
        // tears down.
        check_.reset();
        server_.reset();
        EngineTest::TearDown();
    }

    // Runs one check to its end: true when it called back, false when it failed.
    bool runCheck() {
        // If neither callback comes, the pump expectation fails and the result is false. reason_
        // is written on failure only and otherwise keeps its earlier text. The same check_ is used
        // for repeated runs, so each run has to pick up the documents as they are then.
        bool called = false, failed = false;
        check_->CheckConfig([&](const UpdateConfig&) { called = true; },
                            [&](const std::string& reason) { failed = true, reason_ = reason; });
        EXPECT_TRUE(pump([&] { return called || failed; }));
        return called;
    }

    std::unique_ptr<testfixtures::NginxServer> server_;
    std::shared_ptr<UpdateVersionCheck> check_;
    std::string reason_;
};

// NormalRes is installed at 1.0 and offered at 1.0, so it is Normal. Cards is offered but not
// installed, which gives UnLoad and not Update. A key the configuration does not name is None, the
// same answer as before any check.
TEST_F(UpdateVersionCheckTest, FirstCheckFindsThePackagedBaseSetCurrentAndTheOtherNotLoaded) {
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::None);  // before any check
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::Normal);
    EXPECT_EQ(check_->GetResState("Cards"), UpdateState::UnLoad);
    EXPECT_EQ(check_->GetResState("Other"), UpdateState::None);
    // The server's configuration is stored byte for byte, so that a later check without a server
    // has something to work with.
    EXPECT_EQ(readText(root_ / "writable/updateconfig.json"), readText(root_ / "server/updateconfig.json"));
    const UpdateTarget* cards = check_->updateConfig->TargetResVersions.get("Cards");
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->Version, "3");
    EXPECT_EQ(cards->ResourceServer, server_->url() + "Cards/");
    // Writing the parsed document out again must give the server's text unchanged.
    EXPECT_EQ(cards->ToJson(), readText(root_ / "server/Cards/config.json"));
}

// The server offers "3". An installed "03" or "3.0" has the same value but another text, and so
// needs an update. An installed "4" does too, so a server can also take a set back to a lower
// version.
TEST_F(UpdateVersionCheckTest, VersionsAreComparedAsTextOnly) {
    const std::pair<const char*, UpdateState> cases[] = {
        {"3", UpdateState::Normal}, {"03", UpdateState::Update}, {"3.0", UpdateState::Update},
        {"4", UpdateState::Update}, {"2", UpdateState::Update}};
    for (const auto& [installed, expected] : cases) {
        writeText(root_ / "writable/Cards/config.json", std::string(R"({"Version":")") + installed + R"("})");
        ASSERT_TRUE(runCheck());
        EXPECT_EQ(check_->GetResState("Cards"), expected) << installed;
    }
}

// The installed version equals the one the server offered, yet without the server's document there
// is nothing to compare it with. The other set is judged on its own and is not affected.
TEST_F(UpdateVersionCheckTest, ASetWithoutAServerVersionIsNoneEvenWhenInstalled) {
    fs::remove(root_ / "server/Cards/config.json");
    writeText(root_ / "writable/Cards/config.json", R"({"Version":"3"})");
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(check_->GetResState("Cards"), UpdateState::None);
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::Normal);
}

// NormalRes is still installed from the package, but a set gets a state only when the
// configuration lists its key.
TEST_F(UpdateVersionCheckTest, EmptyKeyListCallsBackWithNoStates) {
    writeText(root_ / "server/updateconfig.json", R"({"Version":"1","UpdatePaths":[]})");
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(log_.contains("未检测到更新资源！"));
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::None);
}

// The first two keys contain path parts. The names xml and UpdateCache are plain, but are refused
// too. Cards comes last to show that a refused key is skipped without ending the check.
TEST_F(UpdateVersionCheckTest, UnsafeKeysFromTheServerAreRefused) {
    writeText(root_ / "server/updateconfig.json",
              R"({"Version":"1","ConfigServer":")" + server_->url() + R"({0}","UpdatePaths":["../x","a/b","xml","UpdateCache","Cards"]})");
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(log_.contains("update key \"../x\" is refused"));
    EXPECT_TRUE(log_.contains("update key \"a/b\" is refused"));
    EXPECT_TRUE(log_.contains("update key \"xml\" is refused"));
    EXPECT_TRUE(log_.contains("update key \"UpdateCache\" is refused"));
    EXPECT_EQ(check_->GetResState("../x"), UpdateState::None);
    EXPECT_EQ(check_->GetResState("Cards"), UpdateState::UnLoad);
}

TEST_F(UpdateVersionCheckTest, OfflineWithALocalConfigurationUsesTheInstalledVersions) {
    // Copied first, because the server object is gone when the expected address is built below.
    const std::string url = server_->url();
    server_.reset();
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(log_.contains("加载服务器资源配置表失败！"));
    // Offline, an installed set counts as Normal without a comparison: NormalRes has 1.0 while the
    // local configuration says 2.0.
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::Normal);
    EXPECT_EQ(check_->GetResState("Cards"), UpdateState::UnLoad);
    const UpdateTarget* cards = check_->updateConfig->TargetResVersions.get("Cards");
    ASSERT_NE(cards, nullptr);
    // Not the 3 of the set itself, whose document cannot be fetched, but the version of the local
    // configuration.
    EXPECT_EQ(cards->Version, "2.0");
    EXPECT_EQ(cards->ResourceServer, url + "Cards/");
}

TEST_F(UpdateVersionCheckTest, AServerAnswerThatIsNotTheConfigurationCountsAsNoAnswer) {
    const std::string stored = R"({"Version":"1.5","ConfigServer":"http://127.0.0.1:9/{0}","UpdatePaths":["NormalRes","Cards"]})";
    // Three ways to be wrong: not JSON at all, JSON with a text where the list of keys belongs,
    // and JSON that is a list and not an object.
    for (const char* body : {"<html>Service Unavailable</html>", R"({"UpdatePaths": "Cards"})", "[1, 2]"}) {
        SCOPED_TRACE(body);
        log_.clear();
        // Written anew for every body, so that a copy overwritten in one round would not hide in
        // the next.
        writeText(root_ / "writable/updateconfig.json", stored);
        writeText(root_ / "server/updateconfig.json", body);
        ASSERT_TRUE(runCheck());
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "the server's updateconfig.json"));
        EXPECT_TRUE(log_.contains("加载服务器资源配置表失败！"));
        EXPECT_EQ(readText(root_ / "writable/updateconfig.json"), stored) << "the stored copy is kept";
        EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::Normal);
        EXPECT_EQ(check_->GetResState("Cards"), UpdateState::UnLoad);
        // 1.5 is found only in the stored copy, the packaged configuration has 2.0. This shows
        // which of the two was used.
        EXPECT_EQ(check_->updateConfig->TargetResVersions.get("Cards")->Version, "1.5");
        EXPECT_FALSE(check_->serverAnswered());
    }
}

TEST_F(UpdateVersionCheckTest, AnInstalledVersionFileThatCannotBeReadCountsAsNotInstalled) {
    // The closing brace is missing, so the file cannot be parsed, although the 3 in it would fit
    // the server's version.
    writeText(root_ / "writable/Cards/config.json", R"({"Version": 3)");
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "update set \"Cards\" counts as not installed"));
    EXPECT_EQ(check_->GetResState("Cards"), UpdateState::UnLoad);
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::Normal);
    // A broken local file does not count against the server.
    EXPECT_TRUE(check_->serverAnswered());
}

TEST_F(UpdateVersionCheckTest, ChecksThatCannotCompleteDoNotCallBack) {
    // Offline and no local configuration.
    server_.reset();
    fs::remove(root_ / "packaged/updateconfig.json");
    EXPECT_FALSE(runCheck());
    EXPECT_TRUE(log_.contains("致命错误：加载本地资源配置表失败！"));
    // No packaged setting, then one without its address, then one that is not JSON.
    for (const char* setting : {"", R"({"Version":"1"})", "{not json"}) {
        if (*setting) writeText(root_ / "packaged/updatesetting.json", setting);
        else fs::remove(root_ / "packaged/updatesetting.json");
        EXPECT_FALSE(runCheck()) << setting;
        EXPECT_NE(reason_.find("updatesetting.json"), std::string::npos) << reason_;
    }
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::None);
}

// The manager takes over the states of a check it starts itself. Before the check no set is listed
// as able to be bound; afterwards only NormalRes is, since Cards is offered but not installed.
TEST_F(UpdateVersionCheckTest, TheManagerRecordsTheStatesOfTheCheck) {
    bool done = false;
    EXPECT_TRUE(UpdateResourceManager::GetAllAbleBinderResource({}).empty());
    UpdateResourceManager::CheckUpdateVersion([&] { done = true; }, true);
    ASSERT_TRUE(pump([&] { return done; }));
    EXPECT_TRUE(UpdateResourceManager::UpdateChecked);
    EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("NormalRes"), UpdateState::Normal);
    EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("Cards"), UpdateState::UnLoad);
    EXPECT_EQ(UpdateResourceManager::GetAllAbleBinderResource({}), std::vector<std::string>{"NormalRes"});
    EXPECT_TRUE(log_.contains("本地版本检测结果：NormalRes:1.0"));
    EXPECT_TRUE(log_.contains("服务器版本检测结果：Cards:3"));
    EXPECT_TRUE(log_.contains("版本检查完成"));
    // Once checked, a check that is not a must answers at once.
    done = false;
    UpdateResourceManager::CheckUpdateVersion([&] { done = true; }, false);
    // No frame has run since the call, so the callback must have come from inside it.
    EXPECT_TRUE(done);
}

// A server's documents may not send the update to a local folder (as a redirect to file:// is
// refused): a set's version document naming a file:// base gets the set no server version; a
// configuration naming one counts as no answer, and the stored copy is used.
TEST_F(UpdateVersionCheckTest, AServerDocumentNamingAFileAddressIsRefused) {
    // The version 4 is well formed, but the address makes the whole document void. Cards therefore
    // gets None, while the other set keeps its state.
    writeText(root_ / "server/Cards/config.json", R"({"Version":"4","ResourceServer":"file:///etc/"})");
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(check_->GetResState("Cards"), UpdateState::None);
    EXPECT_EQ(check_->GetResState("NormalRes"), UpdateState::Normal);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Cards/config.json is refused: it names the address \"file:///etc/\""));

    std::string config = readText(root_ / "server/updateconfig.json");
    const auto key = config.find("\"ConfigServer\"");
    ASSERT_NE(key, std::string::npos);
    // The position just after the opening quote of the value: the search goes from the key to the
    // colon and on to the next quote. Replacing up to the closing quote changes this one address
    // and leaves the rest of the built document as it was.
    const auto from = config.find('"', config.find(':', key)) + 1;
    config.replace(from, config.find('"', from) - from, "file:///tmp/{0}");
    ASSERT_NE(config.find("file:///tmp/{0}"), std::string::npos);
    writeText(root_ / "server/updateconfig.json", config);
    // The first check stored a good configuration in the writable folder, so this one can still
    // complete after the server's copy is refused.
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "the server's updateconfig.json is refused"));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Info, "加载服务器资源配置表失败！"));
}

}  // namespace
