// The resource manager: folder precedence, load sequences with progress and their defined
// end on failures, and the asset getters with their caches and fallbacks.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/loader/LoaderManager.h"
#include "clientframe/resources/AppResources.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ResourcePackWriter.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::LogLevel;

namespace {

// The smallest usable resource manager, which supplies the three path rules. Icons and UI
// templates get a folder in front, so "home" becomes UIIcon/home, while a model's name is its path
// as it stands.
class TestResources : public AppResources {
public:
    void InitResources() override {}
    std::string getUIconPath(const std::string& t) override { return "UIIcon/" + t; }
    std::string getUIPrefabPath(const std::string& t) override { return "UIPrefab/" + t; }
    std::string getModelPrefabPath(const std::string& t) override { return t; }
};

// One progress call: items finished, items in all, and how far the current one has got.
struct Report {
    int done;
    int total;
    float fraction;
};

// Starts an engine with both a writable and a packaged folder and puts a resource manager into its
// scene.
class AppResourcesTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerClientFrameTypes();
        // The flag is static and outlives a test. Left set by a test that ended early, it would
        // make every later sequence wait for one that no longer runs.
        AppResources::isResLoading = false;
        options_.packagedDir = root_ / "packaged";
        std::filesystem::create_directories(options_.packagedDir);
        // The packaged folder is set in the options first, and the engine is then started anew so
        // that it comes up with it. The scene object below has to belong to this new engine.
        restartEngine();
        res = engine::SceneObject::create("Resources")->addComponent<TestResources>();
    }
    void TearDown() override {
        AppResources::isResLoading = false;
        EngineTest::TearDown();
    }
    std::filesystem::path writable() { return root_ / "writable"; }
    std::filesystem::path packaged() { return root_ / "packaged"; }
    void file(const std::filesystem::path& p, const std::string& text) { enginetest::writeFile(p, enginetest::bytesOf(text)); }
    // Writes a table where the loader looks for it, as xml/<name>.xml under the given folder, with
    // the rows wrapped in the single root element that XML needs.
    void table(const std::filesystem::path& folder, const std::string& name, const std::string& rows) {
        file(folder / "xml" / (name + ".xml"), "<root>" + rows + "</root>");
    }
    // Runs OtherLoadRes to its end; false when it never completes.
    bool runOther(AppResources::NameList packs, AppResources::NameList xmls, AppResources::NameList txts = std::nullopt,
                  AppResources::NameList jsons = std::nullopt, AppResources::Preloader preloader = {}) {
        bool over = false;
        // The lists go in as packs, tables, texts and JSON files. An absent list is std::nullopt,
        // which the manager can tell from an empty one.
        res->OtherLoadRes([&] { over = true; }, std::move(preloader), std::move(packs), std::move(xmls),
                          std::move(txts), std::move(jsons));
        return pump([&] { return over; });
    }
    std::string firstRow(const std::string& tableName, const char* attribute) {
        auto* doc = res->xmlhash.get(tableName);
        if (!doc) return "<none>";
        return (*doc)->document_element().child("info").attribute(attribute).value();
    }
    // Enters an asset in the table that says which pack holds it, creating the table on first use.
    // Neither the asset nor the pack has to exist, which the tests use for assets that are listed
    // but missing.
    void listAsset(const std::string& name, const std::string& pack) {
        if (!res->ResManagerTablehash) res->ResManagerTablehash.emplace();
        auto row = std::make_shared<ResManagerTable>();
        row->name = name;
        row->abname = pack;
        res->ResManagerTablehash->insert_or_assign(name, row);
    }

    // Owned by the scene object it was added to, so it is not deleted here.
    TestResources* res = nullptr;
};

