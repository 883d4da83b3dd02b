// HTTP requests against a real peer on the loopback: bodies, every kind of failure, downloads
// into files, form posts, parallel transfers, release while in flight, and frame tasks; and the
// download service (Downloads) over the same peer.
#include "engine/net/HttpRequest.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/core/SceneObject.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Crypto.h"
#include "engine/core/FrameTask.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/net/Downloads.h"
#include "engine/net/HttpClient.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/HttpPeer.h"
#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/RunCommand.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Sends real HTTP requests and file downloads to a small server on the loopback and checks the
// outcome, the files on disk and what the server saw. TestPeer chooses its answer by path and
// keeps counters behind a mutex, since its connections are served while the test itself runs
// frames. The fixture's run() sends one request and drives frames until it is done; tests that
// release a transfer halfway wait on the peer's counters first, so that the transfer is known to
// be under way. Most tests walk through a table of cases, and several check the same folder before
// and after for leftover temp files.
const std::string& bigBody() {
    // Built once, on first use. The language makes this initialisation thread-safe, which matters
    // because both the test and the peer's connections call it.
    static const std::string body = [] {
        std::string s(3 * 1024 * 1024, '\0');
        // Letters only, so the body contains no null byte and survives being passed as a C string.
        // The i / 4096 term shifts the pattern by one letter in each block: byte 4096 is 'v' where
        // the plain pattern would give 'u'.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        return s;
    }();
    return body;
}

using testfixtures::closedPort;
using testfixtures::head;
using testfixtures::sendAll;

// The loopback peer's answers, by path. /stall and /slow hold their connection; the counters
// tell the test what happened.
class TestPeer {
public:
    TestPeer() = default;

    // Wakes the connections waiting in /slow, which could otherwise hold up the end of the test
    // for up to 30 seconds. The flag is set under the mutex so that a waiter cannot miss it
    // between its check and its sleep.
    ~TestPeer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }

    int port() const { return peer_.port(); }
    std::string url(const std::string& path) const { return peer_.url(path); }

    int connections() const { return peer_.connections(); }
    // The counter goes up with each /stall request and is not lowered when one ends. Tests
    // therefore note the value beforehand and wait for a larger one.
    int stalled() const { return read(stalled_); }                // connections now held by /stall
    int closedByClient() const { return read(closedByClient_); }  // /stall connections the client closed
    // The highest number over the whole life of the peer, not the number open now.
    int mostSlowAtOnce() const { return read(mostSlow_); }
    std::string lastHead() const {
        std::lock_guard lock(mutex_);
        return lastHead_;
    }

