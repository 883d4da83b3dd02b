// The one-set updater against a real content server (nginx over a folder the test writes):
// the version rules between package, installed content and server, the file update, the
// targeted update, and the faults that end a run without losing the installed content.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateResources.h"
#include "engine/core/SceneObject.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/TextFiles.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

namespace fs = std::filesystem;

using testfixtures::readText;
using testfixtures::writeText;
using Files = std::map<std::string, std::string>;

// One call of the progress callback. The defaulted equality compares the fraction exactly, which
// holds here because the expected values are a plain 0.
struct Progress {
    std::string msg;
    int done, total;
    float fraction;
    bool operator==(const Progress&) const = default;
};

// How a run ended. If the completion callback never comes, ended stays false, so the looping tests
// assert it before they look at ok or reason.
struct Outcome {
    bool ended = false;
    bool ok = false;
    std::string reason;
};

// Each test works on three folders under root_: server is what nginx publishes, packaged is what
// ships with the app, and writable is the installed content. The helpers publish, package and
// install fill one folder each, and full() then lets the updater decide between them.
class UpdateResourcesTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        fs::create_directories(root_ / "server");
        server_ = std::make_unique<testfixtures::NginxServer>(root_ / "server");
        // The folder is set before the restart so that the restarted engine gets it. The types and
        // the component come after the restart, because they have to belong to the engine the
        // tests run on.
        options_.packagedDir = root_ / "packaged";
        restartEngine();
        registerClientFrameTypes();
        updater_ = engine::SceneObject::create("Updater")->addComponent<UpdateResources>();
    }
    void TearDown() override {
        // Stops nginx before the base class tears down. Left to the destructor, the server would
        // outlive EngineTest::TearDown.
        server_.reset();
        EngineTest::TearDown();
    }

    // The same text serves as installed, packaged and published config.json, so these documents
    // differ in the version only. The two addresses must match the folders publish() writes to,
    // cfg and res, and the server has to be running because its address goes into the text.
    std::string config(const std::string& version) const {
        return R"({ "version": ")" + version + R"(", "ConfigServer": ")" + server_->url() + R"(cfg/",
                    "ResourceServer": ")" + server_->url() + R"(res/" })";
    }
    // The file list of `files` as the server publishes it.
    static std::string list(const fs::path& folder, const Files& files) {
        // The hash comes from the file on disk and the text in the map is ignored. Files must
        // therefore be written before they are listed, and a caller may pass an empty text for a
        // path, as the refused path cases do.
        XMLHandle::RowDictionary dic;
        for (const auto& [path, text] : files) {
            DynValue::Map row;
            row.insert("md5", DynValue(LoaderManager::GetMD5HashFromFile(folder / path)));
            dic.insert(path, DynValue(std::move(row)));
        }
        return XMLHandle::giveVersionctrlxmlForDictionary(dic, "resPath");
    }
    // Publishes version `v` with `files` and makes it the server's current version.
    void publish(const std::string& v, const Files& files) {
        // Version "1.3.6" goes to server/res/V1.3.6. The folder is emptied first, so files that an
        // earlier case added or changed there do not survive.
        const fs::path base = root_ / "server/res" / ("V" + v);
        fs::remove_all(base);
        for (const auto& [path, text] : files) writeText(base / path, text);
        // Comes after the files, since list() hashes them. A fault that alters a file after
        // publish() therefore leaves a list with the old hash.
        writeText(base / "versionctrl.xml", list(base, files));
        writeText(root_ / "server/cfg/config.json", config(v));
    }
    // Installed content of version `v` (and the user's stored settings beside it).
    void install(const std::string& v, const Files& files) {
        // Wipes everything a previous case left in the writable folder, so each case starts from
        // exactly this content.
        fs::remove_all(w());
        for (const auto& [path, text] : files) writeText(w() / path, text);
        writeText(w() / "versionctrl.xml", list(w(), files));
        writeText(w() / "config.json", config(v));
        // The two settings files are on no list. They are there to show that emptying the
        // installed content spares them.
        writeText(w() / "settings.json", R"({"data":{"int":1}})");
        writeText(w() / "settings.json.broken", "x");
    }
    // Only the version document is packaged, without any content files, so a file missing after
    // the installed content was emptied is not put back from here.
    void package(const std::string& v) { writeText(root_ / "packaged/config.json", config(v)); }

    // Drives one update to its end: start gets the completion callback and the progress callbacks,
    // and frames are then run until the callback has fired. A callback that fires inside start
    // skips the loop. After 30000 frames of at least 1 ms each, so 30 seconds or more, it gives up
    // and returns with ended still false.
    template <class Start>
    Outcome run(Start start) {
        progress_.clear();
        Outcome out;
        PreLoaderCallBack preloader;
        preloader.add([this](const std::string& m, int d, int t, float f) { progress_.push_back({m, d, t, f}); });
        start([&out](bool ok, const std::string& reason) { out = {true, ok, reason}; }, preloader);
        for (int i = 0; i < 30000 && !out.ended; ++i) {
            eng().runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return out;
    }
    // Takes the callbacks as auto so that run() can hand over its lambda without a named type.
    Outcome full() {
        return run([this](auto over, auto pre) { updater_->StartUpdateResources(over, pre); });
    }
    // Goes by the updater's log line about a differing md5, not by requests seen at the server.
    // The closing comma ends the path, so a longer path with the same beginning does not match.
    // The log adds up over runs, so it has to be cleared before a run that is judged by this.
    bool fetched(const std::string& path) const { return log_.contains("需要更新，对比资源md5:" + path + ","); }
    fs::path w() const { return root_ / "writable"; }

    std::unique_ptr<testfixtures::NginxServer> server_;
    UpdateResources* updater_ = nullptr;
    std::vector<Progress> progress_;
};

