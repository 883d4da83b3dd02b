// The backend client against the reference backend on loopback (and a garbage-speaking peer):
// the guest login and the start report it brings, scan reports from display infos, reports
// made before a login, the logout, an unreachable backend, and the two version components.
#include "app/backend/AccountNetManager.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/backend/AppConfig.h"
#include "app/frame/VersionSystem.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/TableData.h"
#include "tests/app/BackendFixture.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/HttpPeer.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::WebARLogicFrame::DisplayInfo;
using Com::Ostrel::WebARLogicFrame::DisplayinfoTable;
using Com::Ostrel::WebARLogicFrame::TableData;

namespace {

// These 32 characters are what the tests expect after the platform name in AppConfig::DEVICE_ID(),
// so the whole id is "Android" followed by this string.
constexpr const char* kDeviceUid = "0123456789abcdef0123456789abcdef";

// Each test starts with AppConfig and TableData reset, a backend of its own and both address
// settings pointing at it. No client exists yet, so a test can still change the settings before it
// calls attach() or adds a version component.
class AccountNetManagerTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AppConfig::Reset();
        TableData::ResetForRun();
        backend = std::make_unique<backendtest::LoopbackBackend>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // These values travel in the posts: platform name and identifier form the login's device
        // id, and the model goes into the start report.
        eng().device().platformName("Android");
        eng().device().uniqueIdentifier(kDeviceUid);
        eng().device().deviceModel("Pixel Test");
        pointAt(backend->url(), backend->url());
    }
    void TearDown() override {
        AppConfig::Reset();
        TableData::ResetForRun();
        EngineTest::TearDown();
        // The backend goes last, after the engine's teardown, so a request still under way does
        // not lose its peer first.
        backend.reset();
    }
    // Writes the settings only. AppConfig reads them in Init(), so call this before attach() or
    // follow it with another Init().
    void pointAt(const std::string& account, const std::string& point) {
        eng().deployment().set(AppConfig::kAccountServerSetting, account);
        eng().deployment().set(AppConfig::kPointServerSetting, point);
    }
    // Adds the client to a new "MainFrame" object and lets AppConfig read the settings. It sends
    // nothing by itself; a test has to call GuestLogin() or a report.
    AccountNetManager* attach() {
        auto* m = engine::SceneObject::create("MainFrame")->addComponent<AccountNetManager>();
        AppConfig::Init();
        return m;
    }
    // Requests finish over several frames, so tests wait by running the engine until the condition
    // holds. The limit of 60 turns an answer that never comes into a failed assertion instead of a
    // hang.
    bool pump(const std::function<bool()>& done) { return eng().runUntil(done, 60); }
    // Waits for the answer to the start report, which follows the login, so both posts have
    // reached the backend by then. It searches the whole captured log: before a second login the
    // log must be cleared, or the old line satisfies it at once.
    bool loggedIn() { return pump([&] { return log_.contains("发送设备信息成功"); }); }
    // No log line holds the token the backend issued.
    void expectTokenNeverLogged() {
        // The presence and length checks come first because the search below means something only
        // with a real token. They return from this helper alone, not from the calling test. Only
        // lines captured since the last log_.clear() are searched.
        ASSERT_TRUE(AppConfig::AccountServerToken);
        const std::string& token = *AppConfig::AccountServerToken;
        ASSERT_EQ(token.size(), 32u);
        for (const auto& line : log_.texts()) EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
    // Comparing the whole list checks the order of the posts and also that no further one was
    // recorded. A refused report does not appear in it.
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (const auto& p : backend->posts()) out.push_back(p.kind);
        return out;
    }

    std::unique_ptr<backendtest::LoopbackBackend> backend;
};