TEST_F(AppResourcesTest, TheWritableFolderWinsOverThePackagedOne) {
    table(writable(), "both", R"(<info id="1" from="writable"/>)");
    table(packaged(), "both", R"(<info id="1" from="packaged"/>)");
    table(packaged(), "only", R"(<info id="1" from="packaged"/>)");
    file(packaged() / "txt/intro.txt", "Hello");
    file(writable() / "json/conf.json", R"({"a": "1"})");
    // The two packs share a file name but hold different assets, so finding "w" in the opened one
    // shows which folder it came from.
    engine::ResourcePackWriter().addText("w", "text", "w.txt", "w").write(writable() / "respack/base.vpak3d");
    engine::ResourcePackWriter().addText("p", "text", "p.txt", "p").write(packaged() / "respack/base.vpak3d");

    ASSERT_TRUE(runOther(std::vector<std::string>{"base"}, std::vector<std::string>{"both", "only"},
                         std::vector<std::string>{"intro"}, std::vector<std::string>{"conf"}));
    EXPECT_EQ(firstRow("both", "from"), "writable");
    EXPECT_EQ(firstRow("only", "from"), "packaged");
    EXPECT_EQ(res->texthash.at("intro"), "Hello");
    EXPECT_EQ(res->jsonhash.at("conf")["a"].asText(), "1");
    ASSERT_TRUE(res->abhash.contains("base"));
    EXPECT_TRUE(res->abhash.at("base")->contains("w"));
    EXPECT_TRUE(res->lastLoadFailures.empty());
    EXPECT_FALSE(AppResources::isResLoading);
    // One completion line for the whole sequence, not one for each of the four kinds of file.
    EXPECT_EQ(log_.count("数据表加载完成"), 1u);
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
    // Templates resolve asset names through the opened pack.
    EXPECT_NE(engine::AssetDatabase::current().resolve("text", "w"), nullptr);
}

TEST_F(AppResourcesTest, ATableOnlyInThePackagedFolderIsReadWithoutAFailedRequestFirst) {
    for (const char* name : {"a", "b", "c"}) table(writable(), name, R"(<info id="1" from="writable"/>)");
    for (const char* name : {"d", "e", "f"}) table(packaged(), name, R"(<info id="1" from="packaged"/>)");
    // Frames to load three tables, each frame waiting for a promised result as an app run does.
    auto framesFor = [&](std::vector<std::string> names) {
        bool over = false;
        // Taken before the request, so a frame spent on asking is counted as well.
        const auto start = engine::Time::frameCount();
        res->OtherLoadRes([&] { over = true; }, {}, std::nullopt, std::move(names), std::nullopt, std::nullopt);
        EXPECT_TRUE(eng().runUntil([&] { return over; }, 10));
        return engine::Time::frameCount() - start;
    };
    // The three are read together: at most a frame each, wherever they lie (a failed read
    // of the writable folder first would cost a frame more for each).
    EXPECT_LE(framesFor({"a", "b", "c"}), 3u);
    // With a failed request first, three tables could take up to six frames, so the limit of three
    // would catch it.
    EXPECT_LE(framesFor({"d", "e", "f"}), 3u) << "the packaged folder is asked at once";
    EXPECT_EQ(firstRow("a", "from"), "writable");
    EXPECT_EQ(firstRow("f", "from"), "packaged");
    EXPECT_FALSE(log_.contains(LogLevel::Warning, "")) << "a table the writable folder lacks is no failure";
    EXPECT_TRUE(res->lastLoadFailures.empty());
}

TEST_F(AppResourcesTest, ProgressCountsTablesThenFractionsWhileThePackOpens) {
    table(packaged(), "a", R"(<info id="1"/>)");
    table(packaged(), "b", R"(<info id="1"/>)");
    // Forty entries of 20000 bytes make a pack of 800000 bytes, large enough for its opening to be
    // reported in steps.
    engine::ResourcePackWriter w;
    for (int i = 0; i < 40; ++i) w.add("blob" + std::to_string(i), "text", "b/" + std::to_string(i), std::vector<std::uint8_t>(20000, 7));
    w.write(packaged() / "respack/big.vpak3d");

    std::vector<Report> reports;
    std::string message;
    AppResources::Preloader preloader;
    preloader.add([&](const std::string& m, int done, int total, float f) {
        message = m;
        reports.push_back({done, total, f});
    });
    ASSERT_TRUE(runOther(std::vector<std::string>{"big"}, std::vector<std::string>{"a", "b"}, std::nullopt,
                         std::nullopt, preloader));
    // The placeholder arrives unfilled, so it is up to the subscriber to put in the percentage.
    EXPECT_EQ(message, "Loading...{0}%");
    // The two tables, at least one report while the pack opens, and the final one. The indexes
    // used below depend on it.
    ASSERT_GE(reports.size(), 4u);
    // The total of 3 is two tables and one pack. The tables are counted first although the packs
    // come first in the call.
    EXPECT_EQ(std::tie(reports[0].done, reports[0].total), std::make_tuple(1, 3));
    EXPECT_EQ(reports[0].fraction, 0.0f);
    EXPECT_EQ(std::tie(reports[1].done, reports[1].total), std::make_tuple(2, 3));
    EXPECT_EQ(reports[1].fraction, 0.0f);
    // Covers the reports between the tables and the last one. The count stays at 2 and just the
    // fraction moves, because the pack counts as done when it is fully open.
    for (std::size_t i = 2; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].done, 2);
        EXPECT_GE(reports[i].fraction, 0.0f);
        EXPECT_LE(reports[i].fraction, 1.0f);
    }
    EXPECT_EQ(std::tie(reports.back().done, reports.back().total), std::make_tuple(3, 3));
    EXPECT_FALSE(res->PreLoaderCallBack.hasSubscribers()) << "cleared at the end";
}