// Against kInstalled, kNext holds one unchanged file, one changed and one new, so a correct update
// fetches two of its three files.
const Files kInstalled = {{"txt/a.txt", "a1"}, {"txt/b.txt", "b1"}};
const Files kNext = {{"txt/a.txt", "a1"}, {"txt/b.txt", "b2"}, {"xml/c.xml", "<root/>"}};

TEST_F(UpdateResourcesTest, VersionRulesDecideBetweenKeepingEmptyingUpdatingAndNewApp) {
    // line is a text the log must contain. emptied means the installed files were removed, updated
    // means the server's files were put in; no case has both.
    struct Case {
        const char *installedV, *packageV, *serverV, *line;
        bool ok, emptied, updated;
    };
    const Case cases[] = {
        {"1.3.5", "2.0.0", "2.0.0", "客户端版本按版本号更新", true, true, false},
        {"1.3.5", "1.4.0", "1.4.0", "客户端版本强制更新", true, true, false},
        {"1.3.5", "1.3.6", "1.3.5", "已经是最新版本，无需更新", true, false, false},
        {"1.3.5", "1.3.5", "2.0.0", "客户端版本过旧，请更新应用后再使用", false, false, false},
        {"1.3.5", "1.3.5", "1.3.6", "资源包更新", true, false, true},
        {"1.3.5", "1.3.5", "1.4.0", "客户端版本强制更新", true, false, true},
        {"1.3.5", "1.3.5", "1.03.5", "版本号各位数值相同", false, false, false},
        {"1.3.5", "1.3.5", "1.3.5.1", "版本号各位数值相同", false, false, false},
        {"1.3.5.0", "1.3.5.0", "1.3.5.1", "版本差异不在前三位", false, false, false},
        {"1.3.5", "1.3.5", "1.3.x", "\"x\" is not a 32-bit integer", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installedV) + " / " + c.packageV + " / " + c.serverV);
        log_.clear();
        install(c.installedV, kInstalled);
        package(c.packageV);
        publish(c.serverV, kNext);
        const Outcome out = full();
        ASSERT_TRUE(out.ended);
        EXPECT_EQ(out.ok, c.ok) << out.reason;
        EXPECT_TRUE(log_.contains(c.line));
        // txt/a.txt is the same in both sets and is never fetched in these cases, so its presence
        // alone tells whether the content was emptied.
        EXPECT_EQ(fs::exists(w() / "txt/a.txt"), !c.emptied);
        EXPECT_EQ(readText(w() / "settings.json"), R"({"data":{"int":1}})");
        EXPECT_TRUE(fs::exists(w() / "settings.json.broken"));
        EXPECT_FALSE(fs::exists(w() / "UpdateResourcesDownload"));
        if (c.updated) {
            // Exactly the changed and the new file are fetched; both documents are the server's.
            EXPECT_FALSE(fetched("txt/a.txt"));
            EXPECT_TRUE(fetched("txt/b.txt") && fetched("xml/c.xml"));
            EXPECT_EQ(readText(w() / "txt/b.txt"), "b2");
            EXPECT_EQ(readText(w() / "xml/c.xml"), "<root/>");
            const fs::path base = root_ / "server/res" / (std::string("V") + c.serverV);
            EXPECT_EQ(readText(w() / "versionctrl.xml"), readText(base / "versionctrl.xml"));
            EXPECT_EQ(readText(w() / "config.json"), readText(root_ / "server/cfg/config.json"));
            EXPECT_TRUE(log_.contains("版本更新完成"));
            // The total is 3 although only two files are fetched. The first report comes with
            // nothing done, the {0} in the text is passed on unfilled, and the fraction stays 0
            // throughout.
            const std::vector<Progress> expected = {{"Loading...{0}%", 0, 3, 0}, {"Loading...{0}%", 1, 3, 0},
                                                    {"Loading...{0}%", 2, 3, 0}, {"Loading...{0}%", 3, 3, 0}};
            EXPECT_EQ(progress_, expected);
        } else {
            EXPECT_FALSE(fetched("txt/b.txt"));
            EXPECT_FALSE(fs::exists(w() / "xml/c.xml"));
            // A run that neither emptied nor updated must leave the installed version document as
            // it was, or the next run would compare against a wrong version.
            if (!c.emptied) {
                EXPECT_EQ(readText(w() / "config.json"), config(c.installedV));
            }
        }
    }
}

