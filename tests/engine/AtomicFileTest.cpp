// Whole-file writes under power loss: the power-cut double's rules first (it must really lose
// what a disk may lose, or the rest proves nothing), then AtomicFile and the writers that
// stream through it (a resource pack, a WAV file) cut after every one of their file
// operations, many seeds each: the target always holds the old contents or the new, never a
// torn or empty file, and a write that returned is durable. Then the staged forms on the real
// file system.
#include "engine/core/AtomicFile.h"

#include <gtest/gtest.h>

#include "engine/assets/ResourcePackWriter.h"
#include "engine/audio/WavWriter.h"

#include <functional>
#include <map>
#include <set>
#include <string>

#include "tests/fixtures/PowerCutFileSystem.h"
#include "tests/fixtures/TextFiles.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testfixtures::PowerCutFileSystem;

constexpr int kSeeds = 40;

// What a file holds after a reboot: its contents, or nothing when it is gone.
std::optional<std::string> contentsAt(PowerCutFileSystem& disk, const fs::path& file) {
    const auto tree = disk.tree(file.parent_path());
    auto it = tree.find(file.filename().string());
    if (it == tree.end()) return std::nullopt;
    return it->second;
}

// Every outcome a step sequence can leave at `file` after a cut at its end, over the seeds.
std::set<std::optional<std::string>> outcomes(const std::function<void(PowerCutFileSystem&)>& setUp,
                                              const std::function<void(FileSystem&)>& steps, const fs::path& file) {
    std::set<std::optional<std::string>> seen;
    for (std::uint32_t seed = 0; seed < kSeeds * 2; ++seed) {
        PowerCutFileSystem disk;
        setUp(disk);
        steps(disk);
        disk.reboot(seed);
        seen.insert(contentsAt(disk, file));
    }
    return seen;
}

void writeFile(FileSystem& fs, const fs::path& folder, const std::string& contents, bool syncData, fs::path& created) {
    FileSystem::Handle h = -1;
    ASSERT_FALSE(fs.createUnique(folder, "f", h, created));
    ASSERT_FALSE(fs.writeAt(h, 0, contents.substr(0, 3)));
    ASSERT_FALSE(fs.writeAt(h, 3, contents.substr(3)));
    if (syncData) {
        ASSERT_FALSE(fs.sync(h));
    }
    ASSERT_FALSE(fs.close(h));
}

using Outcomes = std::set<std::optional<std::string>>;