// PlayerType tells the two states apart: -1 before a login, 0 after the guest login.
TEST_F(AccountNetManagerTest, AGuestLoginStoresTheIdentityAndSendsTheStartReport) {
    AccountNetManager* m = attach();
    EXPECT_EQ(AccountNetManager::Instance.get(), m);
    EXPECT_EQ(AppConfig::DEVICE_ID(), std::string("Android") + kDeviceUid);
    EXPECT_EQ(AppConfig::PlayerType, -1);
    m->GuestLogin();
    ASSERT_TRUE(loggedIn());

    EXPECT_EQ(AppConfig::PlayerType, 0);
    // Both are optional values and are dereferenced below, so the test has to stop here if either
    // is unset.
    ASSERT_TRUE(AppConfig::openid && AppConfig::nickname);
    EXPECT_TRUE(std::regex_match(*AppConfig::openid, std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Info,
                              "游客登录信息成功：openid:" + *AppConfig::openid + ",nickname:" + *AppConfig::nickname));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Info, "发送设备信息成功：state:0,msg:ok"));
    const auto posts = backend->posts();
    // This has to be an ASSERT: the next lines index posts[0] and posts[1].
    ASSERT_EQ(kinds(), (std::vector<std::string>{"login", "start"}));
    EXPECT_EQ(posts[0].deviceId, std::string("Android") + kDeviceUid);
    EXPECT_EQ(posts[1].openId, *AppConfig::openid);
    EXPECT_EQ(posts[1].deviceModel, "Pixel Test");
    expectTokenNeverLogged();

    // The same device logs in as the same guest again, with a new token.
    const std::string openid = *AppConfig::openid, token = *AppConfig::AccountServerToken;
    // Without the clear, loggedIn() would return on the first login's line, and the token
    // comparison would still see the old token.
    log_.clear();
    m->GuestLogin();
    ASSERT_TRUE(loggedIn());
    EXPECT_EQ(*AppConfig::openid, openid);
    EXPECT_NE(*AppConfig::AccountServerToken, token);
}

// Targets 5 and 6 share productId 301, so their two scans must add up under one product while
// still arriving as two separate posts.
TEST_F(AccountNetManagerTest, AScanReportsTheProductOfTheDisplayInfo) {
    AccountNetManager* m = attach();
    m->GuestLogin();
    ASSERT_TRUE(loggedIn());
    // Two targets of one printed product.
    auto& infos = TableData::Instance().DisplayinfoTablehash.emplace();
    for (int id : {5, 6}) {
        auto row = std::make_shared<DisplayinfoTable>();
        row->id = id;
        row->name = id == 5 ? "tiger_front" : "tiger_back";
        row->productId = 301;
        row->productName = "动物卡片";
        infos.insert(id, row);
    }
    // The rows have to be in the table by now: the product id and name in the post come from the
    // row of that id.
    m->ScanARProduct(DisplayInfo(5));
    m->ScanARProduct(DisplayInfo(6));
    // Waits for both answers, not just the first, so the posts read next are complete.
    ASSERT_TRUE(pump([&] { return log_.count("发送扫描数字内容信息成功：state:0,msg:ok") == 2; }));
    const auto posts = backend->posts();
    // Login, start and two scans make 4 posts, so indexes 2 and 3 are the scans. Both carry the
    // same product, so it does not matter which arrived first.
    ASSERT_EQ(posts.size(), 4u);
    for (int i : {2, 3}) {
        EXPECT_EQ(posts[i].kind, "scan");
        EXPECT_EQ(posts[i].productId, 301);
        EXPECT_EQ(posts[i].productName, "动物卡片");
        EXPECT_EQ(posts[i].openId, *AppConfig::openid);
    }
    // The summary counts by product and not by target: one entry with 2 scans.
    auto summary = *backend->store().summary({});
    ASSERT_EQ(summary.products.size(), 1u);
    EXPECT_EQ(summary.products[0].scans, 2);

    // A display info whose record is gone is not reported.
    m->ScanARProduct(DisplayInfo(99));
    // There is no answer to wait for, so a few frames give a wrongly sent report time to show up;
    // the count must stay at 4.
    eng().runFrames(5);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Display info 99 has no catalog record"));
    EXPECT_EQ(backend->posts().size(), 4u);
    expectTokenNeverLogged();
}

