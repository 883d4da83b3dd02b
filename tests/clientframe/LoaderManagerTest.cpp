// The file loader: local reads with fallback, server reads against a loopback peer, whole
// writes at once and on worker threads, MD5 of files, the file cipher, folder clearing and
// merging, hostile paths, and the untyped-table conversion.
#include "clientframe/loader/LoaderManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "clientframe/ClientFrameTypes.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/HttpPeer.h"

using namespace Com::Ostrel::OstrelClientFrame;
using Bytes = LoaderManager::Bytes;

namespace {

namespace fs = std::filesystem;

using testfixtures::closedPort;

// A loopback peer that answers GET of the paths it was given with 200 and their body,
// anything else with 404.
class FilePeer {
public:
    // The handler looks up the requested path as an exact key of the map, so keys need their
    // leading slash, and it ignores its second argument.
    explicit FilePeer(std::map<std::string, std::string> files)
        : files_(std::move(files)), peer_([this](int fd, const std::string&, const std::string& path) {
              auto it = files_.find(path);
              if (it == files_.end()) {
                  // 12 is the length of "no such file"; the announced length must match the body
                  // that follows.
                  testfixtures::sendAll(fd, testfixtures::head(404, "Not Found", 12) + "no such file");
              } else {
                  testfixtures::sendAll(fd, testfixtures::head(200, "OK", it->second.size()) + it->second);
              }
          }) {}
    std::string url(const std::string& path) const { return peer_.url(path); }

private:
    // Must stay declared before `peer_`: members are built in this order and destroyed in reverse,
    // so the map the handler reads exists before the peer starts and outlives it.
    std::map<std::string, std::string> files_;
    testfixtures::HttpPeer peer_;
};

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A file that cannot be opened also reads as an empty string, so a test expecting empty content
// has to check separately that the file exists.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Creates the parent folders and replaces old content. The temporary stream closes at the end of
// its statement, so the text is on disk when this returns.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
// Every file and folder below `folder`, as relative paths.
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> out;
    // A folder that does not exist gives the same empty set as an empty one; tests that care about
    // the difference check the folder itself.
    if (!fs::exists(folder)) return out;
    // The iterator does not descend into symbolic links to folders by default, so a link is listed
    // as one entry without what it points to.
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).string());
    return out;
}

// What a read delivered: how many callbacks, and the last one's value.
struct Delivery {
    // Needed beside `bytes`, because an empty optional stands both for "not called yet" and for
    // "called with nothing".
    int calls = 0;
    std::optional<Bytes> bytes;
};

// Gives every test its own packaged and writable folder below the fixture's root and a loader on a
// freshly started engine. The helpers start a read or save, check that no callback came within the
// call itself, and then run frames until it does.
class LoaderManagerTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        packaged_ = root_ / "packaged";
        writable_ = root_ / "writable";
        // Written before the engine is restarted on this folder, so the pieces are there to be
        // loaded. The cipher tests' expected bytes depend on these two values.
        writeFile(packaged_ / "deployment.json", R"({"fileCipherPieceA": "Abcde", "fileCipherPieceB": "Fghij"})");
        options_.packagedDir = packaged_;
        restartEngine();
        registerClientFrameTypes();
        loader_ = LoaderManager::Instance();
    }


    // The callback holds its own share of the record, so one that fires late, even after the test
    // has let go of it, still writes to live memory.
    LoaderManager::LoadCallBack recorder(const std::shared_ptr<Delivery>& d) {
        return [d](std::optional<Bytes> b) {
            ++d->calls;
            d->bytes = std::move(b);
        };
    }
    // Runs a read to its callback, then a few frames more to catch a second one.
    std::shared_ptr<Delivery> read(const std::function<void(LoaderManager::LoadCallBack)>& start) {
        // `start` receives the callback and begins the read. The zero check right after it catches
        // a loader that answers within the call, which would run a caller's code before the call
        // has returned.
        auto d = std::make_shared<Delivery>();
        start(recorder(d));
        EXPECT_EQ(d->calls, 0) << "reads call back on a later frame";
        EXPECT_TRUE(pump([&] { return d->calls > 0; }));
        eng().runFrames(5);
        return d;
    }
    std::shared_ptr<Delivery> readLocal(const std::string& path) {
        return read([&](auto cb) { loader_->loadFileForLocal(path, cb); });
    }

    // Saves asynchronously and waits for the callback; returns the reported outcome.
    std::optional<bool> saveAsync(const std::string& path, const Bytes& bytes) {
        // Stays empty if no callback comes, which compares unequal to both true and false, so a
        // save that never reports cannot pass for a failed one.
        std::optional<bool> outcome;
        int calls = 0;
        loader_->SaveFileForLocalAsync(path, bytes, [&](bool ok) {
            ++calls;
            outcome = ok;
        });
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(pump([&] { return calls > 0; }));
        // The extra frames give a second callback the chance to show up before the count is
        // checked.
        eng().runFrames(3);
        EXPECT_EQ(calls, 1);
        return outcome;
    }

    fs::path packaged_;
    fs::path writable_;
    engine::Ref<LoaderManager> loader_;
};

// ---- Instance ----

TEST_F(LoaderManagerTest, InstanceIsMadeOnDemandAndRemadeOnceDestroyed) {
    ASSERT_TRUE(loader_);
    EXPECT_EQ(loader_->sceneObject().name(), "LoaderManager");
    EXPECT_TRUE(LoaderManager::Instance() == loader_);

    engine::destroy(&loader_->sceneObject());
    // The reference turns false right after the destroy call, with no frame run in between.
    EXPECT_FALSE(loader_);
    auto fresh = LoaderManager::Instance();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->sceneObject().name(), "LoaderManager");

    // One that comes into being elsewhere takes over (the last one made wins).
    auto* other = engine::SceneObject::create("Elsewhere")->addComponent<LoaderManager>();
    // The previous loader was not destroyed here, so this shows a live instance being replaced,
    // not just an empty slot being filled.
    EXPECT_TRUE(LoaderManager::Instance() == other);
}

