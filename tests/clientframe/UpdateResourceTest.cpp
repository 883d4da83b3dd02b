// The update of update sets against a real content server (nginx over a folder made by
// ostrel-content): first install, nothing twice, one changed file, the refusals and failed
// downloads that leave the installed set as it was, and the interrupted move.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/device/DeploymentSettings.h"
#include "tests/clientframe/CardsContent.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/HttpPeer.h"
#include "tests/fixtures/TextFiles.h"
#include "tests/fixtures/NginxServer.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

namespace fs = std::filesystem;

using testfixtures::readText;
using testfixtures::writeText;

// The file list with the path "target/dog.txt" replaced everywhere.
std::string withPath(std::string list, const std::string& path) {
    const std::string from = "target/dog.txt";
    for (auto at = list.find(from); at != std::string::npos; at = list.find(from, at + path.size())) {
        list.replace(at, from.size(), path);
    }
    return list;
}

struct Progress {
    std::string msg;
    int done, total;
    float fraction;
    bool operator==(const Progress&) const = default;
};

class UpdateResourceTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetManager();
        clientframetest::writeCardsSources(root_);
        fs::create_directories(root_ / "server");
        server_ = std::make_unique<testfixtures::NginxServer>(root_ / "server");
        build("3");
        options_.packagedDir = root_ / "packaged";
        restartEngine();
        registerClientFrameTypes();
    }
    void TearDown() override {
        resetManager();
        server_.reset();
        EngineTest::TearDown();
    }
    static void resetManager() {
        UpdateResourceManager::UpdateChecked = false;
        UpdateResourceManager::checkedStates.reset();
        UpdateResourceManager::MustUpdate = 0;
    }
    void build(const std::string& cardsVersion, const std::string& options = "") {
        clientframetest::buildCards(root_, cardsVersion, server_->url(), options);
    }
    // Updates one set (a fresh check first) and records its progress and outcome.
    void update(const std::string& key) {
        progress_.clear();
        UpdateResourceManager::UpdateChecked = false;
        PreLoaderCallBack preloader;
        preloader.add([this](const std::string& m, int d, int t, float f) { progress_.push_back({m, d, t, f}); });
        bool done = false;
        UpdateResourceManager::SelectUpdate(
            key,
            [&](const UpdateOutcome& outcome) {
                outcome_ = outcome;
                done = true;
            },
            preloader);
        ASSERT_TRUE(pump([&] { return done; }));
        ASSERT_EQ(outcome_.sets.size(), 1u);
        EXPECT_EQ(outcome_.sets[0].key, key);
        EXPECT_EQ(outcome_.sets[0].state, UpdateResourceManager::CheckUpdateResource(key));
    }
    // Whether the last update() completed its set.
    bool updated() const { return outcome_.ok(); }
    // How many files the last runs found they had to fetch.
    int fetches() const {
        int n = 0;
        for (const auto& t : log_.texts()) n += t.find("需要更新，对比资源md5:") != std::string::npos;
        return n;
    }
    fs::path w() const { return root_ / "writable"; }
    fs::path cardsList() const { return root_ / "server/Cards/V3/versionctrl.xml"; }

    std::unique_ptr<testfixtures::NginxServer> server_;
    std::vector<Progress> progress_;
    UpdateOutcome outcome_;
};