TEST_F(AccountNetManagerTest, AReportBeforeTheLoginIsRefusedThroughTheErrorCallBack) {
    AccountNetManager* m = attach();
    std::vector<std::pair<std::string, std::string>> told;
    // The callback receives the full request address and the message, which lets the test tell
    // which report was refused.
    m->ErrorMsgCallBack = [&](const std::string& url, const std::string& message) { told.emplace_back(url, message); };
    m->ScanARProduct(101, "tyrannosaurus");
    m->SendStartAppInfo();
    ASSERT_TRUE(pump([&] { return told.size() == 2; }));
    // The order in which the two refusals come back is left open, so each address may be either of
    // the two.
    for (const auto& [url, message] : told) {
        EXPECT_EQ(message, "no token: log in first");
        EXPECT_TRUE(url == backend->url() + "/api/PointHandle/ScanProduct" || url == backend->url() + "/api/PointHandle/StartApp");
    }
    // Each refusal writes two lines, one with the state and one for the failed request, so two
    // reports give 2 of each.
    EXPECT_EQ(log_.count("ErrorCallBack：state:6,msg:no token: log in first"), 2u);
    EXPECT_EQ(log_.count("Post请求请求失败：no token: log in first"), 2u);
    EXPECT_TRUE(backend->posts().empty());
    EXPECT_EQ(AppConfig::PlayerType, -1);
}

TEST_F(AccountNetManagerTest, ALogoutWithdrawsTheToken) {
    AccountNetManager* m = attach();
    m->Logout("unused", "unused");
    // Nothing will be answered here; the frames only give a wrongly started request time to log
    // its line.
    eng().runFrames(3);
    EXPECT_FALSE(log_.contains("SendPostRequest")) << "no token, no logout";

    m->GuestLogin();
    ASSERT_TRUE(loggedIn());
    m->Logout("unused", "unused");
    // The logout's answer must be in before the scan goes out, or the scan could reach the backend
    // while the token is still valid.
    ASSERT_TRUE(pump([&] { return log_.contains(" AccountLogout返回：state:0,msg:ok"); }));
    m->ScanARProduct(101, "tyrannosaurus");
    ASSERT_TRUE(pump([&] { return log_.contains("ErrorCallBack：state:6"); }));
    EXPECT_EQ(kinds(), (std::vector<std::string>{"login", "start", "logout"}));
    // This helper asserts that a token is still stored, so Logout() leaves
    // AppConfig::AccountServerToken in place and the scan above was refused in spite of it.
    expectTokenNeverLogged();
}

TEST_F(AccountNetManagerTest, WithTheBackendUnreachableTheAppGoesOn) {
    const std::string gone = "http://127.0.0.1:" + std::to_string(testfixtures::closedPort());
    // Only the second address ends in a slash. If it were kept, the scan address would contain
    // "//api" and the line expected below would not match.
    pointAt(gone, gone + "/");
    AccountNetManager* m = attach();
    EXPECT_EQ(AppConfig::PointServerIPPort, gone) << "a trailing / is dropped";
    m->GuestLogin();
    m->ScanARProduct(101, "tyrannosaurus");
    // The login and the scan each fail on their own and log the same prefix, hence 2.
    ASSERT_TRUE(pump([&] { return log_.count("登录服务器失败") == 2; }));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "登录服务器失败" + gone + "/Account/AccountLogin,"));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "登录服务器失败" + gone + "/api/PointHandle/ScanProduct,"));
    const auto frame = engine::Time::frameCount();
    // Counts frames after both failures: more than 40 have to pass during runFor(1.0), which shows
    // that the main loop is not blocked.
    eng().runFor(1.0);
    EXPECT_GT(engine::Time::frameCount(), frame + 40);
    EXPECT_EQ(AppConfig::PlayerType, -1);
    EXPECT_FALSE(AppConfig::openid);
}