// ---- Folder addresses ----

TEST_F(LoaderManagerTest, FolderAddressesPerPlatform) {
    std::string w = fs::absolute(writable_).lexically_normal().string();
    std::string p = fs::absolute(packaged_).lexically_normal().string();
    EXPECT_EQ(loader_->writableDataUrl(), "file://" + w + "/");
    EXPECT_EQ(loader_->writableDataUrl().rfind("file:///", 0), 0u);
    EXPECT_EQ(loader_->writableDataUrl().find("file:////"), std::string::npos);
    EXPECT_EQ(loader_->packagedDataUrl(), "file://" + p + "/");
    EXPECT_EQ(loader_->writableDataPath(), w + "/");

    // Switching the platform name changes the packaged address alone: it becomes an entry inside a
    // jar. The writable address and path stay as they were.
    eng().device().platformName("Android");
    EXPECT_EQ(loader_->writableDataUrl(), "file://" + w + "/");
    EXPECT_EQ(loader_->packagedDataUrl(), "jar:file://" + p + "!/assets/");
    EXPECT_EQ(loader_->writableDataPath(), w + "/");
}

// ---- Reads ----

TEST_F(LoaderManagerTest, LocalReadsPreferTheWritableFolderThenThePackagedOneThenNothing) {
    writeFile(writable_ / "xml/both.xml", "writable copy");
    writeFile(packaged_ / "xml/both.xml", "packaged copy");
    writeFile(packaged_ / "xml/packaged.xml", "only packaged");
    writeFile(writable_ / "xml/empty.xml", "");
    // Space, #, % and ? have a meaning in a URL. Put into a file address unescaped, such a name
    // would be cut at # or ?, or misread at %d, and the file not found.
    writeFile(writable_ / "txt/a b#c%d?.txt", "odd name");
    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"xml/both.xml", "writable copy"},
        {"xml/packaged.xml", "only packaged"},
        {"xml/empty.xml", ""},  // an empty file is bytes, not nothing
        {"txt/a b#c%d?.txt", "odd name"},
        {"xml/neither.xml", std::nullopt},
        {"xml", std::nullopt},  // a folder is not a file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto d = readLocal(c.path);
        EXPECT_EQ(d->calls, 1);
        // An assertion rather than an expectation, because the lines below dereference the
        // optional on the strength of it.
        ASSERT_EQ(d->bytes.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(textOf(*d->bytes), *c.expected);
        }
    }
}

TEST_F(LoaderManagerTest, TheNormalFallbackIsNoFailureAndCostsNoFrameARealFailureIsLogged) {
    writeFile(writable_ / "xml/mine.xml", "writable copy");
    writeFile(packaged_ / "xml/packaged.xml", "only packaged");
    fs::create_directories(writable_ / "xml/folder.xml");  // something there that is no file
    // The link's target does not exist, so a check that follows links calls the path absent
    // although an entry is there. The loader must treat it as a failed read, not as an ordinary
    // missing file.
    fs::create_symlink(writable_ / "nowhere", writable_ / "xml/dangling.xml");
    writeFile(packaged_ / "xml/dangling.xml", "packaged copy");
    // Frames from the call to the callback, each frame waiting for a promised result as an
    // app run does.
    auto framesFor = [&](const std::string& path, std::optional<std::string>& got) {
        auto d = std::make_shared<Delivery>();
        const auto start = engine::Time::frameCount();
        loader_->loadFileForLocal(path, recorder(d));
        EXPECT_TRUE(eng().runUntil([&] { return d->calls > 0; }, 5));
        eng().runFrames(3);
        EXPECT_EQ(d->calls, 1);
        got = d->bytes ? std::optional<std::string>(textOf(*d->bytes)) : std::nullopt;
        // Takes off the three extra frames run above. A call on frame 100 answered on frame 102
        // ends at 105, and 105 - 100 - 3 gives 2.
        return engine::Time::frameCount() - start - 3;
    };
    std::optional<std::string> got;
    // The writable read sets the yardstick; the packaged and the absent file must take exactly as
    // many frames.
    const auto writableFrames = framesFor("xml/mine.xml", got);
    EXPECT_EQ(got, "writable copy");
    EXPECT_EQ(framesFor("xml/packaged.xml", got), writableFrames) << "the fallback costs no frame of its own";
    EXPECT_EQ(got, "only packaged");
    EXPECT_EQ(framesFor("xml/neither.xml", got), writableFrames);
    EXPECT_EQ(got, std::nullopt);
    auto packagedOnly = read([&](auto cb) { loader_->loadFileForPackagedData("xml/neither.xml", cb); });
    EXPECT_FALSE(packagedOnly->bytes);
    EXPECT_FALSE(log_.contains(engine::LogLevel::Warning, "")) << "a missing file is not a failure";
    EXPECT_FALSE(log_.contains(engine::LogLevel::Error, ""));

    // Something that is there but cannot be read is a real failure: logged, then the fallback.
    framesFor("xml/folder.xml", got);
    EXPECT_EQ(got, std::nullopt);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Warning, "xml/folder.xml\" failed"));
    framesFor("xml/dangling.xml", got);
    EXPECT_EQ(got, "packaged copy");
    EXPECT_TRUE(log_.contains(engine::LogLevel::Warning, "xml/dangling.xml\" failed"));
}

TEST_F(LoaderManagerTest, PackagedReadsLookOnlyInThePackagedFolder) {
    // The same name with different text in both folders, and another name in the writable folder
    // alone, so a read that strays into the writable folder shows up either as wrong text or as
    // bytes where none are due.
    writeFile(writable_ / "json/a.json", "writable");
    writeFile(packaged_ / "json/a.json", "packaged");
    writeFile(writable_ / "json/w.json", "writable only");
    auto a = read([&](auto cb) { loader_->loadFileForPackagedData("json/a.json", cb); });
    ASSERT_TRUE(a->bytes);
    EXPECT_EQ(textOf(*a->bytes), "packaged");
    auto w = read([&](auto cb) { loader_->loadFileForPackagedData("json/w.json", cb); });
    EXPECT_EQ(w->calls, 1);
    EXPECT_FALSE(w->bytes);
}