TEST_F(UpdateResourceTest, FirstRunInstallsTheSecondFetchesNothingAndANewVersionOnlyWhatChanged) {
    update("Cards");
    EXPECT_TRUE(updated());
    EXPECT_EQ(readText(w() / "target/cat.txt"), "cat");
    EXPECT_EQ(readText(w() / "target/dog.txt"), "dog");
    EXPECT_EQ(readText(w() / "txt/names.txt"), "names");
    EXPECT_EQ(readText(w() / "Cards/versionctrl.xml"), readText(cardsList()));
    EXPECT_EQ(readText(w() / "Cards/config.json"), readText(root_ / "server/Cards/config.json"));
    EXPECT_FALSE(fs::exists(w() / "UpdateCache"));
    EXPECT_EQ(progress_, (std::vector<Progress>{{"{0}%", 0, 3, 0}, {"{0}%", 1, 3, 0}, {"{0}%", 2, 3, 0}, {"{0}%", 3, 3, 0}}));
    EXPECT_EQ(fetches(), 3);
    EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("Cards"), UpdateState::Normal);

    // Current now: no run at all, and forced, a run that fetches nothing.
    update("Cards");
    UpdateResourceManager::MustUpdate = 1;
    update("Cards");
    EXPECT_EQ(fetches(), 3);

    // A file removed by hand is not fetched while the installed list names its MD5.
    fs::remove(w() / "target/dog.txt");
    update("Cards");
    EXPECT_EQ(fetches(), 3);

    writeText(root_ / "src/Cards/target/cat.txt", "new cat");
    build("4");
    UpdateResourceManager::MustUpdate = 0;
    update("Cards");
    EXPECT_EQ(fetches(), 4);
    EXPECT_TRUE(log_.contains("需要更新，对比资源md5:UpdateCache/Cards/target/cat.txt"));
    EXPECT_EQ(readText(w() / "target/cat.txt"), "new cat");
    EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("Cards"), UpdateState::Normal);
}

TEST_F(UpdateResourceTest, TheCheckAfterARunReadsTheInstalledVersionsAndTakesTheServersAnswerItJustHad) {
    // The server goes quiet once the run has its files: the check after the run must not ask
    // it again (it would fall back to the stored copy and say so), yet shows the new version.
    progress_.clear();
    UpdateResourceManager::UpdateChecked = false;
    bool done = false;
    PreLoaderCallBack preloader;
    preloader.add([this](const std::string&, int d, int t, float) {
        if (d == t) server_.reset();
    });
    UpdateResourceManager::SelectUpdate(
        "Cards",
        [&](const UpdateOutcome& outcome) {
            outcome_ = outcome;
            done = true;
        },
        preloader);
    ASSERT_TRUE(pump([&] { return done; }));
    EXPECT_FALSE(server_);
    EXPECT_TRUE(updated());
    EXPECT_TRUE(outcome_.sets[0].ran);
    EXPECT_EQ(log_.count("版本检查完成"), 2u);
    EXPECT_EQ(log_.count("加载服务器资源配置表失败！"), 0u) << "the server was not asked a second time";
    EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("Cards"), UpdateState::Normal);
    EXPECT_TRUE(log_.contains("本地版本检测结果：Cards:3"));
}

TEST_F(UpdateResourceTest, NeverUpdatingAndSetsWithoutAServerVersionEndAtOnce) {
    UpdateResourceManager::MustUpdate = -1;
    update("Cards");
    EXPECT_FALSE(fs::exists(w() / "Cards"));
    EXPECT_TRUE(updated()) << "no run was needed";
    EXPECT_FALSE(outcome_.sets[0].ran);
    EXPECT_FALSE(outcome_.installed());
    UpdateResourceManager::MustUpdate = 1;
    update("Unknown");
    EXPECT_TRUE(log_.contains("update set \"Unknown\" cannot be updated"));
    EXPECT_FALSE(updated());
    ASSERT_NE(outcome_.firstFailure(), nullptr);
    EXPECT_NE(outcome_.firstFailure()->run.error().text().find("cannot be updated"), std::string::npos);
    EXPECT_EQ(fetches(), 0);
    // An empty or absent key list calls back at once and never reports an index.
    for (const auto& keys : {std::optional<std::vector<std::string>>(), std::optional(std::vector<std::string>{})}) {
        bool done = false, indexed = false;
        UpdateResourceManager::SelectUpdate(
            keys,
            [&](const UpdateOutcome& outcome) {
                done = true;
                EXPECT_TRUE(outcome.sets.empty());
            },
            {}, [&](int, int) { indexed = true; });
        EXPECT_TRUE(done);
        EXPECT_FALSE(indexed);
    }
}

