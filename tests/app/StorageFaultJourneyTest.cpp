// Start-ups of the real executable on a writable folder that cannot take content: full, read-only,
// a regular file, full just when an earlier run's download is to be moved into place, and a
// content folder that is immutable. Each start reaches the main scene on the installed (or
// packaged) set within seconds and tells once, in the load window's hint and on the terminal,
// what is wrong with the folder; a move that could not be made is made by the next start once
// the folder takes content again. The folders are a real small ext4 file system, loop-mounted by
// the test (skipped, saying why, where mounting is impossible).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/fixtures/LoopMount.h"
#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;

// A first start (consent asked), and a later one on the same folder.
const std::string kFirst =
    "until-log 显示隐私政策弹窗 5\n"
    "tap ButtonAgree\n"
    "until-log Scene loaded: MainScene 15\n"
    "quit\n";
const std::string kAgain =
    "until-log Scene loaded: MainScene 15\n"
    "quit\n";

class StorageFaultJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("ostrel-storage-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        std::ofstream(root_ / "first.txt") << kFirst;
        std::ofstream(root_ / "again.txt") << kAgain;
    }
    void TearDown() override {
        mount_.reset();  // unmounted before the folder goes
        if (!HasFailure()) fs::remove_all(root_);
    }
    // A small file system at root_/disk, or a skip.
    testfixtures::LoopMount* disk() {
        mount_ = std::make_unique<testfixtures::LoopMount>(root_ / "disk", 16);
        return mount_->available() ? mount_.get() : nullptr;
    }
    testfixtures::CommandResult start(const fs::path& writable, const std::string& logName, bool first = true) {
        return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --writable " + writable.string() +
                                        " --log-file " + (root_ / logName).string() + " --script " +
                                        (root_ / (first ? "first.txt" : "again.txt")).string());
    }
    std::string log(const std::string& name) const { return readText(root_ / name); }
    static std::string readText(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    // The start went on to the main scene and said `headline` once, on the terminal and in the
    // load window (its hint line: the log's notice line is the one the window shows).
    static void wentOnSaying(const testfixtures::CommandResult& r, const std::string& headline) {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("window \"UIMainWindow\" shows"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("start-up stopped"), std::string::npos) << r.out;
        EXPECT_EQ(count(r.out, "ostrel-ar: notice: "), 1) << r.out;
        EXPECT_EQ(count(r.out, "ostrel-ar: notice: " + headline), 1) << r.out;
    }
    // An earlier run's complete download of the start-up set, waiting to be moved into place;
    // the installed list names other content for every file, so all of the download is new.
    static void leaveCompleteCache(const fs::path& writable) {
        const fs::path installed = writable / "NormalRes/versionctrl.xml";
        std::string list = readText(installed);
        for (auto at = list.find("md5=\""); at != std::string::npos; at = list.find("md5=\"", at + 1)) {
            list.replace(at + 5, 32, std::string(32, '0'));
        }
        std::ofstream(installed, std::ios::trunc) << list;
        const fs::path server = fs::path(OSTREL_BINARY_DIR) / "demo/server/NormalRes";
        const fs::path cache = writable / "UpdateCache/NormalRes";
        fs::create_directories(cache);
        for (const auto& e : fs::directory_iterator(server)) {
            if (e.is_directory()) fs::copy(e.path(), cache, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        fs::copy_file(server / "config.json", cache / "config.json", fs::copy_options::overwrite_existing);
    }
    // The move is done: nothing of it is left, the set is installed.
    static void moved(const fs::path& writable, const std::string& logText) {
        EXPECT_FALSE(fs::exists(writable / "UpdateJournal.json"));
        EXPECT_FALSE(fs::exists(writable / "UpdateStaging"));
        EXPECT_FALSE(fs::exists(writable / "UpdateCache"));
        EXPECT_TRUE(fs::exists(writable / "NormalRes/config.json"));
        EXPECT_TRUE(fs::exists(writable / "respack/base.vpak3d"));
        EXPECT_NE(logText.find((writable / "respack").string() + ",base.vpak3d,"), std::string::npos) << logText;
        EXPECT_EQ(readText(writable / "NormalRes/versionctrl.xml").find(std::string(32, '0')), std::string::npos);
    }

    fs::path root_;
    std::unique_ptr<testfixtures::LoopMount> mount_;
};

TEST_F(StorageFaultJourneyTest, AWritableFolderThatIsARegularFileIsNamedAndStartUpGoesOnWithThePackagedSet) {
    std::ofstream(root_ / "plain-file") << "not a folder";
    auto r = start(root_ / "plain-file", "file.log");
    wentOnSaying(r, "存储路径不是文件夹");
    EXPECT_NE(r.out.find(root_.string() + "/plain-file: not a folder"), std::string::npos) << r.out;
}

TEST_F(StorageFaultJourneyTest, AFullOrReadOnlyFolderAtStartUpIsNamedAndStartUpGoesOnWithThePackagedSet) {
    struct Case {
        const char* name;
        std::function<bool(testfixtures::LoopMount&)> make;
        const char* headline;
    };
    const Case cases[] = {
        {"full", [](testfixtures::LoopMount& d) { d.fill(); return true; }, "存储空间已满"},
        {"read-only", [](testfixtures::LoopMount& d) { return d.readOnly(true); }, "存储文件夹只读"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testfixtures::LoopMount* d = disk();
        if (!d) GTEST_SKIP() << mount_->why();
        fs::create_directories(d->folder() / "w");
        ASSERT_TRUE(c.make(*d));
        auto r = start(d->folder() / "w", std::string(c.name) + ".log");
        wentOnSaying(r, c.headline);
        EXPECT_FALSE(fs::exists(d->folder() / "w/NormalRes")) << "nothing was installed";
        mount_.reset();
    }
}

// Without a set to go on with (nothing packaged, nothing installed) the retry window names it.
TEST_F(StorageFaultJourneyTest, AFullFolderWithNothingToLoadStopsStartUpNamingIt) {
    testfixtures::LoopMount* d = disk();
    if (!d) GTEST_SKIP() << mount_->why();
    const fs::path packaged = root_ / "packaged";
    fs::create_directories(packaged);
    for (const char* file : {"updatesetting.json", "deployment.json"}) {
        fs::copy_file(fs::path(OSTREL_BINARY_DIR) / "demo/packaged" / file, packaged / file);
    }
    fs::create_directories(d->folder() / "w");
    d->fill();
    std::ofstream(root_ / "stopped.txt") << "until-log 显示隐私政策弹窗 5\ntap ButtonAgree\nuntil-log 启动加载失败 15\nquit\n";
    auto r = testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --packaged " + packaged.string() +
                                      " --writable " + (d->folder() / "w").string() + " --script " +
                                      (root_ / "stopped.txt").string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ostrel-ar: start-up stopped: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("存储空间已满 (" + (d->folder() / "w").string()), std::string::npos) << r.out;
}

TEST_F(StorageFaultJourneyTest, AMoveThatCannotBeMadeLeavesTheInstalledSetAndTheNextStartMakesIt) {
    struct Case {
        const char* name;
        std::function<bool(testfixtures::LoopMount&, bool)> fault;  // on, then off again
        const char* headline;
    };
    const Case cases[] = {
        // the disk fills up after the download, before its move's journal is written
        {"full", [](testfixtures::LoopMount& d, bool on) { on ? d.fill() : d.empty(); return true; }, "存储空间已满"},
        // a content folder the move renames into cannot be changed
        {"immutable",
         [](testfixtures::LoopMount& d, bool on) {
             fs::create_directories(d.folder() / "w/respack");
             return d.immutable("w/respack", on);
         },
         "存储文件夹只读"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testfixtures::LoopMount* d = disk();
        if (!d) GTEST_SKIP() << mount_->why();
        const fs::path w = d->folder() / "w";
        const std::string name = c.name;
        // A first start installs the start-up set.
        auto first = start(w, name + "-1.log");
        ASSERT_EQ(first.status, 0) << first.out;
        ASSERT_TRUE(fs::exists(w / "NormalRes/config.json")) << first.out;
        leaveCompleteCache(w);
        ASSERT_TRUE(c.fault(*d, true));
        auto second = start(w, name + "-2.log", false);
        wentOnSaying(second, c.headline);
        EXPECT_FALSE(fs::exists(w / "UpdateJournal.json")) << "nothing was half moved";
        EXPECT_TRUE(fs::exists(w / "NormalRes/config.json")) << "the installed set stays";
        // With the folder taking content again, the next start makes the move.
        ASSERT_TRUE(c.fault(*d, false));
        auto third = start(w, name + "-3.log", false);
        EXPECT_EQ(third.status, 0) << third.out;
        EXPECT_EQ(third.out.find("ostrel-ar: notice: "), std::string::npos) << third.out;
        moved(w, log(name + "-3.log"));
        mount_.reset();
    }
}

}  // namespace