TEST_F(LoaderManagerTest, OnAndroidThePackageReadFailsOverToNothing) {
    // With this platform name the packaged address is a jar address, so the plain file in the
    // packaged folder is not reached and the read ends with nothing. The writable folder is read
    // as before.
    eng().device().platformName("Android");
    writeFile(writable_ / "w.txt", "here");
    writeFile(packaged_ / "p.txt", "in the package");
    auto w = readLocal("w.txt");
    ASSERT_TRUE(w->bytes);
    EXPECT_EQ(textOf(*w->bytes), "here");
    auto p = readLocal("p.txt");
    EXPECT_EQ(p->calls, 1);
    EXPECT_FALSE(p->bytes);
}

TEST_F(LoaderManagerTest, ServerReadsDeliverTheBodyOrLogUrlCommaError) {
    FilePeer peer({{"/cfg/updateconfig.json", R"({"v":3})"}, {"/empty", ""}});
    // Named ahead of the table because each address is used twice: as the request and as the start
    // of the error line expected for it.
    const std::string missing = peer.url("/cfg/missing.json");
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";
    struct Case {
        std::string url;
        std::optional<std::string> expected;
        std::string logged;  // what the error line starts with
    };
    const Case cases[] = {
        {peer.url("/cfg/updateconfig.json"), R"({"v":3})", ""},
        {peer.url("/empty"), "", ""},
        {missing, std::nullopt, missing + ",HTTP 404 Not Found"},
        {refused, std::nullopt, refused + ","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each case so that an error line from an earlier address cannot satisfy or
        // spoil this one's check.
        log_.clear();
        auto d = read([&](auto cb) { loader_->loadFileForCDN(c.url, cb); });
        EXPECT_EQ(d->calls, 1);
        ASSERT_EQ(d->bytes.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(textOf(*d->bytes), *c.expected);
            EXPECT_FALSE(log_.contains(engine::LogLevel::Error, c.url));
        } else {
            bool found = false;
            for (const auto& line : log_.lines()) {
                // A match at position 0 makes this a prefix test. For the refused connection the
                // prefix ends at the comma, since the wording after it comes from the network
                // layer and is not pinned down.
                found = found || (line.level == engine::LogLevel::Error && line.text.rfind(c.logged, 0) == 0);
            }
            EXPECT_TRUE(found);
        }
    }
}

TEST_F(LoaderManagerTest, ReadsOfAnObjectDestroyedMeanwhileNeverCallBack) {
    writeFile(writable_ / "a.txt", "a");
    auto d = std::make_shared<Delivery>();
    loader_->loadFileForLocal("a.txt", recorder(d));
    // Destroyed before any frame has run, so the read is still pending. The callback must then be
    // dropped, since its receiver may be gone as well.
    engine::destroy(&loader_->sceneObject());
    eng().runFrames(50);
    EXPECT_EQ(d->calls, 0);
}

// ---- Hostile paths ----

TEST_F(LoaderManagerTest, PathsThatLeaveTheirFolderAreRefusedAndTouchNothing) {
    writeFile(root_ / "secret.txt", "secret");
    writeFile(writable_ / "keep.txt", "keep");
    writeFile(packaged_ / "keep.txt", "keep");
    const std::string absolute = (root_ / "secret.txt").string();
    // The entries break different rules: an absolute path, climbing out at the start or from
    // within, a lone dot, an empty segment, a trailing slash, a drive prefix, backslashes and a
    // URL. Some would still resolve inside the folder, such as "a//b.txt", and are refused all the
    // same.
    const std::string hostile[] = {absolute, "../secret.txt", "xml/../../secret.txt", "", ".", "a//b.txt",
                                   "a/",     "C:secret.txt",  "a\\..\\b.txt",         "file:///etc/passwd"};
    // Taken after the setup files exist and compared after all the attempts, so any file or folder
    // created or removed along the way shows.
    const auto before = tree(root_);
    for (const auto& path : hostile) {
        SCOPED_TRACE(path);
        log_.clear();
        // A refused read still calls back, once and with nothing, so a caller waiting for the
        // answer is not left hanging.
        auto local = readLocal(path);
        EXPECT_EQ(local->calls, 1);
        EXPECT_FALSE(local->bytes);
        auto packaged = read([&](auto cb) { loader_->loadFileForPackagedData(path, cb); });
        EXPECT_EQ(packaged->calls, 1);
        EXPECT_FALSE(packaged->bytes);

        // Refusals are ordinary results, not exceptions: false from the saves, an empty optional
        // for the file info and an empty string for the MD5.
        EXPECT_FALSE(loader_->saveFileForLocal(path, bytesOf("overwritten")));
        EXPECT_EQ(saveAsync(path, bytesOf("overwritten")), false);
        EXPECT_FALSE(loader_->giveFileInfoForLocalPath(path));
        EXPECT_EQ(loader_->giveFileMd5ForPath(path), "");
        // The path is tried first as the file name and then, on the next line, as the folder
        // argument, because `savefile` joins both into its target.
        EXPECT_FALSE(loader_->savefile(bytesOf("overwritten"), path, "", ""));
        EXPECT_FALSE(loader_->savefile(bytesOf("overwritten"), "x", ".txt", path + "/"));
        for (const char* op : {"loadFileForLocal refused", "loadFileForPackagedData refused", "saveFileForLocal refused",
                               "SaveFileForLocalAsync refused", "giveFileInfoForLocalPath refused",
                               "giveFileMd5ForPath refused", "savefile refused"}) {
            // The log was cleared for this path, so each operation must have logged its own
            // refusal for it.
            EXPECT_TRUE(log_.contains(engine::LogLevel::Error, op)) << op;
        }
    }
    EXPECT_EQ(tree(root_), before);
    // The tree comparison sees names alone; an overwritten file would keep its name, so the
    // content is read as well.
    EXPECT_EQ(readFile(root_ / "secret.txt"), "secret");
    // A refused asynchronous save must not leave an entry behind, or whatever waits for the tag to
    // empty would wait for good.
    EXPECT_TRUE(loader_->waitTag().empty());
}

// ---- Writes ----

TEST_F(LoaderManagerTest, LocalSavesCreateTheFolderChainAndReplaceOldFilesWhole) {
    ASSERT_TRUE(loader_->saveFileForLocal("NormalRes/respack/deep/a.bin", bytesOf("first, and rather long")));
    EXPECT_EQ(readFile(writable_ / "NormalRes/respack/deep/a.bin"), "first, and rather long");
    // Shorter content over longer: a write that did not replace the whole file would leave the old
    // tail, "short" followed by the rest of the first text.
    ASSERT_TRUE(loader_->saveFileForLocal("NormalRes/respack/deep/a.bin", bytesOf("short")));
    EXPECT_EQ(readFile(writable_ / "NormalRes/respack/deep/a.bin"), "short");
    ASSERT_TRUE(loader_->saveFileForLocal("NormalRes/respack/deep/a.bin", {}));
    EXPECT_EQ(readFile(writable_ / "NormalRes/respack/deep/a.bin"), "");
    // Also shows that the emptied file exists, which the read above cannot, as an absent file
    // reads as empty too.
    EXPECT_EQ(tree(writable_ / "NormalRes/respack/deep"), (std::set<std::string>{"a.bin"}));  // no temp files

    // A file where a folder of the chain should be: the file system's error, nothing lost.
    writeFile(writable_ / "blocker", "a file");
    // A file system error is thrown, whereas a refused path returns false. Callers of the direct
    // save have to handle both.
    EXPECT_ANY_THROW(loader_->saveFileForLocal("blocker/x.bin", bytesOf("x")));
    EXPECT_EQ(readFile(writable_ / "blocker"), "a file");
}

TEST_F(LoaderManagerTest, WritesToAnAbsolutePathNeedItsFolder) {
    const fs::path target = root_ / "out/file.bin";
    // Unlike `saveFileForLocal`, this one creates no folders: a missing parent is an error and
    // stays missing.
    EXPECT_THROW(LoaderManager::saveFileToPath(target.string(), bytesOf("x")), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(root_ / "out"));
    // A relative path is rejected too, since it would otherwise land wherever the process happens
    // to run.
    EXPECT_THROW(LoaderManager::saveFileToPath("relative/file.bin", bytesOf("x")), fs::filesystem_error);

    fs::create_directories(root_ / "out");
    writeFile(target, "an old and longer content");
    LoaderManager::saveFileToPath(target.string(), bytesOf("new"));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(tree(root_ / "out"), (std::set<std::string>{"file.bin"}));
}

TEST_F(LoaderManagerTest, AsynchronousSavesReportOnALaterFrameAndLeaveWaitTagEmpty) {
    Bytes big(5 * 1024 * 1024);
    // The multiplier alone repeats every 256 bytes; adding i / 977 shifts the pattern as it goes.
    // Byte 0 is 0 while byte 1024 is 1, so a piece written at the wrong offset is noticed.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    writeFile(writable_ / "UpdateCache/pack.bin", std::string(6 * 1024 * 1024, 'o'));  // longer old file
    EXPECT_EQ(saveAsync("UpdateCache/pack.bin", big), true);
    EXPECT_EQ(readFile(writable_ / "UpdateCache/pack.bin"), textOf(big));
    EXPECT_EQ(saveAsync("new/folder/empty.bin", {}), true);
    // Existence is checked here because reading an absent file would look just like reading this
    // empty one.
    EXPECT_TRUE(fs::exists(writable_ / "new/folder/empty.bin"));
    EXPECT_TRUE(loader_->waitTag().empty());
    EXPECT_EQ(tree(writable_ / "UpdateCache"), (std::set<std::string>{"pack.bin"}));

    // The form without an argument.
    int calls = 0;
    // The callback takes no outcome, so it tells that the save ended but not whether it succeeded;
    // the content check has to show that.
    loader_->SaveFileForLocalAsync("plain.txt", bytesOf("plain"), [&] { ++calls; });
    EXPECT_TRUE(pump([&] { return calls > 0; }));
    EXPECT_EQ(readFile(writable_ / "plain.txt"), "plain");
    // No callback at all.
    loader_->SaveFileForLocalAsync("none.txt", bytesOf("none"));
    // With no callback to wait for, the end is told by two signs together: the file is there and
    // the loader no longer lists a wait.
    EXPECT_TRUE(pump([&] { return fs::exists(writable_ / "none.txt") && loader_->waitTag().empty(); }));
    EXPECT_EQ(readFile(writable_ / "none.txt"), "none");
}

TEST_F(LoaderManagerTest, AFailedAsynchronousSaveEndsTheWaitAndSaysSo) {
    writeFile(writable_ / "blocker", "a file");
    // The two paths fail for opposite reasons: a file stands where a folder is needed, and a
    // folder stands where the file should go.
    fs::create_directories(writable_ / "afolder");
    for (const std::string path : {"blocker/x.bin", "afolder"}) {
        SCOPED_TRACE(path);
        log_.clear();
        // The same blocked path makes the direct save throw. Here the error is turned into false
        // for the callback plus a log line, since the caller has long returned.
        EXPECT_EQ(saveAsync(path, bytesOf("x")), false);
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "SaveFileForPathAsync failed"));
        EXPECT_TRUE(loader_->waitTag().empty());
    }
    EXPECT_EQ(readFile(writable_ / "blocker"), "a file");
    EXPECT_TRUE(fs::is_directory(writable_ / "afolder"));

    // An absolute-path write given a relative path.
    std::optional<bool> outcome;
    // Starts the waiting coroutine directly on the loader, bypassing the check of local paths, so
    // the failure comes from the absolute-path write itself and must still reach the callback.
    loader_->startTask(loader_->WaitSaveFileForPathAsync("relative.bin", bytesOf("x"), [&](bool ok) { outcome = ok; }));
    EXPECT_TRUE(pump([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, false);
    // This relative path is looked up in the process's working folder, which is where a stray
    // write would have landed.
    EXPECT_FALSE(fs::exists("relative.bin"));
}

TEST_F(LoaderManagerTest, TwoWritesOfOnePathBothEndAndLeaveOneWholeFile) {
    // Different letters and different lengths: two writes mixed into one file would give mixed
    // letters, or a length that fits neither.
    const Bytes a(2 * 1024 * 1024, 'a'), b(1024 * 1024, 'b');
    int calls = 0;
    bool allOk = true;
    auto cb = [&](bool ok) {
        ++calls;
        allOk = allOk && ok;
    };
    loader_->SaveFileForLocalAsync("same.bin", a, cb);
    loader_->SaveFileForLocalAsync("same.bin", b, cb);
    // Both saves have to report; a second one that replaced or cancelled the first without a
    // callback would never bring the count to 2.
    EXPECT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_TRUE(allOk);
    std::string content = readFile(writable_ / "same.bin");
    // Either write may finish last, so both contents are accepted, but nothing in between.
    EXPECT_TRUE(content == textOf(a) || content == textOf(b)) << content.size() << " bytes";
    EXPECT_TRUE(loader_->waitTag().empty());
    EXPECT_EQ(tree(writable_), (std::set<std::string>{"same.bin"}));
}

TEST_F(LoaderManagerTest, AWriteOutlivesItsDestroyedLoaderButNeverCallsBack) {
    const Bytes big(4 * 1024 * 1024, 'z');
    int calls = 0;
    loader_->SaveFileForLocalAsync("late.bin", big, [&](bool) { ++calls; });
    // Destroyed with the write already handed over and no frame run, so the callback's owner is
    // gone before it could be called.
    engine::destroy(&loader_->sceneObject());
    eng().runFrames(3);  // the component is freed at once; its write goes on on a worker
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(readFile(writable_ / "late.bin"), textOf(big));

    // A write begun just before the engine ends is finished by the engine's workers.
    const Bytes last(2 * 1024 * 1024, 'l');
    LoaderManager::Instance()->SaveFileForLocalAsync("last.bin", last, [&](bool) { ++calls; });
    // Ends the engine within the test, so nothing below may use it or the loader; the remaining
    // checks look at plain files and the counter.
    engine_.reset();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(readFile(writable_ / "last.bin"), textOf(last));
    EXPECT_EQ(tree(writable_), (std::set<std::string>{"late.bin", "last.bin"})) << "no temp file left";
}

// ---- MD5 ----

TEST_F(LoaderManagerTest, Md5OfFilesIsLowercaseHexOfTheWholeContent) {
    struct Case {
        std::string content;
        std::string digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},  // spans several read pieces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest);
        writeFile(writable_ / "md5/f.bin", c.content);
        // The static form takes any path and the member form one relative to the writable folder;
        // further down the directory entry goes in as well. All three must give the same digest.
        EXPECT_EQ(LoaderManager::GetMD5HashFromFile(writable_ / "md5/f.bin"), c.digest);
        EXPECT_EQ(loader_->giveFileMd5ForPath("md5/f.bin"), c.digest);
        auto info = loader_->giveFileInfoForLocalPath("md5/f.bin");
        ASSERT_TRUE(info);
        EXPECT_EQ(LoaderManager::GetMD5HashFromFile(*info), c.digest);
    }
    // The member form answers a missing file with an empty string, while the static form throws
    // for one. An empty digest can also mean a refused path.
    EXPECT_EQ(loader_->giveFileMd5ForPath("md5/missing.bin"), "");
    auto missing = loader_->giveFileInfoForLocalPath("md5/missing.bin");
    // A missing file still yields an entry; an empty optional is kept for refused paths. Callers
    // therefore have to test existence themselves.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(fs::exists(missing->path()));
}