private:
    // Takes the counter by reference so that it is read after the lock is held. Passed by value,
    // it would be read by the caller without the lock.
    int read(const int& counter) const {
        std::lock_guard lock(mutex_);
        return counter;
    }

    // Answers one request.
    void serve(int fd, const std::string& headText, const std::string& path) {
        char buffer[8192];
        std::string body;
        // Header names may come in any case, so the search runs on a lowered copy while the
        // original is kept for lastHead().
        std::string lower = headText;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
            // 17 is the length of the searched text: two characters for the line break and 15 for
            // the name with its colon. std::stoul skips the blank that follows and stops at the
            // line end.
            std::size_t length = std::stoul(lower.substr(at + 17));
            while (body.size() < length) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // The client closed the connection or the read failed before the body was whole,
                // so no answer is sent and the head is not recorded.
                if (n <= 0) return;
                body.append(buffer, static_cast<std::size_t>(n));
            }
        }
        {
            std::lock_guard lock(mutex_);
            lastHead_ = headText;
        }
        const std::string target = testfixtures::requestTarget(headText);
        std::string query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);

        if (path == "/ok") {
            sendAll(fd, head(200, "OK", 5) + "hello");
        } else if (path == "/empty") {
            sendAll(fd, head(200, "OK", 0));
        } else if (path == "/big") {
            sendAll(fd, head(200, "OK", bigBody().size()) + bigBody());
        } else if (path == "/error") {
            sendAll(fd, head(500, "Internal Server Error", 4) + "oops");
        } else if (path == "/echo") {
            sendAll(fd, head(200, "OK", body.size()) + body);
        } else if (path == "/redirect") {
            // substr(3) skips "to=". The query must have at least three characters, since
            // std::string::substr throws when it starts past the end.
            sendAll(fd, head(302, "Found", 0, "Location: " + query.substr(3) + "\r\n"));  // ?to=<url>
        } else if (path == "/loop") {
            sendAll(fd, head(302, "Found", 0, "Location: /loop\r\n"));
        } else if (path == "/reset") {
            // Promises 100000 bytes but sends 1000, so the client is still waiting for more when
            // the connection is reset.
            sendAll(fd, head(200, "OK", 100000) + std::string(1000, 'r'));
            testfixtures::resetOnClose(fd);
        } else if (path == "/truncated") {
            // Ten of 1000 promised bytes, which leaves the 990 that the failure test looks for in
            // the error text.
            sendAll(fd, head(200, "OK", 1000) + std::string(10, 't'));
        } else if (path == "/stall") {
            sendAll(fd, head(200, "OK", 100));
            {
                std::lock_guard lock(mutex_);
                // Counted after the head was sent, so a test that sees the new value knows the
                // transfer has begun.
                ++stalled_;
            }
            // Blocks until the client closes the connection or the read fails. Anything received
            // is thrown away.
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            std::lock_guard lock(mutex_);
            // Connections that end because the peer itself is shutting down are not counted as
            // closed by the client.
            if (!stopping_) ++closedByClient_;
        } else if (path == "/slow") {
            // Answers once four of these are open at the same time (or after a generous bound).
            std::unique_lock lock(mutex_);
            mostSlow_ = std::max(mostSlow_, ++slowOpen_);
            // Stays true from then on, so any /slow request after the first four is answered at
            // once.
            if (slowOpen_ >= 4) slowReleased_ = true;
            changed_.notify_all();
            // The wait gives up the mutex, so other connections can enter and raise the count. The
            // condition is checked again on each wake-up, which covers spurious ones.
            changed_.wait_for(lock, std::chrono::seconds(30), [this] { return slowReleased_ || stopping_; });
            --slowOpen_;
            // Sending happens without the lock, so a client that reads slowly does not block the
            // other connections or the test's reads.
            lock.unlock();
            sendAll(fd, head(200, "OK", 4) + "slow");
        } else {
            sendAll(fd, head(404, "Not Found", 12) + "no such page");
        }
    }

    // Guards all the counters and flags below and the last head. It is mutable because the const
    // readers lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    int stalled_ = 0;
    int closedByClient_ = 0;
    int slowOpen_ = 0;
    int mostSlow_ = 0;
    bool slowReleased_ = false;
    std::string lastHead_;
    // Last, so that it goes first: its connections end while the state above is still there.
    testfixtures::HttpPeer peer_{[this](int fd, const std::string& headText, const std::string& path) {
        serve(fd, headText, path);
    }};
};

// Uses the error-code forms, so a folder that does not exist gives an empty list and not an
// exception. The order of a directory listing is unspecified, so callers compare the count or a
// single name.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

class Host : public Component {};

// Held through a shared pointer by both run() and the callback, so a completion that came after
// run() returned would still write to live memory.
struct Outcome {
    int calls = 0;
    bool onMainThread = true;
};

class HttpTest : public enginetest::EngineTest {
protected:

    // Sends `req` and runs frames until it completes, then a few more.
    std::shared_ptr<Outcome> run(const std::shared_ptr<HttpRequest>& req) {
        auto out = std::make_shared<Outcome>();
        auto mainThread = std::this_thread::get_id();
        req->onComplete([out, mainThread](HttpRequest&) {
            ++out->calls;
            // Once false it stays false, so a single completion on a wrong thread is not hidden by
            // a later correct one.
            out->onMainThread = out->onMainThread && std::this_thread::get_id() == mainThread;
        });
        req->send();
        // Applies to refused requests as well: even a bad URL is reported on a later frame and not
        // inside send().
        EXPECT_FALSE(req->isDone()) << "completion arrives on a later frame";
        EXPECT_TRUE(pump([&] { return req->isDone(); }));
        // Extra frames give a second completion the chance to show up in `calls`.
        eng().runFrames(3);
        return out;
    }