TEST(PowerCutFileSystemTest, KeepsWhatWasSyncedAndLosesWhatAPowerCutMayLose) {
    const std::string text = "abcdefgh";
    const auto none = std::optional<std::string>();
    auto withFolder = [](PowerCutFileSystem& d) { d.put("/d/old", "old"); };
    struct Case {
        const char* name;
        std::function<void(FileSystem&)> steps;
        fs::path file;
        std::function<void(const Outcomes&)> check;
    };
    fs::path created;
    const Case cases[] = {
        {"data and entry synced: always there, whole",
         [&](FileSystem& fs) {
             writeFile(fs, "/d", text, true, created);
             ASSERT_FALSE(fs.rename(created, "/d/new"));
             ASSERT_FALSE(fs.syncFolder("/d"));
         },
         "/d/new", [&](const Outcomes& o) { EXPECT_EQ(o, (Outcomes{text})); }},
        {"data synced, entry not: there whole or not at all",
         [&](FileSystem& fs) {
             writeFile(fs, "/d", text, true, created);
             ASSERT_FALSE(fs.rename(created, "/d/new"));
         },
         "/d/new", [&](const Outcomes& o) { EXPECT_EQ(o, (Outcomes{none, text})); }},
        {"entry synced, data not: there, but empty, torn or zeros too",
         [&](FileSystem& fs) {
             writeFile(fs, "/d", text, false, created);
             ASSERT_FALSE(fs.rename(created, "/d/new"));
             ASSERT_FALSE(fs.syncFolder("/d"));
         },
         "/d/new",
         [&](const Outcomes& o) {
             EXPECT_TRUE(o.count(text) && o.count(std::string()) && o.count(std::string(8, '\0'))) << o.size();
             EXPECT_FALSE(o.count(none));
             EXPECT_GT(o.size(), 4u) << "torn writes of several lengths";
         }},
        {"a rename not synced: the old name or the new one, never both or neither",
         [&](FileSystem& fs) { ASSERT_FALSE(fs.rename("/d/old", "/d/moved")); }, "/d/moved",
         [&](const Outcomes& o) { EXPECT_EQ(o, (Outcomes{none, "old"})); }},
        {"a file synced into a new folder that is not synced into its parent: lost with it sometimes",
         [&](FileSystem& fs) {
             ASSERT_FALSE(fs.createFolder("/d/sub"));
             writeFile(fs, "/d/sub", text, true, created);
             ASSERT_FALSE(fs.rename(created, "/d/sub/new"));
             ASSERT_FALSE(fs.syncFolder("/d/sub"));
         },
         "/d/sub/new", [&](const Outcomes& o) { EXPECT_EQ(o, (Outcomes{none, text})); }},
        {"createFolders syncs each new folder into its parent",
         [&](FileSystem& fs) {
             fs.createFolders("/d/a/b");
             writeFile(fs, "/d/a/b", text, true, created);
             ASSERT_FALSE(fs.rename(created, "/d/a/b/new"));
             ASSERT_FALSE(fs.syncFolder("/d/a/b"));
         },
         "/d/a/b/new", [&](const Outcomes& o) { EXPECT_EQ(o, (Outcomes{text})); }},
        {"syncAll: everything",
         [&](FileSystem& fs) {
             ASSERT_FALSE(fs.createFolder("/d/sub"));
             writeFile(fs, "/d/sub", text, false, created);
             ASSERT_FALSE(fs.rename(created, "/d/sub/new"));
             ASSERT_FALSE(fs.syncAll("/d"));
         },
         "/d/sub/new", [&](const Outcomes& o) { EXPECT_EQ(o, (Outcomes{text})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(outcomes(withFolder, c.steps, c.file));
    }
}

TEST(PowerCutFileSystemTest, ChangesOfAFolderSurviveInOrderAndTheCutStopsEverything) {
    // Two renames in one folder, then a sync of another folder: the second never survives
    // without the first.
    for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
        PowerCutFileSystem disk;
        disk.put("/d/a", "a");
        disk.put("/d/b", "b");
        ASSERT_FALSE(disk.rename("/d/a", "/d/a2"));
        ASSERT_FALSE(disk.rename("/d/b", "/d/b2"));
        disk.reboot(seed);
        const auto tree = disk.tree("/d");
        EXPECT_FALSE(tree.count("b2") && !tree.count("a2")) << seed;
    }
    PowerCutFileSystem disk;
    disk.put("/d/a", "a");
    disk.cutAfter(1);
    EXPECT_FALSE(disk.rename("/d/a", "/d/b"));
    EXPECT_TRUE(disk.powerOff());
    FileSystem::Kind kind{};
    EXPECT_EQ(disk.status("/d/b", kind), std::errc::io_error);
    EXPECT_EQ(disk.remove("/d/b"), std::errc::io_error);
    disk.reboot(1);
    EXPECT_FALSE(disk.powerOff());
    EXPECT_TRUE(disk.exists("/d/a") != disk.exists("/d/b"));
}

// One way to write `target` whole; the old contents (if any) were "old".
struct Writer {
    const char* name;
    bool replaces;  // the target existed before
    fs::path target;
    std::function<bool()> write;  // false: it wrote nothing by design (writeNew finding a file)
};

std::string bigText() {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

std::vector<Writer> writers() {
    const std::string contents = bigText();
    return {
        {"write over an existing file", true, "/w/file.json", [contents] { AtomicFile::write("/w/file.json", contents); return true; }},
        {"write into a folder that does not exist yet", false, "/w/new/deeper/file.json",
         [contents] { AtomicFile::write("/w/new/deeper/file.json", contents); return true; }},
        {"writeNew", false, "/w/id", [contents] { return AtomicFile::writeNew("/w/id", contents); }},
        {"a staged write in pieces with its header filled in last", true, "/w/file.json",
         [contents] {
             AtomicFile::StagedWrite staged("/w/file.json");
             staged.append(std::string(4, ' '));
             for (std::size_t at = 4; at < contents.size(); at += 700) staged.append(contents.substr(at, 700));
             staged.writeAt(0, contents.substr(0, 4));
             staged.commit();
             return true;
         }},
        {"a resource pack, archived entry by entry", true, "/w/cards.vpak3d",
         [contents] {
             ResourcePackWriter()
                 .addText("a", "text", "a.txt", contents)
                 .addText("b", "text", "b.txt", "short")
                 .write("/w/cards.vpak3d");
             return true;
         }},
        {"a WAV file grown over a run", true, "/w/run.wav",
         [] {
             auto wav = WavWriter::create("/w/run.wav", 2, 8000);
             if (!wav) throw std::runtime_error(wav.error().text());
             const std::vector<float> frame(320, 0.25f);
             for (int i = 0; i < 5; ++i) {
                 if (auto written = (*wav)->write(frame); !written) throw std::runtime_error(written.error().text());
             }
             if (auto finished = (*wav)->finish(); !finished) throw std::runtime_error(finished.error().text());
             return true;
         }},
    };
}

// Runs `write` (true: it wrote) on a fresh disk made by `setUp` with the power cut after its
// k-th change, for every k up to `total` and every seed, and hands each rebooted disk to
// `check` with whether the write had returned. A throw is the cut's, and only the cut's.
// Returns how many cuts it made.
template <class SetUp, class Write, class Check>
int cutAtEveryChange(int total, const SetUp& setUp, const Write& write, const Check& check) {
    int cuts = 0;
    for (int k = 1; k <= total; ++k) {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            SCOPED_TRACE("cut after change " + std::to_string(k) + " of " + std::to_string(total) + ", seed " +
                         std::to_string(seed));
            PowerCutFileSystem disk;
            setUp(disk);
            disk.cutAfter(k);
            bool returned = false;
            {
                FileSystem::Use use(disk);
                try {
                    returned = write();
                } catch (const std::runtime_error&) {
                    EXPECT_TRUE(disk.powerOff()) << "only the cut fails it";
                }
            }
            disk.reboot(seed);
            ++cuts;
            check(disk, returned);
        }
    }
    return cuts;
}

TEST(AtomicFilePowerLossTest, AfterACutAtAnyOperationTheTargetHoldsTheOldOrTheNewContents) {
    int cuts = 0;
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        auto setUp = [&w](PowerCutFileSystem& disk) {
            disk.put("/w/keep", "kept");
            if (w.replaces) disk.put(w.target, "old");
        };
        // What a whole write leaves and how many changes it makes: a cut after each of them.
        int total = 0;
        std::optional<std::string> written;
        {
            PowerCutFileSystem disk;
            setUp(disk);
            FileSystem::Use use(disk);
            ASSERT_TRUE(w.write());
            total = disk.changes();
            written = contentsAt(disk, w.target);
        }
        ASSERT_TRUE(written && written->size() > 100);
        ASSERT_GT(total, 3);
        const std::optional<std::string> before = w.replaces ? std::optional<std::string>("old") : std::nullopt;
        cuts += cutAtEveryChange(total, setUp, w.write, [&](PowerCutFileSystem& disk, bool returned) {
            const auto now = contentsAt(disk, w.target);
            EXPECT_TRUE(now == before || now == written) << now.value_or("(none)").size() << " bytes";
            if (returned) {
                EXPECT_EQ(now, written) << "a write that returned is durable";
            }
            EXPECT_EQ(contentsAt(disk, "/w/keep"), "kept");
            // What an interrupted write leaves beside the target goes with removeStaleTemps.
            FileSystem::Use use(disk);
            AtomicFile::removeStaleTemps(w.target);
            for (const auto& [rel, data] : disk.tree(w.target.parent_path())) {
                EXPECT_EQ(rel.find(".tmp"), std::string::npos) << "left behind: " << rel;
            }
        });
    }
    EXPECT_GT(cuts, 1500);
}

// A folder written file by file with plain writes, then committed: after any cut it is the
// old folder or the new one, whole, under its name.
TEST(AtomicFilePowerLossTest, AStagedFolderIsTheOldOrTheNewOneAfterAnyCut) {
    using Tree = std::map<std::string, std::string>;
    auto setUp = [](PowerCutFileSystem& disk) { disk.put("/w/site/old.txt", "old"); };
    auto write = [] {
        FileSystem& fs = FileSystem::current();
        AtomicFile::StagedFolder staged("/w/site");
        fs.createFolders(staged.path() / "a");
        for (const char* name : {"a/one.txt", "two.txt"}) {
            FileSystem::Handle h = -1;
            fs::path temp;
            if (fs.createUnique(staged.path(), "part", h, temp) || fs.writeAt(h, 0, bigText()) || fs.close(h) ||
                fs.rename(temp, staged.path() / name)) {
                throw std::runtime_error("cannot write");
            }
        }
        staged.commit();
    };
    Tree old, written;
    int total = 0;
    {
        PowerCutFileSystem disk;
        setUp(disk);
        old = disk.tree("/w/site");
        FileSystem::Use use(disk);
        write();
        total = disk.changes();
        written = disk.tree("/w/site");
    }
    ASSERT_EQ(written.size(), 3u);
    const auto wrote = [&write] {
        write();
        return true;
    };
    cutAtEveryChange(total, setUp, wrote, [&](PowerCutFileSystem& disk, bool returned) {
        const Tree now = disk.tree("/w/site");
        EXPECT_TRUE(now == old || now == written);
        if (returned) {
            EXPECT_EQ(now, written) << "a commit that returned is durable";
        }
    });
}

// The same check finds the fault it is there for: a write that renames before it syncs the
// data leaves an empty or torn target after some cut.
TEST(AtomicFilePowerLossTest, TheCheckFindsAWriteThatRenamesBeforeItSyncs) {
    const std::string contents = bigText();
    int bad = 0;
    for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
        PowerCutFileSystem disk;
        disk.put("/w/file.json", "old");
        FileSystem::Handle h = -1;
        fs::path temp;
        ASSERT_FALSE(disk.createUnique("/w", "file.json.tmp", h, temp));
        ASSERT_FALSE(disk.writeAt(h, 0, contents));
        ASSERT_FALSE(disk.close(h));
        ASSERT_FALSE(disk.rename(temp, "/w/file.json"));
        ASSERT_FALSE(disk.syncFolder("/w"));
        disk.reboot(seed);
        const auto now = contentsAt(disk, "/w/file.json");
        bad += now != contents && now != std::optional<std::string>("old");
    }
    EXPECT_GT(bad, 0);
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("atomic-file-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::vector<std::string> names(const fs::path& folder) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path root_;
};

TEST_F(AtomicFileTest, AStagedWriteReplacesTheTargetOnlyOnCommit) {
    const fs::path target = root_ / "a.bin";
    testfixtures::writeText(target, "old");
    {
        AtomicFile::StagedWrite staged(target);
        staged.append("12345");
        staged.writeAt(0, "ab");
        EXPECT_EQ(staged.size(), 5u);
        EXPECT_EQ(testfixtures::readText(target), "old");
        EXPECT_EQ(names(root_).size(), 2u) << "the temp file beside it";
    }
    EXPECT_EQ(testfixtures::readText(target), "old") << "no commit, no change";
    EXPECT_EQ(names(root_), std::vector<std::string>{"a.bin"});
    AtomicFile::StagedWrite staged(target);
    staged.append("12345");
    staged.writeAt(7, "z");  // past the end: zeros between
    staged.commit();
    EXPECT_EQ(testfixtures::readText(target), std::string("12345\0\0z", 8));
    EXPECT_EQ(names(root_), std::vector<std::string>{"a.bin"});
    EXPECT_THROW(staged.append("x"), std::runtime_error);
    EXPECT_THROW(AtomicFile::StagedWrite(root_ / ".."), std::runtime_error);
}

TEST_F(AtomicFileTest, AStagedFolderComesInWholeInOneStep) {
    const fs::path target = root_ / "site";
    testfixtures::writeText(target / "old.txt", "old");
    {
        AtomicFile::StagedFolder staged(target);
        testfixtures::writeText(staged.path() / "a/new.txt", "new");
        EXPECT_EQ(names(root_).size(), 2u);
    }
    EXPECT_EQ(names(root_), std::vector<std::string>{"site"}) << "no commit: the temp folder goes";
    EXPECT_EQ(names(target), std::vector<std::string>{"old.txt"});
    for (int round = 0; round < 2; ++round) {  // over an existing folder, then into a fresh name
        AtomicFile::StagedFolder staged(target);
        testfixtures::writeText(staged.path() / "a/new.txt", "new");
        staged.commit();
        EXPECT_EQ(names(root_), std::vector<std::string>{"site"});
        EXPECT_EQ(names(target), std::vector<std::string>{"a"});
        EXPECT_EQ(testfixtures::readText(target / "a/new.txt"), "new");
        fs::remove_all(target);
    }
}

}  // namespace
}  // namespace engine