TEST_F(LoaderManagerTest, Md5OfWhatCannotBeReadRaisesItsError) {
    fs::create_directories(root_ / "folder");
    // One path does not exist, the other exists but is a folder and so has no content to hash;
    // both must raise the same kind of error.
    for (const fs::path& p : {root_ / "nothing.bin", root_ / "folder"}) {
        SCOPED_TRACE(p.string());
        try {
            LoaderManager::GetMD5HashFromFile(p);
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            std::string what = e.what();
            EXPECT_EQ(what.rfind("GetMD5HashFromFile() fail,error:", 0), 0u) << what;
            // Longer than the bare prefix, so some reason must follow it.
            EXPECT_GT(what.size(), std::string("GetMD5HashFromFile() fail,error:").size());
        }
    }
}

// ---- Cipher ----

TEST_F(LoaderManagerTest, DesUsesTheKeyAndIvDerivedFromTheFileName) {
    // Key "cardAbcd", IV "Fghijcar" from "cardAbcdecardFghijcard" (openssl enc -des-cbc).
    const Bytes expected = {0xff, 0x5b, 0xf6, 0x21, 0xb8, 0xab, 0xc0, 0xa0, 0x2a, 0x6d, 0xb9, 0xcd, 0xc5, 0x71, 0xba, 0x32};
    // The name surrounds and separates the two pieces: "card" + "Abcde" + "card" + "Fghij" +
    // "card", 22 characters. The key is characters 0 to 7; the IV starts at 22 - 9 = 13 and takes
    // eight. The ten plain bytes are padded to 16.
    EXPECT_EQ(LoaderManager::EncryptDES(bytesOf("hello kite"), "card"), expected);
    EXPECT_EQ(LoaderManager::EncryptDES(std::string("hello kite"), "card"), expected);
    // The text form removes the padding, so the ten characters come back exactly.
    EXPECT_EQ(LoaderManager::DecryptDES(expected, "card"), "hello kite");
    // An empty name: key "AbcdeFgh", IV "bcdeFghi"; 5 bytes in, 8 out, 8 back with 3 zeros.
    const Bytes five = {0xd3, 0xb1, 0x67, 0xd3, 0x9b, 0x91, 0x55, 0xb2};
    EXPECT_EQ(LoaderManager::EncryptDES(bytesOf("ABCDE"), ""), five);
    // The byte form keeps the full decrypted length and overwrites the padding with zeros, so its
    // result is up to 8 bytes longer than the input and does not tell where the content ended.
    EXPECT_EQ(LoaderManager::DecryptDESbyte(five, ""), (Bytes{'A', 'B', 'C', 'D', 'E', 0, 0, 0}));
}