    std::string fileUrl(const fs::path& file) { return "file://" + file.string(); }
    // Creates missing folders and replaces an existing file. The stream is a temporary, so the
    // text is flushed and the file closed by the end of that statement.
    void writeFile(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // Every test gets its own fixture object and so its own peer, whose counters start at zero.
    TestPeer peer;
};

TEST_F(HttpTest, SuccessfulRequestsDeliverTheirBodyOnTheMainThread) {
    const auto note = root_ / "files/note.txt";
    writeFile(note, "from disk");
    struct Case {
        std::string url;
        std::string body;
        long code;
    };
    // A file URL has no HTTP status, hence code 0. The redirected request reports the code of the
    // final answer, 200, and not the 302 in between.
    const Case cases[] = {
        {peer.url("/ok"), "hello", 200},
        {peer.url("/empty"), "", 200},
        {peer.url("/big"), bigBody(), 200},
        {peer.url("/redirect?to=" + peer.url("/ok")), "hello", 200},
        {fileUrl(note), "from disk", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto req = HttpRequest::get(c.url);
        auto out = run(req);
        EXPECT_EQ(out->calls, 1);
        EXPECT_TRUE(out->onMainThread);
        EXPECT_TRUE(req->succeeded()) << req->failure();
        // Compares inside EXPECT_TRUE and prints sizes, so a mismatch does not put three megabytes
        // of text into the test output.
        EXPECT_TRUE(req->text() == c.body) << req->text().size() << " bytes, expected " << c.body.size();
        EXPECT_EQ(req->responseCode(), c.code);
        EXPECT_FLOAT_EQ(req->downloadProgress(), 1.0f);
    }
}

TEST_F(HttpTest, EachFailureGivesAClearErrorAndNoBody) {
    const auto secret = root_ / "files/secret.txt";
    writeFile(secret, "secret");
    struct Case {
        std::string url;
        std::string errorPart;
        long code;
        bool shortStall = false;
    };
    // The code tells how far each request got: 200 where the head had arrived before the transfer
    // broke, 302 where a redirect was the last answer, and 0 where there was no HTTP answer at
    // all.
    const Case cases[] = {
        {peer.url("/missing"), "HTTP 404 Not Found", 404},
        {peer.url("/error"), "HTTP 500 Internal Server Error", 500},
        {peer.url("/reset"), "Connection reset by peer", 200},
        {peer.url("/truncated"), "transfer closed with 990 bytes remaining", 200},
        {peer.url("/stall"), "Operation too slow", 200, true},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/ok", "Couldn't connect to server", 0},
        {"https://127.0.0.1:" + std::to_string(peer.port()) + "/ok", "SSL", 0},
        {peer.url("/redirect?to=" + fileUrl(secret)), "\"file\"", 302},
        {peer.url("/loop"), "Maximum (5) redirects followed", 302},
        {fileUrl(root_ / "files/absent.txt"), "Couldn't open file", 0},
        {fileUrl(root_ / "files"), "Not a regular file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto req = HttpRequest::get(c.url);
        // Two seconds to connect and one second of stalling, so the /stall case fails soon.
        if (c.shortStall) req->timeouts(2, 1);
        auto out = run(req);
        EXPECT_EQ(out->calls, 1);
        EXPECT_NE(req->error().why.find(c.errorPart), std::string::npos) << req->failure();
        // Holds for /reset and /truncated too, where part of the body had already been sent: a
        // failed request does not expose a partial body.
        EXPECT_TRUE(req->data().empty());
        EXPECT_EQ(req->responseCode(), c.code);
        EXPECT_TRUE(log_.contains(LogLevel::Warning, req->error().why));
    }
}

// A content server or backend whose certificate comes from a private authority: trusted
// only once the deployment setting "caBundle" names that authority, for every request.
TEST_F(HttpTest, APrivateCertificateAuthorityIsTrustedThroughTheCaBundleSetting) {
    const fs::path dir = root_ / "tls";
    fs::create_directories(dir / "site");
    writeFile(dir / "site/ok.txt", "over https");
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // Makes a self-signed certificate for the loopback address. The address is also given as a
    // subjectAltName, where TLS clients look when the host is an IP address.
    auto made = testfixtures::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                         "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert);
    ASSERT_EQ(made.status, 0) << made.out;
    // The port is known only once the server fixture has picked one, so the configuration block is
    // built in a callback that receives it.
    testfixtures::NginxServer nginx(dir / "site", [&](int port, const fs::path&) {
        return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n    ssl_certificate " + cert +
               ";\n    ssl_certificate_key " + key + ";\n    root " + (dir / "site").string() + ";\n  }\n";
    });
    const std::string url = "https://127.0.0.1:" + std::to_string(nginx.port()) + "/ok.txt";
    // Has to run before the setting is made, to show that the same server is refused without it.
    auto untrusted = HttpRequest::get(url);
    run(untrusted);
    EXPECT_FALSE(untrusted->succeeded());
    EXPECT_NE(untrusted->error().why.find("SSL"), std::string::npos) << untrusted->failure();

    // The certificate signed itself, so the same file also serves as the authority that vouches
    // for it.
    eng().deployment().set("caBundle", cert);
    eng().applyReaderSettings();
    auto trusted = HttpRequest::get(url);
    run(trusted);
    EXPECT_TRUE(trusted->succeeded()) << trusted->failure();
    EXPECT_EQ(trusted->text(), "over https");
    // The bundle belongs to HttpClient and not to a single request, so the test puts it back and
    // checks that the change arrived there.
    eng().deployment().set("caBundle", "");
    eng().applyReaderSettings();
    EXPECT_EQ(engine::HttpClient::caBundle(), "");
}

TEST_F(HttpTest, ABodyMayBeCutAtALimitAndARedirectRefused) {
    struct Case {
        std::size_t limit;
        std::string url;
        std::size_t kept;
        bool truncated;
    };
    // The limit is inclusive: five bytes of "hello" at a limit of 5 are whole and not marked as
    // cut, while a limit of 4 keeps "hell" and marks it. In the redirect case the limit applies to
    // the final body.
    const Case cases[] = {
        {1000, peer.url("/big"), 1000, true},
        {5, peer.url("/ok"), 5, false},
        {4, peer.url("/ok"), 4, true},
        {1000, peer.url("/redirect?to=" + peer.url("/big")), 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " at " + std::to_string(c.limit));
        auto req = HttpRequest::get(c.url);
        req->maxBody(c.limit);
        run(req);
        // A body cut at the limit counts as a success; the only sign of the cut is the `truncated`
        // flag.
        ASSERT_TRUE(req->succeeded()) << req->failure();
        // The expected text is chosen by whether the URL contains "/ok" and then shortened to the
        // number of bytes kept.
        EXPECT_EQ(req->text(), (c.url.find("/ok") != std::string::npos ? std::string("hello") : bigBody()).substr(0, c.kept));
        // Checked with ASSERT because the next line dereferences the pointer.
        ASSERT_NE(req->valueIfThere(), nullptr);
        EXPECT_EQ(req->valueIfThere()->truncated, c.truncated);
    }
    // Without redirects, a redirect is a failure and nothing is fetched from where it points.
    auto req = HttpRequest::get(peer.url("/redirect?to=" + peer.url("/ok")));
    req->followRedirects(false);
    run(req);
    EXPECT_FALSE(req->succeeded());
    EXPECT_EQ(req->error().why, "HTTP 302 Found: redirects are not followed");
    EXPECT_EQ(req->responseCode(), 302);
    EXPECT_TRUE(req->data().empty());
    auto bad = HttpRequest::get(peer.url("/ok"));
    // Zero does not mean "no limit" or "no body": it is refused as an invalid limit.
    bad->maxBody(0);
    run(bad);
    EXPECT_NE(bad->error().why.find("Invalid body limit: 0 bytes"), std::string::npos) << bad->failure();
}

TEST_F(HttpTest, RefusedRequestsFailOnALaterFrameWithoutATransfer) {
    const auto note = root_ / "files/note.txt";
    writeFile(note, "from disk");
    const std::string port = std::to_string(peer.port());
    struct Case {
        std::shared_ptr<HttpRequest> req;
        std::string errorPart;
    };
    // Sets the timeouts and hands the request back, so that a configured request can be written
    // directly into the table.
    auto withTimeouts = [](std::shared_ptr<HttpRequest> r, double connect, double stall) {
        r->timeouts(connect, stall);
        return r;
    };
    auto withTarget = [](std::shared_ptr<HttpRequest> r, fs::path target) {
        r->downloadTo(std::move(target));
        return r;
    };
    // The requests are created here but not sent until the loop runs them. They cover schemes,
    // malformed addresses, a form post to a file, timeouts that are zero or not a number, and a
    // target path that ends in "..".
    const Case cases[] = {
        {HttpRequest::get("ftp://127.0.0.1:" + port + "/ok"), "Unsupported URL scheme \"ftp\""},
        {HttpRequest::get("jar:" + fileUrl(note)), "Unsupported URL scheme \"jar\""},
        {HttpRequest::get(""), "Empty URL"},
        {HttpRequest::get("127.0.0.1:" + port + "/ok"), "no scheme"},
        {HttpRequest::get(peer.url("/ok\r\nX: y")), "control characters"},
        {HttpRequest::postForm(fileUrl(note), {{"a", "b"}}), "http or https"},
        {withTimeouts(HttpRequest::get(peer.url("/ok")), 0, 1), "Invalid timeouts"},
        {withTimeouts(HttpRequest::get(peer.url("/ok")), 5, std::nan("")), "Invalid timeouts"},
        {withTarget(HttpRequest::get(peer.url("/ok")), root_ / "dl/.."), "not a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorPart);
        auto out = run(c.req);
        EXPECT_EQ(out->calls, 1);
        EXPECT_NE(c.req->error().why.find(c.errorPart), std::string::npos) << c.req->failure();
        EXPECT_TRUE(c.req->data().empty());
    }
    // The peer is new for this test, so zero means that none of the requests above reached it.
    EXPECT_EQ(peer.connections(), 0) << "no transfer started";
    // The request with the bad target was refused before any folder was created for it.
    EXPECT_FALSE(fs::exists(root_ / "dl"));
}

TEST_F(HttpTest, DownloadToFileReplacesTheTargetOnlyWhenTheTransferSucceeds) {
    // The first download creates the folder and the file; the failing ones leave it as it is.
    const auto folder = root_ / "downloads";
    const auto target = folder / "pack.bin";
    struct Case {
        std::string path;
        bool succeeds;
    };
    // The successful download has to come first: the three failures after it are checked against
    // the file it left behind.
    const Case cases[] = {{"/big", true}, {"/missing", false}, {"/truncated", false}, {"/reset", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto req = HttpRequest::get(peer.url(c.path));
        req->downloadTo(target);
        auto out = run(req);
        EXPECT_EQ(out->calls, 1);
        EXPECT_EQ(req->succeeded(), c.succeeds) << req->failure();
        EXPECT_TRUE(req->data().empty()) << "streamed, never held in memory";
        // The same check serves all four cases. After a failure it shows that the earlier file is
        // untouched, though /truncated and /reset did send some bytes.
        EXPECT_TRUE(AtomicFile::read(target) == bigBody());
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"pack.bin"}) << "no temp file left";
    }
}

// ---- The download service ----

// Each file: compared with the stored one when asked, fetched when it differs, checked by its
// MD5 as it arrives and renamed in only when whole and right; no temp file is ever left.
TEST_F(HttpTest, DownloadsFetchOnlyWhatDiffersAndReplaceAFileOnlyWithTheRightBytes) {
    const std::string bigMd5 = Crypto::md5Hex(bigBody());
    const std::string helloMd5 = Crypto::md5Hex(std::string("hello"));
    struct Case {
        const char* name;
        const char* stored;  // what the target holds before (nullptr: nothing)
        bool compareFirst;
        std::string path;    // on the peer
        std::string md5;
        const char* error;   // part of the download's error; nullptr: fine
        bool fetched;
        const char* after;   // what the target holds afterwards (nullptr: nothing)
    };
    // The table stores a pointer into this string, so it must live as long as the cases. The
    // comparison below finds the length by the null terminator, which works because the body has
    // no null byte inside.
    const std::string big = bigBody();
    // `fetched` means that a fetch was attempted, not that it worked: it is true for the missing
    // page and even for the refused URL. It is false in the one case where the stored copy already
    // matches.
    const Case cases[] = {
        {"new file", nullptr, true, "/big", bigMd5, nullptr, true, big.c_str()},
        {"stored copy current", "hello", true, "/ok", helloMd5, nullptr, false, "hello"},
        {"stored copy differs", "old", true, "/ok", helloMd5, nullptr, true, "hello"},
        {"fetched without a look", "hello", false, "/ok", helloMd5, nullptr, true, "hello"},
        {"wrong bytes", "old", true, "/big", std::string(32, '0'), "MD5", true, "old"},
        {"missing on the server", "old", true, "/missing", bigMd5, "HTTP 404 Not Found", true, "old"},
        {"truncated", nullptr, true, "/truncated", bigMd5, "transfer closed", true, nullptr},
        {"no MD5 to check", nullptr, true, "/ok", "", "No MD5", true, nullptr},
        {"refused URL", nullptr, true, "ftp://x/y", helloMd5, "Unsupported URL scheme", true, nullptr},
    };
    const auto folder = root_ / "downloads";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so what it finds there afterwards is its own
        // doing.
        fs::remove_all(folder);
        fs::create_directories(folder);
        const auto target = folder / "file.bin";
        if (c.stored) writeFile(target, c.stored);
        const int connectionsBefore = peer.connections();
        // An entry that starts with a slash is a path on the peer; anything else is used as a
        // whole URL, as the ftp case needs.
        const std::string url = c.path.starts_with("/") ? peer.url(c.path) : c.path;
        // Nothing else has to be called to begin: building the object sets the downloads going,
        // and the frames run below bring the outcomes.
        Downloads downloads({{url, target, c.md5, c.compareFirst}}, DownloadOptions{});
        const auto& op = downloads.outcome(0);
        ASSERT_TRUE(pump([&] { return op->isDone(); }));
        // The operation succeeds even when the download went wrong. The failure is found one level
        // down, in the `download` field of its result.
        ASSERT_TRUE(op->succeeded()) << op->failure();
        const DownloadOutcome& out = op->result();
        // A comparison takes place only if it was asked for and there was a file to compare, so
        // "new file" reports none.
        EXPECT_EQ(out.compared, c.compareFirst && c.stored != nullptr);
        if (out.compared) {
            EXPECT_EQ(out.storedMd5, Crypto::md5Hex(std::string(c.stored)));
        }
        EXPECT_EQ(out.fetched, c.fetched);
        if (c.error) {
            EXPECT_NE(out.download.error().why.find(c.error), std::string::npos) << out.download.error().text();
            EXPECT_EQ(out.download.error().where, url);
        } else {
            EXPECT_TRUE(out.download.ok()) << out.download.error().text();
        }
        if (!c.fetched) {
            EXPECT_EQ(peer.connections(), connectionsBefore) << "nothing fetched";
        }
        EXPECT_EQ(fs::exists(target), c.after != nullptr);
        if (c.after) {
            EXPECT_TRUE(AtomicFile::read(target) == c.after);
        }
        // Counting the names catches a temp file under any name: one entry if the target should
        // exist, otherwise none.
        EXPECT_EQ(namesIn(folder).size(), c.after ? 1u : 0u) << "no temp file left";
        EXPECT_EQ(op->progress(), 1.0f);
    }
}

TEST_F(HttpTest, DownloadsRunTheirLanesAtOnceAndStopStartingAfterAFailureWhenAsked) {
    const auto folder = root_ / "lanes";
    const std::string slowMd5 = Crypto::md5Hex(std::string("slow"));
    // Four lanes: the peer answers /slow only once four are open together.
    {
        std::vector<DownloadFile> files;
        // The same URL four times but with separate targets, s0 to s3, so the downloads do not
        // write over one another.
        for (int i = 0; i < 4; ++i) files.push_back({peer.url("/slow"), folder / ("s" + std::to_string(i)), slowMd5, false});
        Downloads downloads(std::move(files), DownloadOptions{4});
        ASSERT_TRUE(pump([&] {
            for (std::size_t i = 0; i < downloads.size(); ++i) {
                if (!downloads.outcome(i)->isDone()) return false;
            }
            return true;
        }));
        // Reaches four only if all lanes were in use together. With fewer, the peer would hold its
        // answers until its 30 second bound.
        EXPECT_EQ(peer.mostSlowAtOnce(), 4);
        for (std::size_t i = 0; i < downloads.size(); ++i) EXPECT_TRUE(downloads.outcome(i)->result().download.ok());
    }
    // One lane, stopping after a failure: the file after the failed one is never tried.
    fs::remove_all(folder);
    const std::string helloMd5 = Crypto::md5Hex(std::string("hello"));
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        DownloadOptions options;
        options.lanes = 1;
        options.stopAfterFailure = stop;
        Downloads downloads({{peer.url("/ok"), folder / "a", helloMd5, false},
                             {peer.url("/missing"), folder / "b", helloMd5, false},
                             {peer.url("/ok"), folder / "c", helloMd5, false}},
                            options);
        // With a single lane the files are taken one after the other, so the last outcome being
        // done means that the first two are done as well.
        ASSERT_TRUE(pump([&] { return downloads.outcome(2)->isDone(); }));
        EXPECT_TRUE(downloads.outcome(0)->result().download.ok());
        EXPECT_FALSE(downloads.outcome(1)->result().download.ok());
        if (stop) {
            // A file that was never tried fails its operation as such. The file before it, which
            // was tried and failed, has a result that carries the error.
            EXPECT_TRUE(downloads.outcome(2)->failed());
            EXPECT_NE(downloads.outcome(2)->failure().find("not tried"), std::string::npos) << downloads.outcome(2)->failure();
            EXPECT_FALSE(fs::exists(folder / "c"));
        } else {
            EXPECT_TRUE(downloads.outcome(2)->result().download.ok());
            EXPECT_EQ(AtomicFile::read(folder / "c"), "hello");
        }
        // Clears the folder so that the second round does not find files from the first.
        fs::remove_all(folder);
    }
}

TEST_F(HttpTest, DroppingDownloadsCancelsWhatIsUnderWayAndLeavesNoTempFile) {
    const auto folder = root_ / "dropped";
    writeFile(folder / "kept.bin", "old");
    const int stalledBefore = peer.stalled();
    const int closedBefore = peer.closedByClient();
    // Declared outside the block so that the outcome can still be examined after the Downloads
    // object is gone.
    std::shared_ptr<Operation<DownloadOutcome>> outcome;
    {
        DownloadOptions options;
        // An hour, so the stall limit cannot end the transfer before the drop does.
        options.stallSeconds = 3600;
        Downloads downloads({{peer.url("/stall"), folder / "kept.bin", std::string(32, 'a'), true}}, options);
        outcome = downloads.outcome(0);
        // Waits until the peer holds the connection. Without this, the object might be dropped
        // before a transfer had started, and the test would prove nothing.
        ASSERT_TRUE(pump([&] { return peer.stalled() > stalledBefore; }));
        // Two names: the stored kept.bin and the temp file next to it.
        EXPECT_EQ(namesIn(folder).size(), 2u) << "the temp file is there";
    }
    // Closing the connection and removing the temp file may take some frames, so both are waited
    // for and not checked at once.
    EXPECT_TRUE(pump([&] { return peer.closedByClient() > closedBefore && namesIn(folder).size() == 1; }));
    ASSERT_TRUE(pump([&] { return outcome->isDone(); }));
    EXPECT_TRUE(outcome->failed()) << "an outcome that was still to come ends as abandoned";
    // The old content is still there, since the unfinished download did not replace it.
    EXPECT_EQ(AtomicFile::read(folder / "kept.bin"), "old");
}

TEST_F(HttpTest, PostFormSendsItsFieldsUrlEncodedInOrder) {
    auto req = HttpRequest::postForm(peer.url("/echo"),
                                     {{"name", "Ada Lovelace"}, {"q", "a&b=c"}, {"城市", "北京"}, {"empty", ""}});
    auto out = run(req);
    EXPECT_TRUE(req->succeeded()) << req->failure();
    // /echo returns the body as it was received. Spaces become plus signs, & and = inside a value
    // become %26 and %3D, the Chinese text is encoded byte by byte from its UTF-8 form, and an
    // empty value keeps its equals sign.
    EXPECT_EQ(req->text(), "name=Ada+Lovelace&q=a%26b%3Dc&%E5%9F%8E%E5%B8%82=%E5%8C%97%E4%BA%AC&empty=");
    // rfind with position 0 can match only at the start, so this checks that the head begins with
    // the request line.
    EXPECT_EQ(peer.lastHead().rfind("POST /echo HTTP/1.1\r\n", 0), 0u) << peer.lastHead();
    EXPECT_NE(peer.lastHead().find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
}

TEST_F(HttpTest, FourRequestsRunAtOnce) {
    // The peer answers /slow only once four are open together.
    std::vector<std::shared_ptr<HttpRequest>> reqs;
    for (int i = 0; i < 4; ++i) {
        // The vector keeps the requests alive. A request whose last reference goes away is
        // cancelled, as the release test below shows.
        reqs.push_back(HttpRequest::get(peer.url("/slow")));
        reqs.back()->send();
    }
    EXPECT_TRUE(pump([&] { return std::all_of(reqs.begin(), reqs.end(), [](auto& r) { return r->isDone(); }); }));
    EXPECT_EQ(peer.mostSlowAtOnce(), 4);
    for (auto& r : reqs) {
        EXPECT_EQ(r->text(), "slow") << r->failure();
    }
}

TEST_F(HttpTest, ARequestReleasedInFlightNeverCallsBack) {
    // Each request stalls at the peer (and would for an hour) until it is released; the peer
    // then sees the client close the connection.
    auto* host = SceneObject::create("Host")->addComponent<Host>();
    const auto folder = root_ / "partial";
    // Four ways to let go: an explicit cancel, dropping the last reference with and without a file
    // target, and stopping the task that holds the request.
    enum class Release { Cancel, Drop, DropDownload, StopTask };
    int calls = 0;
    // The returned pointer is the only reference the test has, because the callback captures the
    // counter and not the request. Resetting it later therefore really releases the request.
    auto make = [&](bool download) {
        auto r = HttpRequest::get(peer.url("/stall"));
        r->timeouts(10, 3600).onComplete([&](HttpRequest&) { ++calls; });
        if (download) r->downloadTo(folder / "part.bin");
        r->send();
        return r;
    };
    auto fetch = [&]() -> FrameTask<> {
        // A local of the coroutine. Stopping the task destroys the coroutine's locals and with
        // them the last reference to the request.
        auto r = make(false);
        static_cast<void>(co_await r);
        // Reached only if the stopped task was resumed, so a wrong resumption is counted like a
        // wrong callback.
        ++calls;
    };
    for (Release how : {Release::Cancel, Release::Drop, Release::DropDownload, Release::StopTask}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The peer's counters carry on from round to round, so each round compares with its own
        // starting values.
        const int stalledBefore = peer.stalled();
        const int closedBefore = peer.closedByClient();
        std::shared_ptr<HttpRequest> req;
        TaskHandle task;
        if (how == Release::StopTask) {
            task = host->startTask("fetch", fetch());
        } else {
            req = make(how == Release::DropDownload);
        }
        ASSERT_TRUE(pump([&] { return peer.stalled() > stalledBefore; }));
        if (how == Release::DropDownload) {
            EXPECT_EQ(namesIn(folder).size(), 1u) << "the temp file is there";
        }
        switch (how) {
            case Release::Cancel:
                req->cancel();
                // A cancelled request is done at once, without a frame in between, and still its
                // callback does not run.
                EXPECT_TRUE(req->isDone());
                EXPECT_EQ(req->error().why, "Request cancelled");
                break;
            case Release::Drop:
            case Release::DropDownload: req.reset(); break;
            case Release::StopTask: task.stop(); break;
        }
        // In the rounds without a file target the folder holds no files or does not exist yet, and
        // namesIn gives an empty list for both.
        EXPECT_TRUE(pump([&] { return peer.closedByClient() > closedBefore && namesIn(folder).empty(); }));
        eng().runFrames(10);
        // The counter is not reset between rounds, so a late callback from an earlier round would
        // show up here as well.
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(HttpTest, AFrameTaskAwaitingARequestResumesOnceItIsDone) {
    auto* host = SceneObject::create("Host")->addComponent<Host>();
    std::vector<std::string> steps;
    auto fetch = [&]() -> FrameTask<> {
        auto r = HttpRequest::get(peer.url("/ok"));
        r->send();
        steps.push_back("sent");
        Result<HttpResponse> got = co_await r;
        // Tests for an early resumption first, so that a task woken too soon is told apart from a
        // request that failed.
        steps.push_back(!r->isDone() ? "resumed early" : got ? "done: " + got->text() : "failed: " + got.error().text());
    };
    host->startTask("fetch", fetch());
    // startTask runs the coroutine up to its co_await, so "sent" is there before any frame has
    // run.
    EXPECT_EQ(steps, std::vector<std::string>{"sent"});
    EXPECT_TRUE(pump([&] { return steps.size() == 2; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"sent", "done: hello"}));
}

}  // namespace
