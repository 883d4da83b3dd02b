// The signed-form client against a loopback peer: the form, its sign and timer, the log line
// of the form, where each kind of answer goes, transport failures, and the token kept out
// of every log line.
#include "app/backend/AppNetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>

#include "app/backend/AppConfig.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/HttpPeer.h"

using namespace Com::Ostrel::App;
using Json = AppNetManager::Json;

namespace {

using testfixtures::head;
using testfixtures::sendAll;

// Reads the body a request head announces.
std::string readBody(int fd, const std::string& requestHead) {
    // Stays 0 when the head has no Content-Length, so such a request yields an empty body and the
    // loop below never touches the socket.
    std::size_t length = 0;
    const auto at = requestHead.find("Content-Length: ");
    // The 16 skips the name, colon and space of "Content-Length: "; stoul then stops at the line's
    // "\r".
    if (at != std::string::npos) length = std::stoul(requestHead.substr(at + 16));
    std::string body(length, '\0');
    // recv may hand over fewer bytes than asked for, so it is called until the announced length is
    // in. If the client closes early or recv fails, the loop ends and the unread tail of the body
    // stays NUL bytes.
    for (std::size_t got = 0; got < length;) {
        const ssize_t n = ::recv(fd, body.data() + got, length - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return body;
}

// A peer that answers each path with a fixed status and body and keeps the bodies posted.
class AnswerPeer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        bool cutOff = false;  // announce more than is sent, then close
        std::string extraHead = {};  // further header lines, each ending in "\r\n"
    };

    // A second call for the same path replaces the reply, which lets a test reuse one path for
    // many cases.
    void answer(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    // Returns a copy made under the lock, so a test can inspect it while further posts are being
    // served.
    std::vector<std::string> bodies() const {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::string url(const std::string& path) const { return peer_.url(path); }

private:
    // Stores the body and path before sending the answer: once a client has seen its answer,
    // bodies() already holds that post, and tests may count on it without waiting.
    void serve(int fd, const std::string& requestHead, const std::string& path) {
        const std::string body = readBody(fd, requestHead);
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            bodies_.push_back(body);
            paths_.push_back(path);
            // The count check keeps operator[] from adding an empty entry for an unknown path,
            // which gets a 404 instead. The reply is copied so that sending happens outside the
            // lock.
            reply = replies_.count(path) ? replies_[path] : Reply{404, "{}"};
        }
        const std::string reason = reply.status == 200 ? "OK" : "Error";
        if (reply.cutOff) {
            // Announcing 100 bytes more than are sent makes the client see an incomplete body, a
            // transport failure despite the status 200 in the head.
            sendAll(fd, head(reply.status, reason, reply.body.size() + 100) + reply.body);
            return;
        }
        sendAll(fd, head(reply.status, reason, reply.body.size(), "Content-Type: application/json\r\n" + reply.extraHead) + reply.body);
    }

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> bodies_, paths_;
    // Declared last, so it is built after the mutex and containers its handler uses and destroyed
    // before them.
    testfixtures::HttpPeer peer_{[this](int fd, const std::string& h, const std::string& p) { serve(fd, h, p); }};
};

// Gives each test a fresh client component and a peer of its own. AppConfig is static state, so it
// is reset on both sides of a test; a token left over from one would change what another one logs.
class AppNetManagerTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AppConfig::Reset();
        net = engine::SceneObject::create("Backend")->addComponent<AppNetManager>();
    }
    void TearDown() override {
        AppConfig::Reset();
        EngineTest::TearDown();
    }
    // Runs frames until `done` (virtual time; each frame waits a little for the HTTP worker).
    bool pump(const std::function<bool()>& done) { return eng().runUntil(done, 60); }
    bool noLineHolds(const std::string& secret) {
        for (const auto& line : log_.texts()) {
            if (line.find(secret) != std::string::npos) return false;
        }
        return true;
    }

    // Being a fixture member, the peer is destroyed only after TearDown() has run.
    AnswerPeer peer;
    AppNetManager* net = nullptr;
};