TEST_F(LoaderManagerTest, DesRoundTripsBytesAndText) {
    struct Case {
        std::string plain;
        std::string fname;
    };
    // The lengths cover nothing at all, exactly one block, a partial block, multi-byte text and a
    // long run of blocks.
    const Case cases[] = {
        {"", "a"}, {"12345678", "kite_01"}, {"thirteen byte", "x"}, {"多彩的风筝 kite", "displayinfo_kite"},
        {std::string(100000, '\x7f'), "big"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fname);
        Bytes enc = LoaderManager::EncryptDES(c.plain, c.fname);
        // Padding adds 1 to 8 bytes, even when the length is already a multiple of 8: 0 bytes
        // become 8, 8 become 16, 13 become 16 and 100000 become 100008.
        EXPECT_EQ(enc.size(), (c.plain.size() / 8 + 1) * 8);
        EXPECT_EQ(LoaderManager::DecryptDES(enc, c.fname), c.plain);
        Bytes dec = LoaderManager::DecryptDESbyte(enc, c.fname);
        ASSERT_EQ(dec.size(), enc.size());
        EXPECT_EQ(std::string(dec.begin(), dec.begin() + static_cast<std::ptrdiff_t>(c.plain.size())), c.plain);
        EXPECT_TRUE(std::all_of(dec.begin() + static_cast<std::ptrdiff_t>(c.plain.size()), dec.end(),
                                [](std::uint8_t v) { return v == 0; }));
    }
}