TEST_F(AppResourcesTest, EmptyListsStillWaitForTheRunningSequenceThenComplete) {
    // Setting the flag by hand plays the part of another sequence that is still running.
    AppResources::isResLoading = true;
    bool over = false;
    res->OtherLoadRes([&] { over = true; }, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    eng().runFrames(5);
    EXPECT_FALSE(over) << "waits for the running sequence";
    AppResources::isResLoading = false;
    eng().runFrames(2);
    EXPECT_TRUE(over);
    EXPECT_TRUE(log_.contains("数据表加载完成"));

    bool all = false;
    // The completion is called before DoLoadDateRes returns, so the flag is checked without
    // running a frame.
    res->DoLoadDateRes(std::vector<std::string>{}, ".xml", "xml", "xml/", {}, [&] { all = true; });
    EXPECT_TRUE(all) << "an empty list is over at once";
    all = false;
    res->DoLoadDateRes(std::nullopt, ".xml", "xml", "xml/", {}, [&] { all = true; });
    EXPECT_TRUE(all);

    bool current = false;
    res->CurrentLoadRespack(std::nullopt, [&] { current = true; }, {});
    eng().runFrames(3);
    EXPECT_FALSE(current) << "nothing happens for an absent list";
    // An empty list completes where an absent one stays silent, so a caller that waits for the
    // completion must pass a list.
    res->CurrentLoadRespack(std::vector<std::string>{}, [&] { current = true; }, {});
    EXPECT_TRUE(pump([&] { return current; }));
    EXPECT_TRUE(log_.contains("当前AB包加载完成"));
}

TEST_F(AppResourcesTest, ASequenceThatWaitsHasItsTablesReadAheadAndReadAgainWhenTheAppChangedThem) {
    table(writable(), "kept", R"(<info id="1" from="first"/>)");
    table(writable(), "saved", R"(<info id="1" from="first"/>)");
    // While another sequence runs, a sequence waits: its tables are read ahead.
    auto waitFor = [&](const std::string& name, bool& over) {
        // The caller's flag is held by reference and written on completion, so it has to live
        // until the sequence is over.
        res->OtherLoadRes([&over] { over = true; }, {}, std::nullopt, std::vector<std::string>{name}, std::nullopt,
                          std::nullopt);
    };
    AppResources::isResLoading = true;
    bool keptOver = false;
    waitFor("kept", keptOver);
    // The condition is never true, so this simply runs frames until the time limit. That gives the
    // read in the background time to finish while the sequence still waits.
    eng().runUntil([] { return false; }, 0.1);
    ASSERT_FALSE(keptOver);
    AppResources::isResLoading = false;
    // The frame in which the way becomes free. A sequence that began reading just now would need
    // more than the one frame allowed below.
    const auto released = engine::Time::frameCount();
    ASSERT_TRUE(eng().runUntil([&] { return keptOver; }, 10));
    EXPECT_EQ(firstRow("kept", "from"), "first");
    EXPECT_LE(engine::Time::frameCount() - released, 1u) << "its table was there when its turn came";

    // The app itself saves a table while the sequence waits: it is read again.
    AppResources::isResLoading = true;
    bool savedOver = false;
    waitFor("saved", savedOver);
    // Lets the first content be read ahead before it is replaced. Without this pause the sequence
    // might read the new file in the first place and the test would show nothing.
    eng().runUntil([] { return false; }, 0.1);
    const std::string second = R"(<root><info id="1" from="second"/></root>)";
    // Saves through the loader and not with the fixture's own file helper, because it is the app's
    // own save that must make the content already read out of date. The path is relative to the
    // writable folder.
    ASSERT_TRUE(LoaderManager::Instance()->saveFileForLocal("xml/saved.xml",
                                                             LoaderManager::Bytes(second.begin(), second.end())));
    AppResources::isResLoading = false;
    ASSERT_TRUE(eng().runUntil([&] { return savedOver; }, 10));
    EXPECT_EQ(firstRow("saved", "from"), "second");
    EXPECT_TRUE(res->lastLoadFailures.empty());
}

TEST_F(AppResourcesTest, FailedItemsAreSkippedNamedAndTheSequenceCompletes) {
    table(packaged(), "good", R"(<info id="1"/>)");
    // The info element is not closed before its parent ends, so the file can be read but not
    // parsed.
    file(packaged() / "xml/broken.xml", "<root><info id=\"1\"></root>");
    enginetest::writeFile(packaged() / "respack/corrupt.vpak3d", enginetest::bytesOf("not a zip at all"));
    engine::ResourcePackWriter().addText("x", "text", "x.txt", "x").write(packaged() / "respack/fine.vpak3d");
    // An older table under the same name, to show that a failed load leaves in place what was
    // stored before.
    res->xmlhash.insert_or_assign("broken", XMLHandle::parsexml("<root><info id=\"old\"/></root>"));

    std::vector<Report> reports;
    AppResources::Preloader preloader;
    preloader.add([&](const std::string&, int done, int total, float f) { reports.push_back({done, total, f}); });
    // Each list mixes an absent item, a damaged one, a name that leads out of the folder and a
    // good one. The good one stands last, so it is loaded just when the failures before it do not
    // end the sequence.
    ASSERT_TRUE(runOther(std::vector<std::string>{"absent", "corrupt", "../fine", "fine"},
                         std::vector<std::string>{"missing", "broken", "../good", "good"}, std::nullopt, std::nullopt,
                         preloader));
    // Tables come before packs, and each group keeps the order of its list. Refused names are
    // listed as they were given.
    EXPECT_EQ(res->lastLoadFailures,
              (std::vector<std::string>{"missing", "broken", "../good", "absent", "corrupt", "../fine"}));
    EXPECT_TRUE(res->xmlhash.contains("good"));
    EXPECT_FALSE(res->xmlhash.contains("missing"));
    EXPECT_EQ(firstRow("broken", "id"), "old") << "a malformed table is not stored";
    EXPECT_TRUE(res->abhash.contains("fine"));
    // Failed packs leave no empty entry behind, so a name in abhash means that the pack is open.
    EXPECT_EQ(res->abhash.size(), 1u);
    // Four tables and four packs. Failed items count as done as well, or the progress would stop
    // at 2 of 8.
    EXPECT_EQ(std::tie(reports.back().done, reports.back().total), std::make_tuple(8, 8));
    EXPECT_FALSE(AppResources::isResLoading);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "资源加载错误:001,missing,file://"));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "XML table \"broken\" is not stored"));
    // A refused name gives its reason where a failed read gives the address, since no file is
    // asked for.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "资源加载错误:001,../good,refused table name"));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Resource pack \"absent\" is in neither"));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Resource pack \"corrupt\" could not be opened"));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Resource pack name \"../fine\" refused"));
    // The direct way of opening a pack applies the same check of the name and gives null, as it
    // does for a damaged pack.
    EXPECT_FALSE(res->loadABres("../fine"));
    EXPECT_FALSE(res->loadABres("corrupt"));

    // One pack on its own: the completion always comes, with nothing for a failure.
    int calls = 0;
    std::shared_ptr<engine::ResourcePack> got;
    // The call count matters because got is null from the start: without it, a callback that did
    // not come would look the same as one that brought nothing.
    res->loadABresAsync("absent", [&](const std::shared_ptr<engine::ResourcePack>& p) {
        ++calls;
        got = p;
    });
    EXPECT_TRUE(pump([&] { return calls == 1; }));
    EXPECT_EQ(got, nullptr);
}