// Each fault ends the run without the completion files; the set installed before stays.
TEST_F(UpdateResourceTest, FailedRunsLeaveTheInstalledSetAsItWas) {
    update("Cards");
    const std::string installedList = readText(w() / "Cards/versionctrl.xml");
    writeText(root_ / "src/Cards/target/cat.txt", "new cat");
    writeText(root_ / "src/Cards/target/dog.txt", "new dog");
    build("4");
    const fs::path list = root_ / "server/Cards/V4/versionctrl.xml";
    const std::string good = readText(list);
    const std::pair<const char*, std::function<void()>> faults[] = {
        {"file list missing", [&] { fs::remove(list); }},
        {"file missing", [&] { fs::remove(root_ / "server/Cards/V4/target/dog.txt"); }},
        {"bytes not matching the MD5", [&] { writeText(root_ / "server/Cards/V4/target/dog.txt", "tampered"); }},
        {"path outside", [&] { writeText(list, withPath(good, "../dog.txt")); }},
        {"unknown folder", [&] { writeText(list, withPath(good, "bin/dog.txt")); }},
        {"two folders", [&] { writeText(list, withPath(good, "target/a/dog.txt")); }},
    };
    for (const auto& [name, fault] : faults) {
        build("4");
        fault();
        update("Cards");
        EXPECT_FALSE(updated()) << name;
        EXPECT_EQ(readText(w() / "Cards/versionctrl.xml"), installedList) << name;
        EXPECT_EQ(readText(w() / "target/dog.txt"), "dog") << name;
        EXPECT_FALSE(fs::exists(w() / "UpdateCache/Cards/config.json")) << name;
        EXPECT_FALSE(fs::exists(w() / "dog.txt") || fs::exists(w() / "bin") || fs::exists(w() / "target/a")) << name;
        EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("Cards"), UpdateState::Update) << name;
    }
    // What the failed runs saved is reused: the run that succeeds fetches only the rest.
    build("4");
    const int before = fetches();
    update("Cards");
    EXPECT_TRUE(updated());
    EXPECT_EQ(readText(w() / "target/dog.txt"), "new dog");
    EXPECT_EQ(readText(w() / "target/cat.txt"), "new cat");
    EXPECT_LE(fetches() - before, 2);
}

TEST_F(UpdateResourceTest, AnInterruptedMoveIsFinishedBeforeAnythingElse) {
    // A move killed after its journal and the first rename.
    writeText(w() / "target/cat.txt", "old cat");
    writeText(w() / "Cards/config.json", R"({"Version":"3"})");
    writeText(w() / "UpdateStaging/Cards/target/dog.txt", "new dog");
    writeText(w() / "UpdateStaging/Cards/config.json", R"({"Version":"4"})");
    writeText(w() / "target/cat.txt", "new cat");
    writeText(w() / "UpdateJournal.json", R"({"key":"Cards","moves":[
        ["UpdateStaging/Cards/target/cat.txt","target/cat.txt"],
        ["UpdateStaging/Cards/target/dog.txt","target/dog.txt"],
        ["UpdateStaging/Cards/config.json","Cards/config.json"]]})");
    // An incomplete cache of another set stays; a complete one is moved as well.
    writeText(w() / "UpdateCache/Other/target/x.txt", "x");
    writeText(w() / "UpdateCache/More/txt/m.txt", "m");
    writeText(w() / "UpdateCache/More/config.json", R"({"Version":"1"})");
    bool done = false;
    UpdateResourceManager::CheckCacheToLocalResource([&] { done = true; });
    EXPECT_TRUE(pump([&] { return done; }));
    EXPECT_TRUE(log_.contains("检查并更新缓存资源到正式资源包"));
    EXPECT_EQ(readText(w() / "target/cat.txt"), "new cat");
    EXPECT_EQ(readText(w() / "target/dog.txt"), "new dog");
    EXPECT_EQ(readText(w() / "Cards/config.json"), R"({"Version":"4"})");
    EXPECT_EQ(readText(w() / "txt/m.txt"), "m");
    EXPECT_EQ(readText(w() / "More/config.json"), R"({"Version":"1"})");
    EXPECT_EQ(readText(w() / "UpdateCache/Other/target/x.txt"), "x");
    EXPECT_FALSE(fs::exists(w() / "UpdateJournal.json"));
    EXPECT_FALSE(fs::exists(w() / "UpdateStaging"));
    EXPECT_FALSE(fs::exists(w() / "UpdateCache/More"));
}