TEST_F(LoaderManagerTest, DecryptedTextFollowsItsByteOrderMark) {
    struct Case {
        Bytes plain;
        std::string text;
    };
    // The result is UTF-8 without the mark. FF FE 00 00 begins with the two-byte mark of UTF-16,
    // so the longer mark has to be tried first, or the text would be read as UTF-16 with null
    // characters in it. In the last entry the literal is split because "b" would otherwise be
    // taken as part of the hex escape.
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 'h', 'i'}, "hi"},
        {{0xFF, 0xFE, 'h', 0, 'i', 0}, "hi"},
        {{0xFE, 0xFF, 0, 'h', 0x98, 0xCE}, "h\xE9\xA3\x8E"},  // U+98CE
        {{0xFF, 0xFE, 0, 0, 'h', 0, 0, 0}, "h"},
        {{'a', 0xFF, 'b'}, "a\xEF\xBF\xBD" "b"},  // an invalid byte reads as U+FFFD
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoaderManager::DecryptDES(LoaderManager::EncryptDES(c.plain, "bom"), "bom"), c.text);
    }
}

TEST_F(LoaderManagerTest, CipherErrorsAreRaisedWithTheirReason) {
    // Twelve bytes padded to 16, so decrypting it under another name gets past the length check
    // and fails on the padding.
    const Bytes enc = LoaderManager::EncryptDES(bytesOf("some content"), "name");
    struct Case {
        std::function<void()> call;
        std::string reasonPart;
    };
    // Key and IV are cut by characters but must come out as 8 bytes. "abcdefg风" has eight
    // characters, but the last takes three bytes in UTF-8, which makes 10. The wrong-name case is
    // repeatable because its input is fixed; in general a wrong key can yield valid padding by
    // chance, so this error is no reliable test of the name.
    const Case cases[] = {
        {[] { LoaderManager::EncryptDES(bytesOf("x"), "风筝"); }, "not 8"},
        {[] { LoaderManager::EncryptDES(bytesOf("x"), "abcdefg风"); }, "not 8"},
        {[] { LoaderManager::EncryptDES(bytesOf("x"), std::string("\xFF\xFE", 2)); }, "UTF-8"},
        {[] { LoaderManager::DecryptDES(Bytes(7, 1), "name"); }, "multiple of 8"},
        {[] { LoaderManager::DecryptDESbyte(Bytes(), "name"); }, "multiple of 8"},
        {[&] { LoaderManager::DecryptDES(enc, "other"); }, "padding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reasonPart);
        try {
            c.call();
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reasonPart), std::string::npos) << e.what();
        }
    }
    // A long name whose first 8 and last 9 characters are ASCII still works.
    EXPECT_NO_THROW(LoaderManager::EncryptDES(bytesOf("x"), "abcdefgh风筝abcdefghi"));
}