TEST_F(AccountNetManagerTest, TheAddressesComeFromTheBackendHostSettingOrReportsAreOff) {
    const std::string port = std::to_string(backend->port());
    struct Case {
        std::string account, point, host;
        bool on;
    };
    const Case cases[] = {
        {"", backend->url(), "", false},
        {backend->url(), "", "", false},
        {"http://{backendHost}:" + port, "http://{backendHost}:" + port, "", false},
        {"http://{backendHost}:" + port, "http://{backendHost}:" + port + "/", "127.0.0.1", true},
    };
    AccountNetManager* m = attach();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " " + c.point + " " + c.host);
        pointAt(c.account, c.point);
        // The host is written in every case because settings stay in place from one case to the
        // next.
        eng().deployment().set(AppConfig::kBackendHostSetting, c.host);
        log_.clear();
        // Init() has already run in attach() with the addresses from SetUp, so this call also
        // shows that a later one replaces the earlier result.
        AppConfig::Init();
        EXPECT_EQ(AppConfig::ReportsOn(), c.on);
        EXPECT_EQ(log_.contains(engine::LogLevel::Warning, "Usage reports are off"), !c.on);
        m->GuestLogin();
        if (!c.on) m->ScanARProduct(1, "p");
        if (c.on) {
            EXPECT_EQ(AppConfig::PointServerIPPort, "http://127.0.0.1:" + port);
            ASSERT_TRUE(loggedIn());
        } else {
            // Checked without running a frame: with reports off, the login and the scan must not
            // even start a task.
            EXPECT_EQ(m->runningTaskCount(), 0u) << "nothing is sent";
            EXPECT_FALSE(log_.contains("SendPostRequest"));
        }
    }
    // Only the fourth case leaves posts behind. It makes no scan, so login and start are the full
    // list.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"login", "start"}));
}

TEST_F(AccountNetManagerTest, ALoginAnswerLackingAMemberStoresNothing) {
    // Guards answer and paths, which the peer's handler and the test body both use.
    std::mutex mutex;
    std::string answer;
    std::vector<std::string> paths;
    testfixtures::HttpPeer peer([&](int fd, const std::string&, const std::string& path) {
        std::string body;
        {
            // The lock covers only the copying, so the test body never waits for the socket write.
            std::lock_guard lock(mutex);
            paths.push_back(path);
            body = answer;
        }
        testfixtures::sendAll(fd, testfixtures::head(200, "OK", body.size()) + body);
    });
    pointAt(peer.url(""), peer.url(""));
    AccountNetManager* m = attach();
    const std::string token = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    // Apart from the first, each answer spoils one member: token absent, openid a number, nickname
    // null, token a number. The third and fourth carry a well-formed token, so the log search
    // below has something to find if the raw answer were logged.
    const std::string cases[] = {
        "garbage",
        R"({"state":0,"openid":"o","nickname":"n"})",
        R"({"state":0,"openid":5,"nickname":"n","token":")" + token + "\"}",
        R"({"state":0,"openid":"o","nickname":null,"token":")" + token + "\"}",
        R"({"state":0,"openid":"o","nickname":"n","token":7})",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        {
            std::lock_guard lock(mutex);
            answer = c;
            paths.clear();
        }
        log_.clear();
        m->GuestLogin();
        // A rejected login has no success line to wait for, so the end of the task is the signal.
        // The extra frames then let a wrongly triggered start report reach the peer.
        ASSERT_TRUE(pump([&] { return m->runningTaskCount() == 0; }));
        eng().runFrames(3);
        EXPECT_FALSE(AppConfig::openid);
        EXPECT_FALSE(AppConfig::nickname);
        EXPECT_FALSE(AppConfig::AccountServerToken);
        EXPECT_EQ(AppConfig::PlayerType, -1);
        EXPECT_FALSE(log_.contains("游客登录信息成功"));
        // Held until the end of this iteration and released before the next one locks the same
        // mutex at its start.
        std::lock_guard lock(mutex);
        EXPECT_EQ(paths, std::vector<std::string>{"/Account/AccountLogin"}) << "no start report follows";
        for (const auto& line : log_.texts()) EXPECT_EQ(line.find(token), std::string::npos) << line;
        // The four JSON answers must log a parse error naming the address. For "garbage" the test
        // leaves open which line is logged.
        if (c != "garbage") {
            EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Post请求返回数据解析错误：" + peer.url("/Account/AccountLogin")));
        }
    }
}