// A damaged or foreign journal that names anything outside the set's own paths is applied
// nowhere: it is kept aside, nothing beside the writable folder changes, and the set it names
// is checked as after an interrupted run.
TEST_F(UpdateResourceTest, AJournalNamingPathsOutsideItsPlaceIsRefusedWholeAndTheSetChecked) {
    struct Case {
        const char* what;
        std::string journal;  // "{V}": the victim beside the writable folder, by its absolute path
        bool namesCards;      // names the set "Cards", which is then checked
    };
    const std::vector<Case> cases = {
        {"a removal beside the folder", R"({"key":"Cards","moves":[],"removes":["../victim.txt"]})", true},
        {"an absolute removal", R"({"key":"Cards","moves":[],"removes":["{V}"]})", true},
        {"a removal of another set's list", R"({"key":"Cards","moves":[],"removes":["Other/versionctrl.xml"]})", true},
        {"a key outside", R"({"key":"../outside","moves":[],"removes":[],"own":[]})", false},
        {"an absolute key", R"({"key":"{V}","moves":[],"own":[]})", false},
        {"a move out of the folder", R"({"key":"Cards","moves":[["UpdateStaging/Cards/target/cat.txt","../victim.txt"]]})", true},
        {"a move from outside", R"({"key":"Cards","moves":[["{V}","target/cat.txt"]]})", true},
        {"a move from another set's staging",
         R"({"key":"Cards","moves":[["UpdateStaging/Other/target/cat.txt","target/cat.txt"]]})", true},
        {"a move that renames", R"({"key":"Cards","moves":[["UpdateStaging/Cards/target/cat.txt","target/dog.txt"]]})", true},
        {"own files of another set",
         R"({"key":"Cards","moves":[],"own":[["UpdateStaging/Cards/config.json","Other/versionctrl.xml"]]})", true},
        {"a resource in own", R"({"key":"Cards","moves":[],"own":[["UpdateStaging/Cards/target/cat.txt","target/cat.txt"]]})",
         true},
        {"a path that is no text", R"({"key":"Cards","moves":[],"removes":[7]})", true},
        {"no moves", R"({"key":"Cards","removes":[]})", true},
        {"not JSON", R"({"key":"Cards","moves":[)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string journal = c.journal;
        if (auto at = journal.find("{V}"); at != std::string::npos) journal.replace(at, 3, (root_ / "victim.txt").string());
        fs::remove_all(w());
        update("Cards");
        ASSERT_TRUE(updated());
        writeText(w() / "target/cat.txt", "a changed cat");  // the installed set no longer matches its list
        writeText(root_ / "victim.txt", "victim");
        writeText(root_ / "outside/keep.txt", "keep");
        writeText(w() / "Other/versionctrl.xml", R"(<root><info resPath="txt/other.txt" md5="x"/></root>)");
        writeText(w() / "UpdateJournal.json", journal);
        log_.clear();

        ASSERT_TRUE(UpdateResourceHandle::MoveCaches(w(), {}, true));
        EXPECT_EQ(readText(root_ / "victim.txt"), "victim");
        EXPECT_EQ(readText(root_ / "outside/keep.txt"), "keep");
        EXPECT_TRUE(fs::exists(w() / "Other/versionctrl.xml"));
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error,
                                  "the update journal " + (w() / "UpdateJournal.json").string() + " is refused"));
        EXPECT_FALSE(fs::exists(w() / "UpdateJournal.json"));
        EXPECT_EQ(readText(w() / "UpdateJournal.refused.json"), journal) << "kept for whoever looks";
        // The set the journal names is checked as after an interruption: its changed file uninstalls it.
        EXPECT_EQ(log_.contains(engine::LogLevel::Error, "update set \"Cards\" does not match its file list"), c.namesCards);
        EXPECT_EQ(fs::exists(w() / "Cards"), !c.namesCards);
    }
}

