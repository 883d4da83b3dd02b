// Power loss during the content update, on the power-cut file system: an installed set of
// version 3 and the download of version 4. The move of a complete cache into place, and the
// run's completion of its cache, are cut after every one of their file operations (several
// seeds each, and again during the repair that follows), the disk keeps only what it must,
// and after the start-up repair the installed set is entirely version 3 or entirely version 4,
// never a mix; a later update run then installs version 4 from whatever the cut left.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/core/FileSystem.h"
#include "tests/clientframe/CardsContent.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/PowerCutFileSystem.h"
#include "tests/fixtures/TextFiles.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

namespace fs = std::filesystem;
using testfixtures::PowerCutFileSystem;
using testfixtures::readText;
using testfixtures::writeText;
using Tree = std::map<std::string, std::string>;

constexpr int kSeeds = 12;
const fs::path kRoot = "/w";  // the writable folder on the power-cut disk

// The installed state as the loader sees it: everything but an incomplete download cache.
Tree installed(const Tree& tree) {
    Tree out;
    for (const auto& [path, contents] : tree) {
        if (!path.starts_with("UpdateCache/")) out.emplace(path, contents);
    }
    return out;
}

std::string describe(const Tree& tree) {
    std::string s;
    for (const auto& [path, contents] : tree) s += "  " + path + (path.back() == '/' ? "" : " (" + std::to_string(contents.size()) + " bytes)") + "\n";
    return s;
}

// A file written the way a download writes it: a temp file renamed into place, no sync of its
// own (the completion's one sync vouches for it), in folders not synced either.
void downloadInto(engine::FileSystem& disk, const fs::path& file, const std::string& contents) {
    std::vector<fs::path> missing;
    for (fs::path p = file.parent_path(); !disk.exists(p); p = p.parent_path()) missing.push_back(p);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) ASSERT_FALSE(disk.createFolder(*it));
    engine::FileSystem::Handle h = -1;
    fs::path temp;
    ASSERT_FALSE(disk.createUnique(file.parent_path(), file.filename().string() + ".part", h, temp));
    ASSERT_FALSE(disk.writeAt(h, 0, contents));
    ASSERT_FALSE(disk.close(h));
    ASSERT_FALSE(disk.rename(temp, file));
}

class UpdatePowerLossTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetManager();
        clientframetest::writeCardsSources(root_);
        writeText(root_ / "src/Cards/txt/gone.txt", "gone in version 4");
        build("3");
        options_.packagedDir = root_ / "packaged";
        restartEngine();
        registerClientFrameTypes();
        update("Cards");
        ASSERT_EQ(readText(w() / "txt/gone.txt"), "gone in version 4");

        // Version 4: one file changed, one added, one gone, one kept.
        writeText(root_ / "src/Cards/target/cat.txt", "new cat");
        writeText(root_ / "src/Cards/target/bird.txt", "bird");
        fs::remove(root_ / "src/Cards/txt/gone.txt");
        build("4");
        list_ = readText(root_ / "server/Cards/V4/versionctrl.xml");
        version_ = readText(root_ / "server/Cards/config.json");
        for (const auto& [path, row] : XMLHandle::givexmlfortableStringID(list_, "resPath")) {
            files_[path] = readText(root_ / "server/Cards/V4" / path);
        }
        ASSERT_EQ(files_.size(), 4u);

        old_ = installed(fresh().tree(kRoot));
        PowerCutFileSystem done = withCompleteCache();
        {
            engine::FileSystem::Use use(done);
            ASSERT_TRUE(UpdateResourceHandle::MoveCaches(kRoot, {}, false));
        }
        new_ = done.tree(kRoot);
        ASSERT_EQ(new_.count("UpdateCache/"), 0u);
        ASSERT_EQ(new_.at("target/cat.txt"), "new cat");
        ASSERT_EQ(new_.at("target/bird.txt"), "bird");
        ASSERT_EQ(new_.count("txt/gone.txt"), 0u);
        ASSERT_EQ(new_.at("Cards/versionctrl.xml"), list_);
        ASSERT_EQ(old_.at("target/cat.txt"), "cat");
    }
    void TearDown() override {
        resetManager();
        EngineTest::TearDown();
    }
    static void resetManager() {
        UpdateResourceManager::UpdateChecked = false;
        UpdateResourceManager::checkedStates.reset();
        UpdateResourceManager::MustUpdate = 0;
    }
    // The content server is a folder reached as a file URL.
    void build(const std::string& cardsVersion) {
        clientframetest::buildCards(root_, cardsVersion, "file://" + (root_ / "server").string() + "/");
    }
    void update(const std::string& key) {
        UpdateResourceManager::UpdateChecked = false;
        bool done = false;
        UpdateResourceManager::SelectUpdate(key, [&](const UpdateOutcome&) { done = true; }, {});
        ASSERT_TRUE(pump([&] { return done; }));
    }
    fs::path w() const { return root_ / "writable"; }

    // The power-cut disk holding what the real writable folder holds (version 3 installed).
    PowerCutFileSystem fresh() const {
        PowerCutFileSystem disk;
        disk.importFrom(w(), kRoot);
        return disk;
    }
    // The same with the run's complete cache of version 4, durable.
    PowerCutFileSystem withCompleteCache() const {
        PowerCutFileSystem disk = fresh();
        const fs::path cache = kRoot / "UpdateCache/Cards";
        for (const auto& [path, contents] : files_) disk.put(cache / path, contents);
        disk.put(cache / "versionctrl.xml", list_);
        disk.put(cache / "config.json", version_);
        return disk;
    }
    // The app's start-up repair: every complete cache moved in, interrupted sets checked.
    static engine::Status startUp(PowerCutFileSystem& disk) {
        engine::FileSystem::Use use(disk);
        return UpdateResourceHandle::MoveCaches(kRoot, {}, true);
    }
    // How many file changes `step` makes when nothing cuts it.
    static int changesOf(PowerCutFileSystem disk, const std::function<void()>& step) {
        engine::FileSystem::Use use(disk);
        const int before = disk.changes();
        step();
        return disk.changes() - before;
    }
    // The installed set is one version or the other, whole.
    void expectOldOrNew(const Tree& tree, const std::string& what) {
        const Tree now = installed(tree);
        EXPECT_TRUE(now == old_ || now == new_) << what << ": a mix\n" << describe(now);
        if (now == new_) ++newAfter_;
        else if (now == old_) ++oldAfter_;
    }

    std::string list_, version_;
    Tree files_;  // version 4's files by their paths
    Tree old_, new_;
    int oldAfter_ = 0, newAfter_ = 0;
};

TEST_F(UpdatePowerLossTest, AMoveCutAnywhereLeavesTheOldSetOrTheNewOneAndTheStartUpFinishesIt) {
    const auto move = [] { (void)UpdateResourceHandle::MoveCaches(kRoot, {}, false); };
    const int total = changesOf(withCompleteCache(), move);
    ASSERT_GT(total, 10);
    int cuts = 0;
    for (int k = 1; k <= total; ++k) {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            SCOPED_TRACE("cut after change " + std::to_string(k) + " of " + std::to_string(total) + ", seed " +
                         std::to_string(seed));
            PowerCutFileSystem disk = withCompleteCache();
            disk.cutAfter(k);
            {
                engine::FileSystem::Use use(disk);
                move();
            }
            disk.reboot(seed);
            // Half the time the power goes again during the repair.
            std::mt19937 rng(seed * 7919u + static_cast<std::uint32_t>(k));
            if (rng() % 2) {
                disk.cutAfter(1 + static_cast<int>(rng() % static_cast<unsigned>(total)));
                (void)startUp(disk);
                disk.reboot(static_cast<std::uint32_t>(rng()));
                ++cuts;
            }
            const engine::Status repaired = startUp(disk);
            EXPECT_TRUE(repaired) << repaired.error().text();
            expectOldOrNew(disk.tree(kRoot), "after the start-up");
            // Nothing of the move is left over: the complete cache is in.
            EXPECT_EQ(disk.tree(kRoot), new_) << describe(disk.tree(kRoot));
            ++cuts;
        }
    }
    EXPECT_GT(cuts, 300);
    EXPECT_FALSE(log_.contains(engine::LogLevel::Error, "does not match its file list")) << "no set was left mixed";
}