// The timer is passed in rather than read from the clock, so the sign is a constant that can be
// compared. The expected vectors also fix the order: the given fields, then timer, then sign.
TEST(AppNetManagerFormTest, SignsTheFieldsInOrderThenTheTimer) {
    using Form = AppNetManager::Form;
    struct Case {
        PostObjects objects;
        Form expected;
    };
    const Case cases[] = {
        {{"type", 0, "deviceId", "Androidabc"},
         {{"type", "0"}, {"deviceId", "Androidabc"}, {"timer", "42"}, {"sign", "b1cd085ca6fb0d0dc0096c614f275332"}}},
        // Absent values go out empty, their names still signed.
        {{"openId", std::nullopt, "productId", 0, "productName", "", "token", std::optional<std::string>()},
         {{"openId", ""},
          {"productId", "0"},
          {"productName", ""},
          {"token", ""},
          {"timer", "42"},
          {"sign", "f59df1eac86334def19e33015eedf451"}}},
    };
    for (const Case& c : cases) {
        auto form = AppNetManager::BuildForm(c.objects, 42);
        ASSERT_TRUE(form) << form.error().text();
        EXPECT_EQ(*form, c.expected);
    }
    // "deviceId" is left without a value, so the result is an error and not a form with a guessed
    // or dropped field.
    auto odd = AppNetManager::BuildForm({"type", 0, "deviceId"}, 42);
    ASSERT_FALSE(odd);
    EXPECT_NE(odd.error().text().find("holds 3 items"), std::string::npos) << odd.error().text();
}

// A tick is 100 ns, so a second is 10,000,000 ticks, added to the 621355968000000000 that lie
// between year one and the Unix epoch. The 1500 ms case adds 15,000,000 and ends in ...8015000000.
TEST_F(AppNetManagerTest, TheTimerCountsTicksSinceYearOneFromTheDeviceClock) {
    using namespace std::chrono;
    const struct {
        system_clock::time_point at;
        std::int64_t ticks;
    } cases[] = {
        {system_clock::time_point{}, 621355968000000000LL},
        {system_clock::time_point{milliseconds(1500)}, 621355968015000000LL},
        {system_clock::time_point{seconds(1704067200)}, 638396640000000000LL},  // 2024-01-01 00:00:00 UTC
    };
    for (const auto& c : cases) {
        eng().device().clock([&] { return c.at; });
        EXPECT_EQ(AppNetManager::CurrentTimer(), c.ticks);
    }
}

TEST_F(AppNetManagerTest, PostsTheSignedFormAndLogsItWithTheTokenHidden) {
    peer.answer("/post", {200, R"({"state":0,"msg":"ok"})"});
    // Pins the timer: one second after the epoch gives 621355968010000000, the value the expected
    // form is built with below.
    eng().device().clock([] { return std::chrono::system_clock::time_point{std::chrono::seconds(1)}; });
    const std::string token = "secret-token-0123456789";
    int answers = 0;
    net->SendPostRequest(peer.url("/post"), [&](const Json&) { ++answers; }, {},
                         {"openId", "o1", "productName", "霸王龙 & co", "token", token});
    ASSERT_TRUE(pump([&] { return answers == 1; }));

    // The three fields take indexes 0 to 2, so form[3] is the timer and form[4] the sign in the
    // log line expected below. That sign is computed from the real token, although the line shows
    // "***".
    const auto form = *AppNetManager::BuildForm({"openId", "o1", "productName", "霸王龙 & co", "token", token},
                                                621355968010000000LL);
    ASSERT_EQ(peer.bodies().size(), 1u);
    EXPECT_EQ(peer.bodies()[0], engine::HttpRequest::formEncode(form)) << "the fields in order, URL-encoded";
    EXPECT_TRUE(log_.contains("SendPostRequest:\r\n" + peer.url("/post") +
                              "，\r\n{\"openId\":\"o1\",\"productName\":\"霸王龙 & co\",\"token\":\"***\",\"timer\":\"" +
                              form[3].second + "\",\"sign\":\"" + form[4].second + "\"}\r\n"));
    EXPECT_TRUE(noLineHolds(token));

    // The plain post sends the same form and logs nothing of it.
    log_.clear();
    net->SendPostRequest(peer.url("/post"), {"openId", "o1"});
    // This overload takes no callback, so the arrival at the peer is the signal to wait for. The
    // frames after it give the client time to handle the answer before the log is checked.
    ASSERT_TRUE(pump([&] { return peer.bodies().size() == 2; }));
    eng().runFrames(3);
    EXPECT_FALSE(log_.contains("SendPostRequest"));
    EXPECT_NE(peer.bodies()[1].find("openId=o1&timer="), std::string::npos);
}