TEST_F(AppResourcesTest, IconsComeFromTheAssetTablesPackElseTheBuiltInIcons) {
    engine::ResourcePackWriter()
        .add("star", "sprite", "icons/star.png", enginetest::testPng())
        .add("beep", "audio", "a/beep.wav", enginetest::wavBytes(1, 8000, 800))
        .write(packaged() / "respack/icons.vpak3d");
    // Lies where the fixture's icon path rule looks for "home", which is not listed in the asset
    // table.
    enginetest::writeFile(root_ / "builtin/UIIcon/home.png", enginetest::testPng());
    enginetest::writeFile(root_ / "builtin/UIPictureRes/bg.png", enginetest::testPng());
    listAsset("star", "icons");
    // Listed for this pack but not in it, while "beep" is in the pack but is no sprite. Both must
    // end as missing.
    listAsset("ghost", "icons");
    listAsset("beep", "icons");
    listAsset("home2", "icons");

    struct Case {
        const char* name;
        bool found;
    };
    // No load sequence has run here, so "star" also shows that the getter opens the listed pack by
    // itself.
    const Case cases[] = {{"star", true}, {"ghost", false}, {"beep", false}, {"home", true}, {"nothing", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int found = 0, missing = 0;
        // Exactly one of the two callbacks must run for each name, and the counters would show
        // both, neither or a repeat.
        res->GiveUIcon(c.name, [&](const std::shared_ptr<engine::Sprite>& s, const std::string& n) {
            EXPECT_NE(s, nullptr);
            EXPECT_EQ(n, c.name);
            ++found;
        }, [&] { ++missing; });
        EXPECT_EQ(found, c.found ? 1 : 0);
        EXPECT_EQ(missing, c.found ? 0 : 1);
    }
    EXPECT_TRUE(log_.contains(LogLevel::Error, "beep")) << "an asset of another kind gives an error line";
    // The cache key is the name with a prefix for its kind, which keeps an icon apart from another
    // asset of the same name. The same pointer comes back, so the icon is not decoded again.
    EXPECT_EQ(res->LoadSprite("star"), res->resSpriteCache.at("UIicon_star"));
    EXPECT_FALSE(res->resSpriteCache.contains("UIicon_home")) << "built-in icons are not cached";

    // The manager catches what a caller's callback throws and logs it with the name. If it did
    // not, the exception would end this test.
    res->GiveUIcon("star", [](const std::shared_ptr<engine::Sprite>&, const std::string&) { throw std::runtime_error("boom"); });
    EXPECT_TRUE(log_.contains(LogLevel::Error, "GiveUIcon:star"));
    int textures = 0;
    res->GiveUITexture("bg", [&](const std::shared_ptr<engine::Texture>& t, const std::string&) { textures += t ? 1 : 0; });
    // Counts without looking at the texture, so a call with null for the missing picture would
    // raise the sum to 2.
    res->GiveUITexture("none", [&](const std::shared_ptr<engine::Texture>&, const std::string&) { ++textures; });
    EXPECT_EQ(textures, 1);
}

TEST_F(AppResourcesTest, TemplatesGiveFreshInstancesAndClipsComeFromPacks) {
    writeBuiltin("UIPrefab/Panel.json", R"({"name": "Panel", "children": [{"name": "Title"}]})");
    writeBuiltin("Dino.json", R"({"name": "Dino"})");
    // Cut off in the middle, so it fails as JSON. The pack's "Broken" is valid JSON but has a
    // number where the list of children belongs, so it fails a step later.
    writeBuiltin("UIPrefab/Bad.json", R"({"name": )");
    // One pack holds every kind of asset the getters can ask for, so the kind and not the pack
    // decides whether a request succeeds.
    engine::ResourcePackWriter()
        .addText("Card", "template", "t/card.json", R"({"name": "Card"})")
        .addText("Broken", "template", "t/broken.json", R"({"children": 5})")
        .add("intro", "video", "v/intro.mp4", std::vector<std::uint8_t>(16, 1), {{"length", 2.5}})
        .add("beep", "audio", "a/beep.wav", enginetest::wavBytes(1, 8000, 800))
        .addText("red", "material", "m/red.json", R"({"shader": "Unlit", "color": [1, 0, 0, 1]})")
        .write(packaged() / "respack/cards.vpak3d");
    // The getters find the pack through this table, so an asset left out of it would not be looked
    // for in the pack.
    for (const char* n : {"Card", "Broken", "intro", "beep", "red"}) listAsset(n, "cards");

    engine::SceneObject* a = res->giveUIPrefab("Panel");
    engine::SceneObject* b = res->giveUIPrefab("Panel");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both calls build a new object from one template. Sharing a single object would let a change
    // to one panel appear in the other.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->name(), "Panel");
    EXPECT_EQ(b->name(), "Panel");
    // The cache holds the template and not the instances, which is why the load call below gives
    // the same pointer each time.
    EXPECT_EQ(res->resCache.count("uiPrefab_Panel"), 1u);
    EXPECT_EQ(res->loadUIPrefab("Panel").get(), res->loadUIPrefab("Panel").get());
    // The model path rule returns the name unchanged, so this reads Dino.json from the top of the
    // built-in folder.
    EXPECT_NE(res->giveModelPrefab("Dino"), nullptr);
    EXPECT_NE(res->LoadModelObject("Dino"), nullptr);
    engine::SceneObject* card = res->giveUIPrefab("Card");
    ASSERT_NE(card, nullptr) << "a listed template comes from its pack";
    EXPECT_EQ(card->name(), "Card");

    // Malformed text, a wrong structure and an absent file all give null, so callers have to check
    // the result before using it.
    EXPECT_EQ(res->giveUIPrefab("Bad"), nullptr);
    EXPECT_EQ(res->giveUIPrefab("Broken"), nullptr);
    EXPECT_EQ(res->giveUIPrefab("Nowhere"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Bad"));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Broken"));

    auto clip = res->LoadVideoClip("intro");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(log_.contains("加载AB包内视频:intro"));
    EXPECT_TRUE(log_.contains("完成加载AB包内视频:intro，intro"));
    // The clip itself is shared between the load and the give call, unlike a template, of which
    // each give call makes a new instance.
    EXPECT_EQ(res->GiveVideoClip("intro"), clip);
    EXPECT_NE(res->GiveAudioClip("beep"), nullptr);
    EXPECT_EQ(res->resCache.count("audioClip_beep"), 1u);
    EXPECT_NE(res->GiveMaterial("red"), nullptr);
    // The name is listed and in the pack, but its kind does not fit. The result is null and not a
    // clip of the wrong type.
    EXPECT_EQ(res->LoadAudioClip("intro"), nullptr) << "a video asked for as audio";
    EXPECT_EQ(res->LoadAudioClip("unlisted"), nullptr);
    EXPECT_EQ(res->giveresforAB("", "cards"), nullptr);
    EXPECT_EQ(res->giveresforAB("intro", "nopack"), nullptr);
    EXPECT_NE(res->giveresforAB("intro", "cards"), nullptr);
}

TEST_F(AppResourcesTest, FolderAddressesAndTargetFilesStayInsideTheirFolders) {
    // The address ends in a slash, so a relative path such as xml/menu.xml can be appended as it
    // is.
    EXPECT_EQ(res->writableDataUrl(), "file://" + writable().string() + "/");
    EXPECT_EQ(res->packagedDataUrl(), "file://" + packaged().string() + "/");
    file(writable() / "target/kite.jpg", "w");
    file(packaged() / "target/dino.dat", "p");
    // The same order as for tables: the writable folder if the file is there, else the packaged
    // one. The result is a full path.
    EXPECT_EQ(AppResources::targetFilePath("kite.jpg"), writable() / "target/kite.jpg");
    EXPECT_EQ(AppResources::targetFilePath("dino.dat"), packaged() / "target/dino.dat");
    for (const char* bad : {"../secret", "/etc/passwd", "a/b", ""}) {
        // A step upwards, an absolute path and a subfolder are all refused: a target file has to
        // be a plain name.
        EXPECT_EQ(AppResources::targetFilePath(bad), std::nullopt) << bad;
    }
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Target file \"../secret\" refused"));

    // No resource list is set yet, which counts as an unknown file and not as an error.
    EXPECT_EQ(res->CheckResMd5ForWeb("xml/menu.xml"), "");
    res->localResDic.emplace();
    DynValue::Map row;
    row.insert_or_assign("md5", DynValue(std::string("abc")));
    // Each entry is a map keyed by the file's relative path, from which just "md5" is read here.
    res->localResDic->insert_or_assign("xml/menu.xml", DynValue(row));
    // The md5 comes back as a query to append to the file's address, so xml/menu.xml becomes
    // xml/menu.xml?abc and a changed file gets a new address. A path without an entry gets nothing
    // appended.
    EXPECT_EQ(res->CheckResMd5ForWeb("xml/menu.xml"), "?abc");
    EXPECT_EQ(res->CheckResMd5ForWeb("xml/other.xml"), "");
}

}  // namespace