// MustUpdate decides before the versions do: -1 succeeds at once without updating, 1 updates
// without the version check, and an unknown value such as 7 fails. As installed and server version
// are equal, b1 can only become b2 if the check was really skipped.
TEST_F(UpdateResourcesTest, MustUpdateNeverForcedOrUnknown) {
    install("1.3.5", kInstalled);
    package("1.3.5");
    publish("1.3.5", kNext);  // the same version text, other content

    updater_->MustUpdate = -1;
    bool called = false, ok = false;
    updater_->StartUpdateResources([&](bool r, const std::string&) { called = true, ok = r; }, {});
    EXPECT_TRUE(called && ok);  // at once, before any frame

    updater_->MustUpdate = 7;
    Outcome out = full();
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "MustUpdate"));
    EXPECT_EQ(readText(w() / "txt/b.txt"), "b1");

    updater_->MustUpdate = 1;
    out = full();
    EXPECT_TRUE(out.ok) << out.reason;
    EXPECT_TRUE(log_.contains("跳过版本检查强制更新版本"));
    EXPECT_EQ(readText(w() / "txt/b.txt"), "b2");
    EXPECT_EQ(readText(w() / "xml/c.xml"), "<root/>");
}

TEST_F(UpdateResourcesTest, MissingDocumentsEndTheRunWithoutChanges) {
    // Each message is also the expected outcome: only the first one contains the words for
    // skipping this update, so only that run ends well. The third fault leaves a file that is
    // present but not valid JSON, and it is reported like a missing one.
    const std::pair<const char*, std::function<void()>> faults[] = {
        {"更新错误：加载服务器资源配置表失败！跳过本次更新", [&] { fs::remove(root_ / "server/cfg/config.json"); }},
        {"致命错误：加载本地资源配置表失败！", [&] { fs::remove(root_ / "packaged/config.json"); }},
        {"致命错误：加载本地资源配置表失败！", [&] { writeText(root_ / "packaged/config.json", R"({"version"})"); }},
        {"更新错误：加载服务器资源列表失败！", [&] { fs::remove(root_ / "server/res/V1.3.6/versionctrl.xml"); }},
    };
    for (const auto& [line, fault] : faults) {
        SCOPED_TRACE(line);
        log_.clear();
        install("1.3.5", kInstalled);
        package("1.3.5");
        publish("1.3.6", kNext);
        // The fault is applied last, on top of a complete and valid set of documents, so it is the
        // only thing wrong in the run.
        fault();
        const Outcome out = full();
        ASSERT_TRUE(out.ended);
        // An unreachable server skips the update: the installed content stays usable.
        EXPECT_EQ(out.ok, std::string(line).find("跳过本次更新") != std::string::npos);
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, line));
        EXPECT_EQ(readText(w() / "config.json"), config("1.3.5"));
        EXPECT_EQ(readText(w() / "txt/b.txt"), "b1");
    }
}