// Only an HTTP 200 whose body is a JSON object reaches a callback: state 0 or no state goes to the
// first one, another integer to the error one. The remaining answers are just logged.
TEST_F(AppNetManagerTest, EachAnswerGoesWhereItsStateSays) {
    enum Goes { Callback, ErrorCallBack, Neither };
    struct Case {
        AnswerPeer::Reply reply;
        Goes goes;
        std::string line;  // a line the case logs (after the url, where it names one)
        engine::LogLevel level = engine::LogLevel::Error;
    };
    const std::string url = peer.url("/a");
    // 4294967296 is 2 to the 32nd: cut to 32 bits it would read as 0 and pass for success, so it
    // has to arrive as an error. A failure without "msg" gets a default text. The last row is the
    // cut-off reply, whose readable part alone would look like success.
    const Case cases[] = {
        {{200, R"({"state":0,"msg":"ok","extra":[1]})"}, Callback, R"({"state":0,"msg":"ok","extra":[1]})",
         engine::LogLevel::Info},
        {{200, R"({"msg":"no state"})"}, Callback, ""},
        {{200, R"({"state":0})"}, Callback, ""},
        {{200, R"({"state":1})"}, ErrorCallBack, "Post请求请求失败：未知服务器异常"},
        {{200, R"({"state":7,"msg":"nope"})"}, ErrorCallBack, "Post请求请求失败：nope"},
        {{200, R"({"state":4294967296})"}, ErrorCallBack, "Post请求请求失败"},
        {{200, "<html>busy</html>"}, Neither, "is not a JSON object"},
        {{200, "[0]"}, Neither, "is not a JSON object"},
        {{200, R"({"state":"0"})"}, Neither, "Post请求返回数据解析错误：" + url + ",\"state\" is not an integer"},
        {{200, R"({"state":1.5})"}, Neither, "Post请求返回数据解析错误：" + url},
        {{500, R"({"state":0})"}, Neither, "登录服务器失败" + url + ",HTTP 500"},
        {{200, R"({"state":0})", true}, Neither, "登录服务器失败" + url + ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body);
        peer.answer("/a", c.reply);
        // Each case must find its line among its own output, not in that of an earlier case.
        log_.clear();
        int called = 0, erred = 0;
        std::string erredUrl;
        // The peer keeps bodies over all cases, so the check is for one more than before; a
        // repeated post would show as two.
        const std::size_t before = peer.bodies().size();
        net->SendPostRequest(url, [&](const Json&) { ++called; },
                             [&](const std::string& u, const Json&) {
                                 ++erred;
                                 erredUrl = u;
                             },
                             {"n", "v"});
        // A "Neither" case raises no counter, so the wait also ends when no task is left. This
        // relies on the request counting as running as soon as SendPostRequest returns.
        ASSERT_TRUE(pump([&] { return called + erred > 0 || !net->runningTaskCount(); }));
        // Two further frames give a second, unwanted callback the chance to show up in the
        // counters.
        eng().runFrames(2);
        EXPECT_EQ(peer.bodies().size(), before + 1);
        EXPECT_EQ(called, c.goes == Callback ? 1 : 0);
        EXPECT_EQ(erred, c.goes == ErrorCallBack ? 1 : 0);
        if (erred) {
            EXPECT_EQ(erredUrl, url);
        }
        if (!c.line.empty()) {
            EXPECT_TRUE(log_.contains(c.level, c.line)) << ::testing::PrintToString(log_.texts());
        }
        // An exception thrown in a callback is logged with the same words, so this also shows that
        // the handlers ran through.
        if (c.goes != Neither) {
            EXPECT_FALSE(log_.contains(engine::LogLevel::Error, "解析错误"));
        }
    }
}