TEST_F(UpdatePowerLossTest, ACompletionCutAnywhereLeavesTheOldSetOrTheNewOneAndALaterRunInstallsTheNewOne) {
    std::set<std::string> paths;
    for (const auto& [path, contents] : files_) paths.insert(path);
    const fs::path cache = kRoot / "UpdateCache/Cards";
    // The run's downloads arrived without syncs of their own; then the run completes.
    const auto downloaded = [&] {
        PowerCutFileSystem disk = fresh();
        for (const auto& [path, contents] : files_) downloadInto(disk, cache / path, contents);
        return disk;
    };
    const auto complete = [&] { (void)UpdateResourceHandle::CompleteCache(cache, paths, list_, version_); };
    const int total = changesOf(downloaded(), complete);
    ASSERT_GT(total, 5);
    std::map<Tree, int> leftOver;  // what the start-up left, for a later run
    for (int k = 1; k <= total + 1; ++k) {
        for (std::uint32_t seed = 0; seed < kSeeds * 3; ++seed) {
            SCOPED_TRACE("cut after change " + std::to_string(k) + ", seed " + std::to_string(seed));
            PowerCutFileSystem disk = downloaded();
            disk.cutAfter(k);
            {
                engine::FileSystem::Use use(disk);
                complete();
            }
            disk.reboot(seed);
            const engine::Status repaired = startUp(disk);
            EXPECT_TRUE(repaired) << repaired.error().text();
            const Tree tree = disk.tree(kRoot);
            expectOldOrNew(tree, "after the start-up");
            ++leftOver[tree];
        }
    }
    EXPECT_GT(oldAfter_, 0) << "some cuts lose the download";
    EXPECT_GT(newAfter_, 0) << "some cuts keep it";

    // A later run, on a real disk, from each state a cut left: version 4, whole.
    for (const auto& [tree, count] : leftOver) {
        SCOPED_TRACE(describe(tree));
        fs::remove_all(w());
        fs::create_directories(w());
        PowerCutFileSystem disk;
        for (const auto& [path, contents] : tree) {
            if (path.back() != '/') disk.put(kRoot / path, contents);
        }
        disk.exportTo(kRoot, w());
        update("Cards");
        PowerCutFileSystem after;
        after.importFrom(w(), kRoot);
        Tree now = installed(after.tree(kRoot));
        now.erase("updateconfig.json");  // the run's copy of the server's configuration
        Tree expected = new_;
        expected.erase("updateconfig.json");
        EXPECT_EQ(now, expected) << describe(now);
    }
}

// A set an earlier version of this app left mixed (a file of another version than its list
// says, and the incomplete cache of the run it came from): the start-up takes its installed
// copy away. Cut anywhere in that, the next start finds the set as it was or a journal that
// finishes the removal, never a list naming files that are gone, and ends with the set not
// installed.
TEST_F(UpdatePowerLossTest, ARepairCutAnywhereNeverLeavesAListWhoseFilesAreGone) {
    PowerCutFileSystem mixed = fresh();
    mixed.put(kRoot / "target/cat.txt", "cat of version 4");
    mixed.put(kRoot / "UpdateCache/Cards/txt/half", "h");
    const int total = changesOf(mixed, [] { (void)UpdateResourceHandle::MoveCaches(kRoot, {}, true); });
    ASSERT_GT(total, 3);
    const Tree before = installed(mixed.tree(kRoot));
    for (int k = 1; k <= total; ++k) {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            SCOPED_TRACE("cut after change " + std::to_string(k) + ", seed " + std::to_string(seed));
            PowerCutFileSystem disk = mixed;
            disk.cutAfter(k);
            (void)startUp(disk);
            disk.reboot(seed);
            // Before the next start finishes what the journal says, a listed set is untouched
            // (an unfinished journal's temp file aside, which the start removes).
            Tree now = installed(disk.tree(kRoot));
            std::erase_if(now, [](const auto& e) { return e.first.starts_with("UpdateJournal.json.tmp"); });
            if (now.count("Cards/versionctrl.xml") && !now.count("UpdateJournal.json")) {
                EXPECT_EQ(now, before) << describe(now);
            }
            EXPECT_TRUE(startUp(disk));
            const Tree after = disk.tree(kRoot);
            EXPECT_FALSE(after.count("Cards/") || after.count("target/dog.txt") || after.count("UpdateJournal.json"))
                << describe(after);
            for (const auto& [path, contents] : after) EXPECT_EQ(path.find(".tmp"), std::string::npos) << path;
            EXPECT_TRUE(after.count("UpdateCache/Cards/txt/half")) << "an incomplete cache stays";
        }
    }
}

}  // namespace