// A bad download ends the run: the installed lists stay, so the next run tries again and
// fetches only what is still missing. A list naming a path outside is refused whole.
TEST_F(UpdateResourcesTest, FailedDownloadsAndRefusedPathsKeepTheInstalledLists) {
    // The faults capture this path by reference and change files in it, so it has to name the same
    // version that the loop publishes.
    const fs::path base = root_ / "server/res/V1.3.6";
    // The first two faults replace the list only. They keep the valid txt/b.txt in it, so an
    // updater that merely skipped the bad entry would be caught by fetching b2. The last two leave
    // the list alone and spoil or remove xml/c.xml behind it.
    const std::pair<const char*, std::function<void()>> faults[] = {
        {"不允许的路径", [&] { writeText(base / "versionctrl.xml", list(base, {{"txt/b.txt", ""}, {"../evil.txt", ""}})); }},
        {"不允许的路径", [&] { writeText(base / "versionctrl.xml", list(base, {{"txt/b.txt", ""}, {"bin/x.txt", ""}})); }},
        {"MD5", [&] { writeText(base / "xml/c.xml", "tampered"); }},
        {"HTTP 404", [&] { fs::remove(base / "xml/c.xml"); }},
    };
    for (const auto& [line, fault] : faults) {
        SCOPED_TRACE(line);
        install("1.3.5", kInstalled);
        package("1.3.5");
        publish("1.3.6", kNext);
        // Both forbidden files really exist on the server, so list() can hash them and a refusal
        // cannot be mistaken for a failed download.
        writeText(base / "../evil.txt", "evil");
        writeText(base / "bin/x.txt", "x");
        const std::string installedList = readText(w() / "versionctrl.xml");
        writeText(w() / "txt/b.txt.tmpKiLl3d", "half");  // left by a download killed with the app
        fault();
        // Splits the checks below: a refused list stops the run before any file is touched, while
        // a failed download comes after txt/b.txt was already replaced.
        const bool refused = std::string(line) == "不允许的路径";
        const Outcome out = full();
        ASSERT_TRUE(out.ended);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, line));
        EXPECT_EQ(readText(w() / "versionctrl.xml"), installedList);
        EXPECT_EQ(readText(w() / "config.json"), config("1.3.5"));
        EXPECT_EQ(readText(w() / "txt/b.txt"), refused ? "b1" : "b2");  // a replaced file matches the server
        // root_/evil.txt is where "../evil.txt" would land, seen from the writable folder.
        EXPECT_FALSE(fs::exists(w() / "xml/c.xml") || fs::exists(root_ / "evil.txt") || fs::exists(w() / "bin"));
        EXPECT_FALSE(fs::exists(w() / "UpdateResourcesDownload"));
        // No half file anywhere: a failed download's temp file is gone, and so is a killed one's
        // once a run gets to its files.
        std::vector<std::string> temps;
        for (const auto& e : fs::recursive_directory_iterator(w())) {
            if (e.path().filename().string().find(".tmp") != std::string::npos) temps.push_back(e.path().string());
        }
        EXPECT_EQ(temps, refused ? std::vector<std::string>{(w() / "txt/b.txt.tmpKiLl3d").string()} : std::vector<std::string>{});
        fs::remove(w() / "txt/b.txt.tmpKiLl3d");
    }
    // The last fault left txt/b.txt at b2 while the installed list still holds the hash of b1.
    // That txt/b.txt is not fetched again shows that the comparison does not rely on the hash in
    // that list.
    publish("1.3.6", kNext);
    log_.clear();
    EXPECT_TRUE(full().ok);
    EXPECT_FALSE(fetched("txt/b.txt"));
    EXPECT_TRUE(fetched("xml/c.xml"));
    EXPECT_EQ(readText(w() / "xml/c.xml"), "<root/>");
    EXPECT_EQ(readText(w() / "versionctrl.xml"), readText(base / "versionctrl.xml"));
}