TEST_F(AppNetManagerTest, ARedirectIsNotFollowedAndALongAnswerIsCut) {
    // Another origin that would take the form, token and all.
    AnswerPeer elsewhere;
    elsewhere.answer("/steal", {200, R"({"state":0})"});
    // 307 tells a client to repeat the same method and body at the new location, so following it
    // would hand over the whole form. The false for cutOff matters, as serve() sends extraHead
    // only with complete replies.
    peer.answer("/moved", {307, "", false, "Location: " + elsewhere.url("/steal") + "\r\n"});
    int called = 0;
    net->SendPostRequest(peer.url("/moved"), [&](const Json&) { ++called; }, {}, {"openId", "o1", "token", "secret-token-1234"});
    ASSERT_TRUE(pump([&] { return !net->runningTaskCount(); }));
    EXPECT_EQ(peer.bodies().size(), 1u);
    EXPECT_TRUE(elsewhere.bodies().empty()) << "the form went to the redirect's target";
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "登录服务器失败" + peer.url("/moved") +
                                                           ",HTTP 307 Temporary Redirect: redirects are not followed"));

    // A 4 MB answer: read up to 64 KiB, logged shortened, and treated as no JSON object.
    std::string huge = R"({"state":0,"msg":")" + std::string(4 << 20, 'a') + R"("})";
    peer.answer("/huge", {200, huge});
    log_.clear();
    net->SendPostRequest(peer.url("/huge"), [&](const Json&) { ++called; }, {}, {"n", "v"});
    ASSERT_TRUE(pump([&] { return !net->runningTaskCount(); }));
    // The counter is shared by the three posts of this test; it has to be 0 here for the wait for
    // 1 after "/long" to mean anything.
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "The answer of " + peer.url("/huge") +
                                                           " is not a JSON object (it is longer than 65536 bytes)"));
    for (const auto& line : log_.texts()) EXPECT_LT(line.size(), 2000u) << line.substr(0, 100);
    // An answer within the limit but long is logged shortened too, and still handled.
    peer.answer("/long", {200, R"({"state":0,"msg":")" + std::string(10000, 'b') + R"("})"});
    log_.clear();
    net->SendPostRequest(peer.url("/long"), [&](const Json&) { ++called; }, {}, {"n", "v"});
    ASSERT_TRUE(pump([&] { return called == 1; }));
    // 18 bytes before the text, 10000 of text and 2 after it make 10020: the line is shortened but
    // names the full length.
    EXPECT_TRUE(log_.contains(engine::LogLevel::Info, "…(10020 bytes)"));
}

// One callback of each kind throws. Both errors must end in a log line naming the url and the
// exception's text, and the same component must still complete a later post.
TEST_F(AppNetManagerTest, AnErrorInsideACallbackIsCaughtAndLogged) {
    peer.answer("/a", {200, R"({"state":0})"});
    peer.answer("/b", {200, R"({"state":3})"});
    bool after = false;
    net->SendPostRequest(peer.url("/a"), [](const Json&) { throw std::runtime_error("boom"); }, {}, {"n", "v"});
    // State 3 takes the error path, so the empty success callback is not needed here.
    net->SendPostRequest(peer.url("/b"), {}, [](const std::string&, const Json&) { throw std::runtime_error("bang"); },
                         {"n", "v"});
    ASSERT_TRUE(pump([&] { return log_.count("Post请求返回数据解析错误") == 2; }));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Post请求返回数据解析错误：" + peer.url("/a") + ",boom"));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Post请求返回数据解析错误：" + peer.url("/b") + ",bang"));
    // The component and the frame loop go on.
    net->SendPostRequest(peer.url("/a"), [&](const Json&) { after = true; }, {}, {"n", "v"});
    EXPECT_TRUE(pump([&] { return after; }));
}