// attach() is not used here: the component has to put the AccountNetManager on its own object,
// load the addresses and start the login by itself.
TEST_F(AccountNetManagerTest, TheVersionComponentLogsInOnItsFirstFrame) {
    engine::SceneObject* frame = engine::SceneObject::create("MainFrame");
    frame->addComponent<VersionSystem>();
    eng().runFrame();
    EXPECT_EQ(log_.count("-----------------打开埋点----------------"), 1u);
    ASSERT_TRUE(AccountNetManager::Instance);
    EXPECT_EQ(&AccountNetManager::Instance->sceneObject(), frame);
    ASSERT_TRUE(loggedIn());
    EXPECT_EQ(kinds(), (std::vector<std::string>{"login", "start"}));
    expectTokenNeverLogged();
}

TEST_F(AccountNetManagerTest, TheTestOverlayCallsBothReports) {
    engine::SceneObject* frame = engine::SceneObject::create("MainFrame");
    frame->addComponent<TestFirstVersionSystem>();
    eng().runFrames(2);
    ASSERT_TRUE(AccountNetManager::Instance);
    engine::Transform* overlay = frame->transform().find(TestFirstVersionSystem::kOverlayName);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->find("Label")->sceneObject().getComponent<engine::Text>()->text, TestFirstVersionSystem::kLabel);
    // Finds a button below the overlay, checks its caption and size, then presses and releases at
    // its centre. A failed ASSERT leaves only this lambda, and the test continues after the call.
    auto tap = [&](const char* name, const char* caption) {
        engine::Transform* button = overlay->find(name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->find("Text")->sceneObject().getComponent<engine::Text>()->text, caption);
        const engine::Rect r = button->sceneObject().rectTransform()->rect();
        EXPECT_EQ(r.width, TestFirstVersionSystem::kButtonWidth);
        EXPECT_EQ(r.height, TestFirstVersionSystem::kButtonHeight);
        glm::vec3 c[4];
        button->sceneObject().rectTransform()->getWorldCorners(c);
        // Corners 0 and 2 lie diagonally opposite, so their mean is the centre: (100, 200) and
        // (300, 260) give (200, 230).
        const glm::vec2 centre = (glm::vec2(c[0]) + glm::vec2(c[2])) * 0.5f;
        eng().input().injectPointer(engine::PointerAction::Down, centre);
        eng().input().injectPointer(engine::PointerAction::Up, centre);
        eng().runFrames(2);
    };
    tap("StartButton", TestFirstVersionSystem::kStartButton);
    // The scan button is tapped only after the login has finished, because a report without a
    // token is refused.
    ASSERT_TRUE(loggedIn());
    tap("ScanButton", TestFirstVersionSystem::kScanButton);
    ASSERT_TRUE(pump([&] { return log_.contains("发送扫描数字内容信息成功"); }));
    const auto posts = backend->posts();
    ASSERT_EQ(kinds(), (std::vector<std::string>{"login", "start", "scan"}));
    EXPECT_EQ(posts[2].productId, 101);
    EXPECT_EQ(posts[2].productName, "tyrannosaurus");
}

}  // namespace