// A cache belongs to the list it was filled for: a failed run for version 4 leaves a v4 file
// in the cache; the server rolls back to version 3, the run for the installed version keeps
// none of it, and the move replaces the set's folder whole.
TEST_F(UpdateResourceTest, ARunForTheInstalledVersionNeverTakesAnotherVersionsCachedFiles) {
    update("Cards");
    writeText(w() / "Cards/stale.txt", "left by hand");
    writeText(root_ / "src/Cards/target/cat.txt", "new cat");
    writeText(root_ / "src/Cards/target/dog.txt", "new dog");
    build("4");
    fs::remove(root_ / "server/Cards/V4/target/dog.txt");  // a 404 during the update
    update("Cards");
    EXPECT_FALSE(updated());
    EXPECT_EQ(readText(w() / "UpdateCache/Cards/target/cat.txt"), "new cat");

    writeText(root_ / "src/Cards/target/cat.txt", "cat");
    writeText(root_ / "src/Cards/target/dog.txt", "dog");
    build("3", "--replace-published");  // a roll-back: on purpose
    UpdateResourceManager::MustUpdate = 1;  // as at start-up: the installed version runs again
    update("Cards");
    EXPECT_TRUE(updated());
    EXPECT_EQ(readText(w() / "target/cat.txt"), "cat");
    EXPECT_EQ(readText(w() / "Cards/versionctrl.xml"), readText(cardsList()));
    EXPECT_FALSE(fs::exists(w() / "UpdateCache"));
    EXPECT_FALSE(fs::exists(w() / "Cards/stale.txt")) << "the set's folder is replaced whole";
}

TEST_F(UpdateResourceTest, FilesTheNewListNoLongerNamesGoUnlessAnotherSetNamesThem) {
    update("Cards");
    // Another installed set's list names the dog too.
    writeText(w() / "Other/versionctrl.xml", R"(<root><info resPath="target/dog.txt" md5="x"/></root>)");
    fs::remove(root_ / "src/Cards/target/dog.txt");
    fs::remove(root_ / "src/Cards/txt/names.txt");
    build("5");
    update("Cards");
    EXPECT_TRUE(updated());
    EXPECT_FALSE(fs::exists(w() / "txt/names.txt"));
    EXPECT_EQ(readText(w() / "target/dog.txt"), "dog");
    EXPECT_EQ(readText(w() / "target/cat.txt"), "cat");
}

// A set that an interrupted run leaves mixed (an earlier version of this app moved whatever
// the cache held) is found at the next start and fetched again.
TEST_F(UpdateResourceTest, AStartThatFindsAnInterruptedRunChecksTheInstalledSetAndRepairsIt) {
    update("Cards");
    writeText(w() / "target/cat.txt", "cat of version 4");  // the list still says version 3's cat
    writeText(w() / "UpdateCache/Cards/target/cat.txt", "cat of version 4");  // the run it came from
    writeText(w() / "UpdateCache/Cards/txt/half", "h");
    ASSERT_TRUE(UpdateResourceHandle::MoveCaches(w(), root_ / "packaged", true));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "update set \"Cards\" does not match its file list"));
    EXPECT_FALSE(fs::exists(w() / "target/cat.txt"));
    EXPECT_FALSE(fs::exists(w() / "target/dog.txt")) << "the installed copy goes whole";
    EXPECT_FALSE(fs::exists(w() / "Cards")) << "not installed until fetched again";
    EXPECT_TRUE(fs::exists(w() / "UpdateCache/Cards/txt/half")) << "an incomplete cache stays";

    update("Cards");
    EXPECT_TRUE(updated());
    EXPECT_EQ(readText(w() / "target/cat.txt"), "cat");
    EXPECT_EQ(readText(w() / "Cards/versionctrl.xml"), readText(cardsList()));
    EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("Cards"), UpdateState::Normal);
}