TEST_F(LoaderManagerTest, TheKeyPiecesComeFromTheDeploymentSettings) {
    struct Case {
        std::string json;
        std::string reasonPart;
    };
    // The last two cases have both pieces present but break the rule for their form: one is a
    // letter short, the other holds a digit.
    const Case cases[] = {
        {"{}", "\"fileCipherPieceA\" is missing"},
        {R"({"fileCipherPieceA": "Abcde"})", "\"fileCipherPieceB\" is missing"},
        {R"({"fileCipherPieceA": "Abcd", "fileCipherPieceB": "Fghij"})", "five ASCII letters"},
        {R"({"fileCipherPieceA": "Abcde", "fileCipherPieceB": "Fgh1j"})", "five ASCII letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        engine::DeploymentSettings settings;
        writeFile(root_ / "other/deployment.json", c.json);
        settings.load(root_ / "other/deployment.json");
        // The cipher reads its pieces from the current settings at each call, so swapping the
        // pointer is enough to change them.
        engine::DeploymentSettings::setCurrent(&settings);
        try {
            LoaderManager::EncryptDES(bytesOf("x"), "f");
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reasonPart), std::string::npos) << e.what();
        }
        // Must run before `settings` goes out of scope at the end of this turn, or the current
        // pointer would refer to a destroyed object.
        engine::DeploymentSettings::setCurrent(&eng().deployment());
    }
    // Other pieces, another key.
    engine::DeploymentSettings settings;
    settings.set("fileCipherPieceA", "Qwert");
    settings.set("fileCipherPieceB", "Fghij");
    // Computed while the engine's own settings are still current, so it uses the fixture's pieces.
    Bytes mine = LoaderManager::EncryptDES(bytesOf("hello kite"), "card");
    engine::DeploymentSettings::setCurrent(&settings);
    // The first piece alone differs: the key becomes "cardQwer" instead of "cardAbcd", while the
    // IV stays "Fghijcar".
    EXPECT_NE(LoaderManager::EncryptDES(bytesOf("hello kite"), "card"), mine);
    engine::DeploymentSettings::setCurrent(&eng().deployment());

    // The app ships with both pieces.
    engine::DeploymentSettings shipped;
    // Reads the file in the source tree, not a fixture, so removing or renaming a piece there
    // makes this test fail.
    ASSERT_TRUE(shipped.load(fs::path(OSTREL_SOURCE_DIR) / "data/packaged/deployment.json"));
    for (const char* key : {LoaderManager::CipherPieceAKey, LoaderManager::CipherPieceBKey}) {
        auto piece = shipped.get(key);
        ASSERT_TRUE(piece) << key;
        EXPECT_EQ(piece->size(), 5u);
        // The cast matters: `isalpha` is undefined for negative values, which a plain char can
        // hold.
        EXPECT_TRUE(std::all_of(piece->begin(), piece->end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }));
    }
}

TEST_F(LoaderManagerTest, EncryptedFilesAreStoredInThePackagedFolder) {
    fs::create_directories(packaged_ / "xml");
    writeFile(packaged_ / "xml/menu.xml", "an old and much longer plain file");
    // The arguments are content, name, extension and folder. The name without its extension is
    // what the key is made from, so the file has to be decrypted as "menu" and would no longer
    // open if it were renamed.
    ASSERT_TRUE(loader_->encryption(std::string("<info id=\"1\"/>"), "menu", ".xml", "xml/"));
    // The old file was longer than the new ciphertext; a leftover tail would upset the length or
    // the padding and make this raise an error.
    EXPECT_EQ(LoaderManager::DecryptDES(bytesOf(readFile(packaged_ / "xml/menu.xml")), "menu"), "<info id=\"1\"/>");
    ASSERT_TRUE(loader_->encryption(bytesOf("raw"), "root", ".bin", ""));
    EXPECT_EQ(LoaderManager::DecryptDES(bytesOf(readFile(packaged_ / "root.bin")), "root"), "raw");
    // Unlike a save to the writable folder, this one does not create its folder and lets the file
    // system error through.
    EXPECT_THROW(loader_->savefile(bytesOf("x"), "a", ".bin", "nofolder/"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(packaged_ / "nofolder"));
    EXPECT_EQ(tree(packaged_ / "xml"), (std::set<std::string>{"menu.xml"}));
}

// ---- Directories ----

TEST_F(LoaderManagerTest, MovingToAMissingTargetMovesTheWholeTree) {
    const fs::path source = writable_ / "UpdateCache/NormalRes", target = writable_ / "NormalRes";
    writeFile(source / "a.txt", "a");
    writeFile(source / "respack/b.pack", "b");
    writeFile(source / "respack/deeper/c.pack", "c");
    // With no target in place the folder is moved as a whole, subfolders included. An existing
    // target is merged with instead, which the next test shows to work on top-level files alone.
    LoaderManager::MoveAndReplaceFileForDirectory(source, target);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(tree(target), (std::set<std::string>{"a.txt", "respack", "respack/b.pack", "respack/deeper",
                                                   "respack/deeper/c.pack"}));
    EXPECT_EQ(readFile(target / "respack/deeper/c.pack"), "c");
}

TEST_F(LoaderManagerTest, MergingReplacesSameNamedFilesAndKeepsTheOthers) {
    const fs::path source = writable_ / "UpdateCache/xml", target = writable_ / "xml";
    writeFile(source / "menu.xml", "new menu");
    writeFile(source / "added.xml", "added");
    writeFile(target / "menu.xml", "old menu, longer than the new one");
    writeFile(target / "kept.xml", "kept");
    LoaderManager::MoveAndReplaceFileForDirectory(source, target);
    // After a merge the source folder is removed too, so an update's cache does not linger.
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(tree(target), (std::set<std::string>{"added.xml", "kept.xml", "menu.xml"}));
    EXPECT_EQ(readFile(target / "menu.xml"), "new menu");
    EXPECT_EQ(readFile(target / "kept.xml"), "kept");
    const std::string full = fs::absolute(target).string();
    // One line is logged for each file moved: the target folder, the file name and the full new
    // path, joined by commas.
    EXPECT_TRUE(log_.contains(engine::LogLevel::Info, full + ",menu.xml," + full + "/menu.xml"));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Info, full + ",added.xml," + full + "/added.xml"));

    // Subfolders of the source are not merged: its removal then fails, the files moved stay.
    writeFile(source / "top.xml", "top");
    writeFile(source / "sub/inner.xml", "inner");
    // The merge is not undone on failure: by the time the error is thrown, the top-level file is
    // in the target and the subfolder is still in the source. A caller that catches this has a
    // half-merged pair.
    EXPECT_THROW(LoaderManager::MoveAndReplaceFileForDirectory(source, target), fs::filesystem_error);
    EXPECT_EQ(readFile(target / "top.xml"), "top");
    EXPECT_EQ(readFile(source / "sub/inner.xml"), "inner");
}