TEST_F(UpdateResourcesTest, TargetedUpdateFetchesTheNamedItemsAndRewritesTheInstalledList) {
    // The names are given without their folder: "c" in the xml list stands for xml/c.xml, and
    // "t.dat" in the target list for target/t.dat.
    auto targeted = [this](std::vector<std::string> xml, std::vector<std::string> targets) {
        return run([&](auto over, auto pre) { updater_->OtherUpdateResources(over, pre, {}, xml, {}, {}, targets); });
    };
    install("1.3.5", kInstalled);
    package("1.3.5");
    // The server has two more files under the same version number. A full update therefore finds
    // nothing to do, and the extra files remain for the targeted update to fetch.
    Files server = kInstalled;
    server["xml/c.xml"] = "<root/>";
    server["target/t.dat"] = "target";
    publish("1.3.5", server);
    // Before a full update there is no server version to take the items from.
    EXPECT_FALSE(targeted({"c"}, {}).ok);
    ASSERT_TRUE(full().ok);
    ASSERT_TRUE(log_.contains("已经是最新版本，无需更新"));
    // Names that would leave their folder, and items the server does not list, are refused
    // before anything is fetched.
    const std::string installedList = readText(w() / "versionctrl.xml");
    // The valid "c" goes along with every bad name, so a missing xml/c.xml shows that the whole
    // request was refused and not just the bad part.
    for (const std::string bad : {"../c", "a/c", "", "nope"}) {
        SCOPED_TRACE(bad);
        const Outcome out = targeted({"c", bad}, {});
        ASSERT_TRUE(out.ended);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "更新错误："));
        EXPECT_FALSE(fs::exists(w() / "xml/c.xml"));
        EXPECT_EQ(readText(w() / "versionctrl.xml"), installedList);
    }
    // Asking for nothing is a success, not an error.
    EXPECT_TRUE(targeted({}, {}).ok);

    const Outcome out = targeted({"c"}, {"t.dat"});
    EXPECT_TRUE(out.ok) << out.reason;
    EXPECT_TRUE(log_.contains("更新指定资源完成"));
    EXPECT_EQ(readText(w() / "xml/c.xml"), "<root/>");
    EXPECT_EQ(readText(w() / "target/t.dat"), "target");
    const auto rows = XMLHandle::givexmlfortableStringID(readText(w() / "versionctrl.xml"), "resPath");
    std::vector<std::string> paths;
    for (const auto& [path, row] : rows) paths.push_back(path);
    // The new rows follow the installed ones. The server's list is sorted by path and would start
    // with target/t.dat, so this order shows that the installed list was extended and not replaced
    // by the server's.
    EXPECT_EQ(paths, (std::vector<std::string>{"txt/a.txt", "txt/b.txt", "xml/c.xml", "target/t.dat"}));
    EXPECT_EQ(rows.get("target/t.dat")->find("md5")->asText(), LoaderManager::GetMD5HashFromFile(w() / "target/t.dat"));
    EXPECT_EQ(readText(w() / "config.json"), config("1.3.5"));
    // The requested names must be gone after the run, so that they do not carry over into the next
    // targeted update.
    EXPECT_TRUE(updater_->otherUpdateResNames.empty());
}

// The number of parts is not fixed, but each part must be a complete integer: an empty part, a
// trailing dot or a trailing space raises. 99999999999 is above the 32-bit limit of 2147483647 and
// raises invalid_argument as well, not out_of_range.
TEST_F(UpdateResourcesTest, VersionTextsSplitIntoIntegersOrRaise) {
    EXPECT_EQ(UpdateResources::getVersionArr("1.3.5"), (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(UpdateResources::getVersionArr("10"), (std::vector<std::int32_t>{10}));
    for (const char* bad : {"", "1..2", "1.3.", "1.x", "1.3 ", "99999999999"}) {
        EXPECT_THROW(UpdateResources::getVersionArr(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