TEST_F(UpdateResourceTest, AnUnreadableInstalledListFetchesTheSetAgain) {
    update("Cards");
    writeText(w() / "Cards/versionctrl.xml", "<root><info resPath=");
    UpdateResourceManager::MustUpdate = 1;
    update("Cards");
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "the installed file list cannot be read"));
    EXPECT_EQ(fetches(), 6);
    EXPECT_EQ(readText(w() / "Cards/versionctrl.xml"), readText(cardsList()));
}

// Entries finish in any order on the workers; the run still reports them in list order, for
// one download at a time and for several.
TEST_F(UpdateResourceTest, ProgressAndLinesFollowTheListWhateverTheDownloadsInFlight) {
    for (int i = 0; i < 12; ++i) writeText(root_ / ("src/Cards/target/f" + std::to_string(i) + ".txt"), std::string(i * 300, 'x'));
    build("6");
    const auto list = XMLHandle::givexmlfortableStringID(readText(root_ / "server/Cards/V6/versionctrl.xml"), "resPath");
    for (const char* parallel : {"1", "4"}) {
        SCOPED_TRACE(parallel);
        fs::remove_all(w());
        fs::create_directories(w());
        log_.clear();
        engine::DeploymentSettings::current().set("updateParallelDownloads", parallel);
        update("Cards");
        ASSERT_TRUE(updated());
        const int total = static_cast<int>(list.size());
        ASSERT_EQ(progress_.size(), static_cast<std::size_t>(total + 1));
        for (int i = 0; i <= total; ++i) EXPECT_EQ(progress_[static_cast<std::size_t>(i)], (Progress{"{0}%", i, total, 0}));
        std::vector<std::string> lines;
        for (const auto& t : log_.texts()) {
            if (t.starts_with("需要更新，对比资源md5:") || t == "等待MD5对比任务完成") lines.push_back(t);
        }
        std::vector<std::string> expected;
        for (const auto& [path, row] : list) {
            expected.push_back("需要更新，对比资源md5:UpdateCache/Cards/" + path + ",," + row.find("md5")->asText());
            expected.push_back("等待MD5对比任务完成");
        }
        EXPECT_EQ(lines, expected);
    }
}

// A configuration server that accepts and then says nothing costs one short time-out, once.
TEST_F(UpdateResourceTest, AStalledConfigurationServerCostsOneShortTimeOutAndIsNotAskedAgain) {
    testfixtures::HttpPeer stalled([](int fd, const std::string&, const std::string&) {
        char buffer[256];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    });
    writeText(root_ / "packaged/updatesetting.json", R"({"ConfigPath": ")" + stalled.url("/updateconfig.json") + R"("})");
    engine::DeploymentSettings::current().set("updateDocumentTimeoutSeconds", "1");
    UpdateResourceManager::MustUpdate = 1;
    update("NormalRes");
    EXPECT_EQ(stalled.connections(), 1);
    EXPECT_EQ(log_.count("加载服务器资源配置表失败！"), 1u);
    EXPECT_TRUE(log_.contains("the version check uses the stored update configuration"));
    EXPECT_EQ(UpdateResourceManager::CheckUpdateResource("NormalRes"), UpdateState::Normal);
}

}  // namespace