TEST_F(LoaderManagerTest, MovesWithoutASourceOrTargetDoNothing) {
    writeFile(writable_ / "t/kept.txt", "kept");
    const auto before = tree(root_);
    LoaderManager::MoveAndReplaceFileForDirectory(fs::path(), writable_ / "t");
    LoaderManager::MoveAndReplaceFileForDirectory(writable_ / "t", fs::path());
    // A missing source must leave an existing target alone rather than replace it with nothing.
    LoaderManager::MoveAndReplaceFileForDirectory(writable_ / "missing", writable_ / "t");
    // The same rules are checked for the overload that takes directory entries; a default-made
    // entry has no path.
    LoaderManager::MoveAndReplaceFileForDirectory(fs::directory_entry(), writable_ / "t");
    LoaderManager::MoveAndReplaceFileForDirectory(fs::directory_entry(), fs::directory_entry(writable_ / "t"));
    EXPECT_EQ(tree(root_), before);
}

TEST_F(LoaderManagerTest, ClearingEmptiesAFolderWithoutFollowingLinks) {
    const fs::path cache = writable_ / "UpdateCache";
    writeFile(cache / "a.txt", "a");
    writeFile(cache / "sub/b.txt", "b");
    writeFile(cache / "sub/deeper/c.txt", "c");
    writeFile(root_ / "outside/precious.txt", "precious");
    // Points at a folder outside the cache. Clearing that followed it would delete the file in
    // there; just the link itself may go.
    fs::create_directory_symlink(root_ / "outside", cache / "link");
    fs::create_symlink(root_ / "outside/precious.txt", cache / "sub/filelink");

    LoaderManager::ClearAllDirectory(cache, false);
    // Checked on its own because the tree of a missing folder is empty as well. The false argument
    // keeps the folder and true, below, removes it too.
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(tree(cache).empty());
    EXPECT_EQ(readFile(root_ / "outside/precious.txt"), "precious");

    writeFile(cache / "again.txt", "x");
    LoaderManager::ClearAllDirectory(cache, true);
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_NO_THROW(LoaderManager::ClearAllDirectory(cache, true));  // absent: nothing
    EXPECT_NO_THROW(LoaderManager::ClearDirectoryFile(fs::directory_entry()));
    EXPECT_EQ(readFile(root_ / "outside/precious.txt"), "precious");
}

// ---- Conversion ----

TEST_F(LoaderManagerTest, UntypedTablesConvertToTypedDictionariesInOrder) {
    // Inserted as 3, 1, 2 with a text, an integer and a floating-point value, so the result shows
    // both the conversion and that insertion order is kept instead of sorted keys.
    DynValue::Map table;
    table["3"] = "30";
    table["1"] = 10;
    table["2"] = 20.0;
    auto ints = LoaderManager::hashtableToDictionary<int, std::int64_t>(table);
    std::vector<std::pair<int, std::int64_t>> seen(ints.begin(), ints.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::int64_t>>{{3, 30}, {1, 10}, {2, 20}}));

    DynValue::Map mixed;
    // The blanks around the number are ignored. The same table is converted twice, so the boolean
    // reads as 1.0 in one result and as "true" in the other.
    mixed["a"] = " 1.5 ";
    mixed["b"] = true;
    mixed["c"] = 2;
    auto doubles = LoaderManager::hashtableToDictionary<std::string, double>(mixed);
    EXPECT_DOUBLE_EQ(doubles.at("a"), 1.5);
    EXPECT_DOUBLE_EQ(doubles.at("b"), 1.0);
    EXPECT_DOUBLE_EQ(doubles.at("c"), 2.0);
    auto texts = LoaderManager::hashtableToDictionary<std::string, std::string>(mixed);
    EXPECT_EQ(texts.at("b"), "true");
    // Text is matched without regard to case, and a number counts as false when it is 0.
    auto flags = LoaderManager::hashtableToDictionary<std::string, bool>(DynValue::Map{{"x", "True"}, {"y", 0}});
    EXPECT_TRUE(flags.at("x"));
    EXPECT_FALSE(flags.at("y"));

    // The value type below is an 8-bit integer, -128 to 127, which is why 300 is out of range. "1"
    // and "01" are different keys in the table but both become 1, and such a clash is an error
    // rather than one entry silently winning.
    const DynValue::Map bad[] = {
        {{"k", 1}},                   // a key that is no number
        {{"1", "twelve"}},            // a value that is no number
        {{"1", 1}, {"01", 2}},        // two keys that convert to the same number
        {{"1", 300}},                 // out of range for the value type
        {{"1", 2.5e300}},             // out of range for any integer
        {{"1", 2.5}},                 // a fraction is never rounded into an integer
        {{"1", DynValue::List{1}}},   // a list is no number
    };
    for (const auto& b : bad) {
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's argument.
        EXPECT_THROW((LoaderManager::hashtableToDictionary<int, std::int8_t>(b)), std::invalid_argument);
    }
}

}  // namespace

namespace {

TEST(LoaderManagerCipherVector, KnownDesCbcVectorAndPadding) {
    // The key is the first 8 characters of the joined key text and the IV the 8 that start 9
    // before its end, so this name yields key "abcdefgh" and IV "12345678" whatever the
    // fixed pieces are.
    engine::Engine eng;
    // The pieces have no influence on the result for this name, but they must be set and well
    // formed, because a missing or malformed one raises an error.
    eng.deployment().set("fileCipherPieceA", "Qmvtr");
    eng.deployment().set("fileCipherPieceB", "Zkepw");
    // At 17 characters the name is long enough to supply both parts itself: the joined text starts
    // with its first eight and ends with "12345678X", whose final X is not used.
    const std::string name = "abcdefgh12345678X";
    std::vector<std::uint8_t> hello{'h', 'e', 'l', 'l', 'o'};
    auto enc = Com::Ostrel::OstrelClientFrame::LoaderManager::EncryptDES(hello, name);
    std::string hex;
    for (auto b : enc) hex += fmt::format("{:02x}", b);
    // Five bytes plus three of padding fill one block, so 16 hex digits are expected.
    EXPECT_EQ(hex, "f129f0fbf12641d6");
    auto plain = Com::Ostrel::OstrelClientFrame::LoaderManager::DecryptDESbyte(enc, name);
    // The three padding bytes come back as zeros, not removed.
    EXPECT_EQ(plain, (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
}

}  // namespace