TEST_F(AppNetManagerTest, AnOddFieldListSendsNothing) {
    // Both overloads are tried, as each has to refuse an odd list before a request is started.
    net->SendPostRequest(peer.url("/a"), [](const Json&) {}, {}, {"type", 0, "deviceId"});
    net->SendPostRequest(peer.url("/a"), {"type"});
    // Time for a wrongly sent form to reach the peer; without it the empty bodies() would prove
    // little.
    eng().runFrames(10);
    EXPECT_EQ(log_.count("holds 3 items; names and values must come in pairs; nothing sent"), 1u);
    EXPECT_EQ(log_.count("holds 1 items"), 1u);
    EXPECT_FALSE(log_.contains("SendPostRequest:"));
    EXPECT_TRUE(peer.bodies().empty());
    EXPECT_EQ(net->runningTaskCount(), 0u);
}

TEST_F(AppNetManagerTest, AnUnreachablePeerIsLoggedAndCallsNothing) {
    const std::string url = "http://127.0.0.1:" + std::to_string(testfixtures::closedPort()) + "/Account/AccountLogin";
    int calls = 0;
    // Both callbacks raise the same counter, because a transport failure may reach neither: there
    // is no answer to pass on.
    net->SendPostRequest(url, [&](const Json&) { ++calls; }, [&](const std::string&, const Json&) { ++calls; }, {"n", "v"});
    ASSERT_TRUE(pump([&] { return log_.contains("登录服务器失败"); }));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "登录服务器失败" + url + ","));
    eng().runFrames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(net->runningTaskCount(), 0u) << "the request is released";
}

TEST_F(AppNetManagerTest, StoppingTheComponentDropsItsRequests) {
    peer.answer("/a", {200, R"({"state":0})"});
    int calls = 0;
    net->SendPostRequest(peer.url("/a"), [&](const Json&) { ++calls; }, {}, {"n", "v"});
    // Destroyed while the request is under way; net must not be used after this.
    engine::destroy(&net->sceneObject());
    eng().runFor(1.0);
    EXPECT_EQ(calls, 0);
}

TEST(AppNetManagerHideTest, TokensNeverReachTheLog) {
    // This test has no fixture, so it resets the static configuration itself, here and at the end.
    AppConfig::Reset();
    struct Case {
        std::string text, secret, expected;
    };
    // In text that parses, token values are replaced at any depth, and a number becomes the string
    // "***". In text that does not parse, only the value is cut out, so a bare number leaves a
    // bare ***. The escaped quote in the third row must not end the value early, or the part after
    // it would stay readable.
    const Case cases[] = {
        {R"({"state":0,"openid":"o","token":"abcdef0123456789"})", "abcdef0123456789",
         R"({"state":0,"openid":"o","token":"***"})"},
        {R"({"data":{"token":987654321987},"list":[{"token":"x"}]})", "987654321987",
         R"({"data":{"token":"***"},"list":[{"token":"***"}]})"},
        // A text that does not parse still loses its token values.
        {R"({"state":0,"token" : "abc\"def0123456789","nick)", "def0123456789", R"({"state":0,"token" : "***","nick)"},
        {R"({"token":12345678901234,)", "12345678901234", R"({"token":***,)"},
        // Nothing to hide: the text stays exactly as it came.
        {"{ \"state\" : 0 }", "", "{ \"state\" : 0 }"},
        {"not json at all", "", "not json at all"},
    };
    for (const Case& c : cases) {
        const std::string shown = AppNetManager::HideToken(c.text);
        EXPECT_EQ(shown, c.expected) << c.text;
        // Searching for an empty string finds it at position 0, so rows without a secret would
        // fail the check below.
        if (!c.secret.empty()) {
            EXPECT_EQ(shown.find(c.secret), std::string::npos);
        }
    }
    // The token currently held is masked wherever it occurs, even in text with no "token" field
    // around it.
    AppConfig::AccountServerToken = "held0123456789";
    EXPECT_EQ(AppNetManager::HideToken("echo held0123456789 and held0123456789"), "echo *** and ***");
    // Replacing this one everywhere would turn "state 0" into "state ***" and make ordinary lines
    // unreadable.
    AppConfig::AccountServerToken = "0";
    EXPECT_EQ(AppNetManager::HideToken("state 0"), "state 0") << "a short token is not searched for";
    AppConfig::Reset();
}

}  // namespace
