// ostrel-content as a process: the server and packaged folders it writes, refused sources,
// and the demo content.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/AppOptions.h"
#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "engine/assets/ResourcePack.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/fixtures/RunCommand.h"

using namespace Com::Ostrel::OstrelClientFrame;
using enginetest::filesBelow;
using enginetest::readFile;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

testfixtures::CommandResult runTool(const std::string& args) {
    return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-content " + args);
}

// Parent folders are not made anywhere in these tests, so this counts on enginetest::writeFile to
// create the missing ones.
void write(const fs::path& p, const std::string& text) { enginetest::writeFile(p, enginetest::bytesOf(text)); }
std::string text(const fs::path& p) {
    auto b = readFile(p);
    return std::string(b.begin(), b.end());
}

// A missing column and an empty cell both give an empty string, so callers cannot tell them apart.
std::string cell(const Com::Ostrel::OstrelClientFrame::DynValue& row, const std::string& column) {
    const auto* v = row.find(column);
    return v ? v->asText() : std::string();
}

const char* const kTemplate = R"({ "name": "cat_model", "children": [ { "name": "Body" } ] })";

// The binders of the small source, the "Cards" row with `cardsCells`.
void cardsBinder(const fs::path& src, const std::string& cardsCells) {
    // The whole table is written anew, so a test that varies the Cards row keeps a good NormalRes
    // row. cardsCells goes in as raw XML attributes, for example respack="cards" txt="cat", and a
    // test can name a pack or table that does not exist without touching anything else.
    write(src / "base/xml/resourcebinder.xml", R"(<root>
        <info name="NormalRes" respack="base" xml="artresmanager,menu,contentgroup,displayinfo_cards" />
        <info name="Cards" )" + cardsCells + " /></root>");
}

// A small source: the base set with its catalog, tables of every kind and a pack, and one
// product set whose names all resolve.
void writeSource(const fs::path& src) {
    // NormalRes names its folder, base, while Cards gives none and is read from the folder called
    // like its key. Both ways of finding a set are thus covered by one source.
    write(src / "content.json", R"({ "version": "2.0", "sets": [
        { "key": "NormalRes", "version": "1.0", "folder": "base" },
        { "key": "Cards", "version": "3" } ] })");
    cardsBinder(src, R"(respack="cards" txt="cat")");
    // The names form a chain that the build follows. Menu 1 lists group 1, group 1 is called Cards
    // like the set's key, and its logicScene CatManager is placed in pack cards by the asset
    // table. The display info row 1 belongs to group 1, and its name and targetfile give
    // target/cat.png. Breaking one link is enough to have the source refused, which the tests
    // below do link by link.
    write(src / "base/xml/menu.xml", R"(<root><info id="1" name="卡片" icon="icon" groupids="1" /></root>)");
    write(src / "base/xml/contentgroup.xml", R"(<root><info id="1" name="Cards" logicScene="CatManager" /></root>)");
    write(src / "base/xml/artresmanager.xml", R"(<root><info name="icon" abname="base" />
        <info name="meow" abname="cards" /><info name="cat_model" abname="cards" /><info name="CatManager" abname="cards" /></root>)");
    write(src / "base/xml/displayinfo_cards.xml",
          R"(<root><info id="1" group="1" index="1" name="cat" targetfile="png" type="image" /></root>)");
    write(src / "base/json/settings.json", R"({ "a": [1, 2] })");
    write(src / "base/txt/hello.txt", "你好");
    // This file appears in none of the expected outputs, so it also checks that the build passes
    // over it without complaint.
    write(src / "base/.gitkeep", "");
    // The picture sits in a subfolder of its pack, which is allowed there, while a folder inside
    // xml is refused as nested.
    enginetest::writeFile(src / "base/packs/base/icons/icon.png", enginetest::testPng());
    write(src / "base/packs/base/pack.json",
          R"({ "assets": [ { "name": "icon", "kind": "sprite", "file": "icons/icon.png" } ] })");
    enginetest::writeFile(src / "Cards/target/cat.png", enginetest::testPng());
    write(src / "Cards/txt/cat.txt", "喵");
    enginetest::writeFile(src / "Cards/packs/cards/meow.wav", enginetest::wavBytes(1, 8000, 800));
    write(src / "Cards/packs/cards/cat_model.json", kTemplate);
    write(src / "Cards/packs/cards/CatManager.json", R"({ "name": "CatManager" })");
    // The order of this list is kept in the built pack: the first test expects its names as meow,
    // cat_model, CatManager, which is not alphabetical.
    write(src / "Cards/packs/cards/pack.json", R"({ "assets": [
        { "name": "meow", "kind": "audio", "file": "meow.wav" },
        { "name": "cat_model", "kind": "template", "file": "cat_model.json" },
        { "name": "CatManager", "kind": "template", "file": "CatManager.json" } ] })");
}

// Each test gets its own root with a good source in src and the extra packaged files in static.
// Nothing is built in advance, so a test that needs published content has to build first. The
// outputs go to server and packaged beside the source, where leftovers of a build can be seen.
class ContentToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder besides the process id, so neither parallel
        // processes nor two tests of one process share files.
        root = fs::temp_directory_path() /
               ("ostrel-content-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        writeSource(root / "src");
        write(root / "static/deployment.json", R"({ "fileCipherPieceA": "a" })");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string url() const { return "file://" + (root / "server").string() + "/"; }
    // Only the source varies and the outputs stay the same, so a second call builds over what the
    // first one published. That lets the tests check replacing, refusing and version rules.
    testfixtures::CommandResult build(const fs::path& src) {
        return runTool("build " + src.string() + " --server " + (root / "server").string() + " --server-url " + url() +
                       " --packaged " + (root / "packaged").string() + " --packaged-files " +
                       (root / "static").string() + " --app-version 0.9");
    }
    // Looks at the direct entries of root only. Comparing them with an exact set shows that a
    // build, whether it succeeded or was refused, left no working folder beside its outputs.
    std::set<std::string> topEntries() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(root)) out.insert(e.path().filename().string());
        return out;
    }

    fs::path root;
};

// The version file of a folder: resPath to md5, checked against the files beside it.
std::vector<std::string> checkVersionFile(const fs::path& versionctrl, const fs::path& filesRoot) {
    // The paths come back in the order of the table, which callers compare as part of the expected
    // result. A wrong hash is recorded without stopping, so one run shows every file that does not
    // match.
    std::vector<std::string> paths;
    auto rows = XMLHandle::givexmlfortableStringID(text(versionctrl), "resPath");
    for (const auto& [path, row] : rows) {
        paths.push_back(path);
        // The hash is computed by the client's own LoaderManager, so the list is checked with the
        // client's code and not with the tool's.
        EXPECT_EQ(cell(row, "md5"), LoaderManager::GetMD5HashFromFile(filesRoot / path)) << path;
    }
    return paths;
}

TEST_F(ContentToolTest, WritesTheServerAndThePackagedFolder) {
    auto r = build(root / "src");
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path server = root / "server";
    // Each set has its files under V and its version, with config.json beside that folder. The
    // pack sources do not appear: the icon, the sound and the templates are inside the .vpak3d
    // files.
    EXPECT_EQ(filesBelow(server), (std::vector<std::string>{
                                      "Cards/V3/respack/cards.vpak3d", "Cards/V3/target/cat.png",
                                      "Cards/V3/txt/cat.txt", "Cards/V3/versionctrl.xml", "Cards/config.json",
                                      "NormalRes/V1.0/json/settings.json", "NormalRes/V1.0/respack/base.vpak3d",
                                      "NormalRes/V1.0/txt/hello.txt", "NormalRes/V1.0/versionctrl.xml",
                                      "NormalRes/V1.0/xml/artresmanager.xml", "NormalRes/V1.0/xml/contentgroup.xml",
                                      "NormalRes/V1.0/xml/displayinfo_cards.xml", "NormalRes/V1.0/xml/menu.xml",
                                      "NormalRes/V1.0/xml/resourcebinder.xml", "NormalRes/config.json",
                                      "updateconfig.json"}));
    // The text {0} is expected as it stands in the output, as a placeholder that the tool does not
    // fill in. UpdatePaths keeps the order of the sets in content.json.
    EXPECT_EQ(json::parse(text(server / "updateconfig.json")),
              json({{"Version", "2.0"}, {"ConfigServer", url() + "{0}"}, {"ResourceServer", url() + "{0}/"},
                    {"UpdatePaths", {"NormalRes", "Cards"}}}));
    // This one is compared as text, which also fixes the order of the keys and the absence of
    // spaces. The others are parsed first and so leave the layout open.
    EXPECT_EQ(text(server / "Cards/config.json"), R"({"Version":"3","ResourceServer":")" + url() + R"(Cards/"})");
    EXPECT_EQ(json::parse(text(server / "NormalRes/config.json")),
              json({{"Version", "1.0"}, {"ResourceServer", url() + "NormalRes/"}}));
    // The list goes by kind of file, with respack first, then xml, json and txt, and target last
    // in the Cards list below. versionctrl.xml does not list itself.
    EXPECT_EQ(checkVersionFile(server / "NormalRes/V1.0/versionctrl.xml", server / "NormalRes/V1.0"),
              (std::vector<std::string>{"respack/base.vpak3d", "xml/artresmanager.xml", "xml/contentgroup.xml",
                                        "xml/displayinfo_cards.xml", "xml/menu.xml", "xml/resourcebinder.xml",
                                        "json/settings.json", "txt/hello.txt"}));
    EXPECT_EQ(checkVersionFile(server / "Cards/V3/versionctrl.xml", server / "Cards/V3"),
              (std::vector<std::string>{"respack/cards.vpak3d", "txt/cat.txt", "target/cat.png"}));
    EXPECT_EQ(readFile(server / "Cards/V3/target/cat.png"), enginetest::testPng());
    // Readable by a web server's worker, like every folder on the way.
    for (const auto& e : fs::recursive_directory_iterator(server)) {
        EXPECT_NE(e.status().permissions() & fs::perms::others_read, fs::perms::none) << e.path();
    }
    // The loop above starts with what is inside server, so the folder itself is checked here. A
    // folder needs the execute bit before others can reach anything in it.
    EXPECT_NE(fs::status(server).permissions() & fs::perms::others_exec, fs::perms::none);

    auto opened = engine::ResourcePack::open(server / "Cards/V3/respack/cards.vpak3d");
    ASSERT_TRUE(opened) << opened.error().text();
    auto pack = *opened;
    EXPECT_EQ(pack->names(), (std::vector<std::string>{"meow", "cat_model", "CatManager"}));
    EXPECT_EQ(pack->kindOf("cat_model"), "template");

    const fs::path packaged = root / "packaged";
    // The base set's files lie at the top of the packaged folder without a version folder, while
    // its config and file list go under NormalRes. Cards has no files here, though the copied
    // updateconfig.json still names it.
    EXPECT_EQ(filesBelow(packaged),
              (std::vector<std::string>{"NormalRes/config.json", "NormalRes/versionctrl.xml", "deployment.json",
                                        "json/settings.json", "respack/base.vpak3d", "txt/hello.txt",
                                        "updateconfig.json", "updatesetting.json", "xml/artresmanager.xml",
                                        "xml/contentgroup.xml", "xml/displayinfo_cards.xml", "xml/menu.xml",
                                        "xml/resourcebinder.xml"}));
    // Version is the --app-version given to the build, 0.9, and not the 2.0 of content.json.
    EXPECT_EQ(json::parse(text(packaged / "updatesetting.json")),
              json({{"Version", "0.9"}, {"ConfigPath", url() + "updateconfig.json"}}));
    EXPECT_EQ(readFile(packaged / "updateconfig.json"), readFile(server / "updateconfig.json"));
    EXPECT_EQ(readFile(packaged / "NormalRes/config.json"), readFile(server / "NormalRes/config.json"));
    // The listed paths count from the top of the packaged folder, not from NormalRes where the
    // list itself lies, so packaged is passed as the files' root.
    EXPECT_EQ(checkVersionFile(packaged / "NormalRes/versionctrl.xml", packaged).size(), 8u);
    EXPECT_EQ(text(packaged / "deployment.json"), text(root / "static/deployment.json"));

    // A second build replaces the outputs with the same bytes and leaves no temp folder.
    auto before = readFile(server / "Cards/V3/respack/cards.vpak3d");
    // A foreign file inside the earlier output shows that the folder is replaced as a whole and
    // not updated in place. The source is unchanged, so the same versions may be built again.
    write(root / "server/stale.txt", "old");
    r = build(root / "src");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(server / "Cards/V3/respack/cards.vpak3d"), before);
    EXPECT_FALSE(fs::exists(server / "stale.txt"));
    EXPECT_EQ(topEntries(), (std::set<std::string>{"packaged", "server", "src", "static"}));
}

TEST_F(ContentToolTest, RefusesBadSourcesWithExit2AndWritesNothing) {
    // A good build comes first, so each bad source meets published outputs that it could damage.
    // The file lists and the bytes of updateconfig.json taken here are what must survive every
    // case.
    ASSERT_EQ(build(root / "src").status, 0);
    const auto serverBefore = filesBelow(root / "server");
    const auto packagedBefore = filesBelow(root / "packaged");
    const auto configBefore = readFile(root / "server/updateconfig.json");

    // Each case starts from the good source, applies change to it and looks for message somewhere
    // in the output. Other problems may be printed beside it, since one edit can break several
    // names.
    struct Bad {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::string message;  // the file and the problem
    } bad[] = {
        {"malformed content.json", [](const fs::path& s) { write(s / "content.json", "{ \"sets\": ["); },
         "content.json: is not valid JSON"},
        {"missing content.json", [](const fs::path& s) { fs::remove(s / "content.json"); }, "content.json: is missing"},
        {"missing set folder", [](const fs::path& s) { fs::remove_all(s / "Cards"); },
         "Cards: is missing (the folder of set \"Cards\")"},
        {"duplicate key",
         [](const fs::path& s) {
             // The key names the set's folder on the server, so two sets with one key would write
             // to the same place. The differing versions do not make them distinct.
             write(s / "content.json", R"({ "version": "1", "sets": [ { "key": "NormalRes", "version": "1", "folder": "base" },
                 { "key": "Cards", "version": "1" }, { "key": "Cards", "version": "2" } ] })");
         },
         "content.json: the key \"Cards\" is used twice"},
        {"unsafe set folder",
         [](const fs::path& s) {
             // The folder is taken relative to the source, and ../base would lead out of it.
             write(s / "content.json", R"({ "version": "1", "sets": [ { "key": "NormalRes", "version": "1", "folder": "../base" } ] })");
         },
         "content.json: set \"NormalRes\": unsafe folder \"../base\""},
        {"no base set",
         [](const fs::path& s) { write(s / "content.json", R"({ "version": "1", "sets": [ { "key": "Cards", "version": "1" } ] })"); },
         "content.json: has no set \"NormalRes\""},
        {"pack asset file missing", [](const fs::path& s) { fs::remove(s / "Cards/packs/cards/meow.wav"); },
         "meow.wav: is missing (asset \"meow\" of pack.json)"},
        {"duplicate asset name",
         [](const fs::path& s) {
             // The two entries differ in kind, sprite and texture, and are still refused: within a
             // pack an asset is known by its name alone.
             write(s / "base/packs/base/pack.json", R"({ "assets": [ { "name": "icon", "kind": "sprite", "file": "icons/icon.png" },
                 { "name": "icon", "kind": "texture", "file": "icons/icon.png" } ] })");
         },
         "pack.json: the asset name \"icon\" is used twice"},
        {"unsafe asset path",
         [](const fs::path& s) {
             // Seen from base/packs/base this path leads to base/xml/menu.xml, which does exist.
             // The refusal therefore comes from the path leaving the pack's folder and not from a
             // missing file.
             write(s / "base/packs/base/pack.json", R"({ "assets": [ { "name": "icon", "kind": "sprite", "file": "../../xml/menu.xml" } ] })");
         },
         "pack.json: asset \"icon\": unsafe file path \"../../xml/menu.xml\""},
        {"unknown asset kind",
         [](const fs::path& s) {
             write(s / "base/packs/base/pack.json", R"({ "assets": [ { "name": "icon", "kind": "picture", "file": "icons/icon.png" } ] })");
         },
         "pack.json: asset \"icon\": unknown kind \"picture\""},
        {"pack folder without pack.json", [](const fs::path& s) { fs::remove(s / "Cards/packs/cards/pack.json"); },
         "cards/pack.json: is missing"},
        {"malformed template", [](const fs::path& s) { write(s / "Cards/packs/cards/cat_model.json", "{ \"children\": 3 }"); },
         "cat_model.json: is not a valid object template"},
        {"nested folder", [](const fs::path& s) { write(s / "base/xml/more/extra.xml", "<root/>"); },
         "xml/more: is a nested folder"},
        {"stray folder", [](const fs::path& s) { write(s / "Cards/docs/readme.txt", "x"); },
         "Cards/docs: is not part of a set"},
        {"malformed XML table", [](const fs::path& s) { write(s / "base/xml/menu.xml", "<root><info id=\"1\"></root>"); },
         "xml/menu.xml: the XML text is not well-formed"},
        {"malformed JSON table", [](const fs::path& s) { write(s / "base/json/settings.json", "{ a: 1 }"); },
         "json/settings.json: is not valid JSON"},
        {"wrong table extension", [](const fs::path& s) { write(s / "base/txt/notes.md", "x"); },
         "txt/notes.md: is in txt/ but does not end in \".txt\""},
        // What a device would only find out too late: every name the app follows must resolve.
        {"target differing in case",
         [](const fs::path& s) { fs::rename(s / "Cards/target/cat.png", s / "Cards/target/Cat.png"); },
         "displayinfo_cards.xml: row id=\"1\": target file \"cat.png\": not there; \"Cat.png\" differs in case"},
        {"missing target",
         [](const fs::path& s) { fs::remove(s / "Cards/target/cat.png"); },
         "displayinfo_cards.xml: row id=\"1\": target file \"cat.png\": no set has target/cat.png"},
        {"unknown icon",
         [](const fs::path& s) { write(s / "base/xml/menu.xml", R"(<root><info id="1" icon="nope" groupids="1" /></root>)"); },
         "menu.xml: row id=\"1\": icon \"nope\" (icon): it is neither in the asset table (artresmanager) nor a built-in "
         "resource (UIIcon/nope)"},
        {"unknown group",
         [](const fs::path& s) { write(s / "base/xml/menu.xml", R"(<root><info id="1" icon="icon" groupids="1,7" /></root>)"); },
         "menu.xml: row id=\"1\": group \"7\" (groupids): no content group has this id"},
        {"unknown manager template",
         [](const fs::path& s) { write(s / "base/xml/contentgroup.xml", R"(<root><info id="1" name="Cards" logicScene="DogManager" /></root>)"); },
         "contentgroup.xml: row id=\"1\": model template \"DogManager\" (logicScene): it is neither in the asset table"},
        {"group of no set",
         [](const fs::path& s) {
             // A group's name must be the key of a set, because that is where its products are
             // found. Group 1 passes as Cards, and Dogs matches no key.
             write(s / "base/xml/contentgroup.xml", R"(<root><info id="1" name="Cards" logicScene="CatManager" />
                 <info id="2" name="Dogs" /></root>)");
         },
         "contentgroup.xml: row id=\"2\": group \"Dogs\" (name): no set has this key in content.json"},
        {"one product id for two groups' products",
         [](const fs::path& s) {
             // Both groups carry the name Cards so that each of them resolves to a set, which
             // leaves the shared product id as the matter under test.
             write(s / "base/xml/contentgroup.xml", R"(<root><info id="1" name="Cards" logicScene="CatManager" />
                 <info id="2" name="Cards" logicScene="CatManager" /></root>)");
             // Rows 1 and 2 share productId 7 within group 1, and the expected message does not
             // object to that. Row 3 uses the same id in group 2 and is the one reported, with row
             // 1 named as the first use.
             write(s / "base/xml/displayinfo_cards.xml", R"(<root>
                 <info id="1" group="1" index="1" name="cat" targetfile="png" type="image" productId="7" />
                 <info id="2" group="1" index="2" name="cat2" targetfile="png" type="image" productId="7" />
                 <info id="3" group="2" index="1" name="cat3" targetfile="png" type="image" productId="7" /></root>)");
         },
         "displayinfo_cards.xml: row id=\"3\": productId \"7\" is also used in displayinfo_cards.xml (row id=\"1\") of group "
         "\"1\": the reports of the two products cannot be told apart"},
        {"asset in a pack that lacks it",
         [](const fs::path& s) { write(s / "base/xml/artresmanager.xml", R"(<root><info name="icon" abname="cards" /></root>)"); },
         "artresmanager.xml: row name=\"icon\": asset \"icon\" is not in pack \"cards\""},
        {"unknown pack", [](const fs::path& s) { cardsBinder(s, R"(respack="cards,kites" txt="cat")"); },
         "resourcebinder.xml: row name=\"Cards\": binder \"Cards\": no set has the pack \"kites\""},
        {"unknown table", [](const fs::path& s) { cardsBinder(s, R"(respack="cards" txt="cat,dog")"); },
         "resourcebinder.xml: row name=\"Cards\": binder \"Cards\": no set has the table txt/dog.txt"},
        {"catalog table not in the start-up binder",
         [](const fs::path& s) {
             // displayinfo_cards.xml is still on disk and valid. What is missing is its name in
             // the xml list of the NormalRes row, and without that start-up would not have the
             // table it reads.
             write(s / "base/xml/resourcebinder.xml", R"(<root><info name="NormalRes" respack="base" xml="artresmanager,menu,contentgroup" />
                 <info name="Cards" respack="cards" txt="cat" /></root>)");
         },
         "binder \"NormalRes\" does not list the table \"displayinfo_cards\", which start-up reads"},
        {"unknown animator controller",
         [](const fs::path& s) {
             // The Animator sits on the child and not on the root object, so the check has to go
             // down through the template's children to find the controller's name.
             write(s / "Cards/packs/cards/cat_model.json", R"({ "name": "cat_model", "children": [ { "name": "Body",
                 "components": [ { "type": "Animator", "fields": { "controller": "cat_animator" } } ] } ] })");
         },
         "pack.json: asset \"cat_model\": its animator controller \"cat_animator\" is in no pack"},
        {"the same asset name in two packs",
         [](const fs::path& s) {
             // The asset table has one row for a name, with one pack in abname. With icon in both
             // base and cards, that row could point to only one of them.
             enginetest::writeFile(s / "Cards/packs/cards/icon.png", enginetest::testPng());
             write(s / "Cards/packs/cards/pack.json", R"({ "assets": [
                 { "name": "meow", "kind": "audio", "file": "meow.wav" }, { "name": "icon", "kind": "sprite", "file": "icon.png" },
                 { "name": "cat_model", "kind": "template", "file": "cat_model.json" },
                 { "name": "CatManager", "kind": "template", "file": "CatManager.json" } ] })");
         },
         "asset \"icon\" is also in pack \"base\": the asset table can place a name in one pack only"},
        {"broken picture", [](const fs::path& s) { write(s / "base/packs/base/icons/icon.png", "\x89PNG\r\n\x1a\nnot a picture"); },
         "icons/icon.png: is not a valid sprite"},
        {"broken sound", [](const fs::path& s) { write(s / "Cards/packs/cards/meow.wav", "RIFF....WAVEnot a sound"); },
         "meow.wav: is not a valid audio"},
        {"a version that is no version",
         [](const fs::path& s) {
             write(s / "content.json", R"({ "version": "2.0", "sets": [ { "key": "NormalRes", "version": "1.0", "folder": "base" },
                 { "key": "Cards", "version": "banana" } ] })");
         },
         "content.json: set \"Cards\": the version \"banana\" is not a version"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        const fs::path src = root / "bad";
        // The source is written afresh for each case, so one case's damage cannot hide or cause
        // the message of the next.
        fs::remove_all(src);
        writeSource(src);
        b.change(src);
        auto r = build(src);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(b.message), std::string::npos) << r.out;
        // A refusal must leave the earlier outputs alone. The file lists show that nothing was
        // added or lost, the bytes of updateconfig.json that it was not rewritten, and the top
        // entries that no working folder stayed behind.
        EXPECT_EQ(filesBelow(root / "server"), serverBefore);
        EXPECT_EQ(filesBelow(root / "packaged"), packagedBefore);
        EXPECT_EQ(readFile(root / "server/updateconfig.json"), configBefore);
        EXPECT_EQ(topEntries(), (std::set<std::string>{"bad", "packaged", "server", "src", "static"}));
    }

    // An output folder that is not an earlier output is never replaced.
    write(root / "other/keep.txt", "mine");
    auto r = runTool("build " + (root / "src").string() + " --server " + (root / "other").string() + " --server-url " + url());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("other: exists and is not an output of ostrel-content"), std::string::npos) << r.out;
    EXPECT_EQ(filesBelow(root / "other"), (std::vector<std::string>{"keep.txt"}));
    // The address is refused before anything is made: x is absent from the list of top entries at
    // the end of the test.
    r = runTool("build " + (root / "src").string() + " --server " + (root / "x").string() + " --server-url ftp://h/");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--server-url must be a file://, http:// or https:// address, got \"ftp://h/\""),
              std::string::npos) << r.out;
    r = runTool("build " + (root / "src").string() + " --server-url " + url());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--server is needed"), std::string::npos) << r.out;
    EXPECT_EQ(topEntries(), (std::set<std::string>{"bad", "other", "packaged", "server", "src", "static"}));
}

TEST_F(ContentToolTest, EveryProblemIsOneLineAndAllComeAtOnce) {
    // Three files are damaged and five lines are expected. The picture accounts for one line and
    // the two menu rows for one each. The broken sound gives two: the file itself is refused, and
    // as it then does not get into the pack, the asset table's row for meow points to nothing.
    fs::remove(root / "src/Cards/target/cat.png");
    write(root / "src/base/xml/menu.xml", R"(<root><info id="1" icon="nope" groupids="1" />
        <info id="2" icon="icon" groupids="9" /></root>)");
    write(root / "src/Cards/packs/cards/meow.wav", "not a sound");
    auto r = build(root / "src");
    EXPECT_EQ(r.status, 2) << r.out;
    std::vector<std::string> lines;
    // Splits the output into lines and drops empty ones. When no newline is left, find gives npos
    // and min turns it into the end of the text, so a last line without a newline is kept. For
    // "a\n\nb" the steps start at 0, 2 and 3, and give a, nothing and b.
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = std::min(r.out.find('\n', at), r.out.size());
        if (end > at) lines.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    // This must stop the test on failure, since the lines below are read by index.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // Pack problems come first and table problems after them, with the asset table before the menu
    // and the display infos last. The order is part of what is expected here.
    EXPECT_NE(lines[0].find("meow.wav: is not a valid audio"), std::string::npos) << r.out;
    EXPECT_NE(lines[1].find("artresmanager.xml: row name=\"meow\": asset \"meow\" is not in pack \"cards\""),
              std::string::npos) << r.out;
    EXPECT_NE(lines[2].find("menu.xml: row id=\"1\": icon \"nope\""), std::string::npos) << r.out;
    EXPECT_NE(lines[3].find("menu.xml: row id=\"2\": group \"9\""), std::string::npos) << r.out;
    EXPECT_NE(lines[4].find("displayinfo_cards.xml: row id=\"1\": target file \"cat.png\""), std::string::npos) << r.out;
    // No build has succeeded in this test, so neither server nor packaged may exist at all.
    EXPECT_EQ(topEntries(), (std::set<std::string>{"src", "static"}));
}

TEST_F(ContentToolTest, VersionsRiseAndARemovedSetIsNamed) {
    // Rewrites content.json with another version of Cards. NormalRes stays at 1.0 and its files
    // stay as they are until the last part, so Cards alone decides whether a build passes.
    auto contentWith = [&](const std::string& cards, bool withCards = true) {
        std::string sets = R"({ "key": "NormalRes", "version": "1.0", "folder": "base" })";
        if (withCards) sets += R"(, { "key": "Cards", "version": ")" + cards + R"(" })";
        write(root / "src/content.json", R"({ "version": "2.0", "sets": [ )" + sets + " ] }");
    };
    // Builds the server folder without a packaged one. extra is appended straight after the
    // address, so it has to begin with a space.
    auto serverBuild = [&](const std::string& extra = "") {
        return runTool("build " + (root / "src").string() + " --server " + (root / "server").string() + " --server-url " +
                       url() + extra);
    };
    contentWith("1.0.0");
    ASSERT_EQ(serverBuild().status, 0);
    // The file and the version change together, because changed files under a published version
    // would be refused.
    write(root / "src/Cards/txt/cat.txt", "喵喵");
    contentWith("1.0.1");
    ASSERT_EQ(serverBuild().status, 0);
    // Back to 1.0.0 with other files: devices that still hold 1.0.0 would never fetch them.
    write(root / "src/Cards/txt/cat.txt", "喵喵喵");
    for (const char* lower : {"1.0.0", "0.9", "1.0.1.0", "1"}) {
        SCOPED_TRACE(lower);
        contentWith(lower);
        auto r = serverBuild();
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(std::string("set \"Cards\": the version ") + lower + " does not rise above 1.0.1"),
                  std::string::npos) << r.out;
        // The server must still offer 1.0.1 after each refusal, which also means that the next
        // round is measured against the same version.
        EXPECT_EQ(json::parse(text(root / "server/Cards/config.json"))["Version"], "1.0.1");
    }
    contentWith("1.0.2");
    ASSERT_EQ(serverBuild().status, 0);

    // A set taken out of content.json is named, and goes only on purpose.
    write(root / "src/base/xml/resourcebinder.xml", R"(<root>
        <info name="NormalRes" respack="base" xml="artresmanager,menu,contentgroup" /></root>)");
    write(root / "src/base/xml/menu.xml", R"(<root><info id="1" name="更多" web="https://example.org/" /></root>)");
    write(root / "src/base/xml/contentgroup.xml", "<root/>");
    write(root / "src/base/xml/artresmanager.xml", R"(<root><info name="icon" abname="base" /></root>)");
    fs::remove(root / "src/base/xml/displayinfo_cards.xml");
    // The base tables have just changed, so NormalRes rises to 1.1. Without that it would be
    // refused for changing under its published version.
    write(root / "src/content.json", R"({ "version": "2.0", "sets": [ { "key": "NormalRes", "version": "1.1", "folder": "base" } ] })");
    auto refused = serverBuild();
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("the set \"Cards\" (published as 1.0.2) is no longer listed: building would remove it"),
              std::string::npos) << refused.out;
    // The refusal must leave the published set in place. The same build with --replace-published
    // then removes it and says so.
    EXPECT_TRUE(fs::exists(root / "server/Cards/config.json"));
    auto removed = serverBuild(" --replace-published");
    ASSERT_EQ(removed.status, 0) << removed.out;
    EXPECT_NE(removed.out.find("  Cards 1.0.2: removed from the server\n"), std::string::npos) << removed.out;
    EXPECT_FALSE(fs::exists(root / "server/Cards"));
}

TEST_F(ContentToolTest, EachOutputKindIsKnownByItsOwnMarkerAndTheOtherKindIsRefused) {
    // Makes one good output of each kind. Both hold updateconfig.json, so that file cannot tell
    // them apart, and the tool has to look for one that a single kind has, such as
    // updatesetting.json.
    ASSERT_EQ(build(root / "src").status, 0);
    const auto packagedBefore = filesBelow(root / "packaged");
    const auto serverBefore = filesBelow(root / "server");
    // --server at the packaged folder (which holds updateconfig.json too) would lose deployment.json.
    auto r = runTool("build " + (root / "src").string() + " --server " + (root / "packaged").string() +
                     " --server-url " + url());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("packaged: is a packaged data folder (it holds updatesetting.json), not a content-server folder"),
              std::string::npos)
        << r.out;
    // Here --server is a new folder and only --packaged is wrong. As other must not exist
    // afterwards, both targets have to be checked before either is written.
    r = runTool("build " + (root / "src").string() + " --server " + (root / "other").string() + " --server-url " + url() +
                " --packaged " + (root / "server").string());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("server: is a content-server folder"), std::string::npos) << r.out;
    EXPECT_EQ(filesBelow(root / "packaged"), packagedBefore);
    EXPECT_EQ(filesBelow(root / "server"), serverBefore);
    EXPECT_FALSE(fs::exists(root / "other"));
}

TEST_F(ContentToolTest, APublishedVersionNeverChangesUnlessReplacedOnPurpose) {
    auto first = build(root / "src");
    ASSERT_EQ(first.status, 0) << first.out;
    // The report counts and names the files of a set, sorted by path, unlike the order in
    // versionctrl.xml. The indentation is compared too, with two spaces before a set and four
    // before its files.
    EXPECT_NE(first.out.find("  NormalRes 1.0 (new): 8 added, 0 changed, 0 removed\n"
                             "    added: json/settings.json, respack/base.vpak3d, txt/hello.txt, xml/artresmanager.xml, "
                             "xml/contentgroup.xml, xml/displayinfo_cards.xml, xml/menu.xml, xml/resourcebinder.xml\n"),
              std::string::npos)
        << first.out;
    const auto menuBefore = readFile(root / "server/NormalRes/V1.0/xml/menu.xml");

    // Changed, added and removed files under the published versions: refused, nothing written.
    write(root / "src/base/xml/menu.xml", R"(<root><info id="1" name="猫卡片" icon="icon" groupids="1" /></root>)");
    write(root / "src/base/txt/more.txt", "more");
    fs::remove(root / "src/Cards/txt/cat.txt");
    // With cat.txt gone, the Cards row must stop listing it, or the build would be refused for a
    // table that no set has. The binder table belongs to the base set, so this makes
    // xml/resourcebinder.xml a second changed file of NormalRes.
    cardsBinder(root / "src", R"(respack="cards")");
    auto refused = build(root / "src");
    EXPECT_EQ(refused.status, 2) << refused.out;
    // Both sets are reported in one run. NormalRes has two changed files and an added one, while
    // Cards has lost a file, which counts as a change just as much.
    EXPECT_NE(refused.out.find("set \"NormalRes\" changed without a new version (changed: xml/menu.xml, "
                               "xml/resourcebinder.xml; added: txt/more.txt): raise the version of NormalRes (published "
                               "as 1.0)"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("set \"Cards\" changed without a new version (removed: txt/cat.txt): raise the "
                               "version of Cards"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(readFile(root / "server/NormalRes/V1.0/xml/menu.xml"), menuBefore);
    EXPECT_EQ(topEntries(), (std::set<std::string>{"packaged", "server", "src", "static"}));

    // A raised version goes through and says what changed against the one it follows.
    write(root / "src/content.json", R"({ "version": "2.0", "sets": [
        { "key": "NormalRes", "version": "1.1", "folder": "base" },
        { "key": "Cards", "version": "3" } ] })");
    // Raising NormalRes does not help while Cards still differs under version 3. One refused set
    // stops the whole build, so NormalRes 1.1 is not published yet and the next report still
    // compares with 1.0.
    auto raisedOne = build(root / "src");
    EXPECT_EQ(raisedOne.status, 2) << "Cards is still changed under 3:\n" << raisedOne.out;
    // The option lets Cards keep its number with other files. Its line therefore has no earlier
    // version in it, whereas NormalRes is shown as 1.1 after 1.0.
    auto replaced = runTool("build " + (root / "src").string() + " --server " + (root / "server").string() +
                            " --server-url " + url() + " --replace-published");
    ASSERT_EQ(replaced.status, 0) << replaced.out;
    EXPECT_NE(replaced.out.find("  NormalRes 1.1 (was 1.0): 1 added, 2 changed, 0 removed\n"
                                "    added: txt/more.txt\n    changed: xml/menu.xml, xml/resourcebinder.xml\n"),
              std::string::npos)
        << replaced.out;
    EXPECT_NE(replaced.out.find("  Cards 3: 0 added, 0 changed, 1 removed\n    removed: txt/cat.txt\n"),
              std::string::npos)
        << replaced.out;
    // The server now matches the source, so the same build passes without the option.
    auto again = runTool("build " + (root / "src").string() + " --server " + (root / "server").string() +
                         " --server-url " + url());
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("  NormalRes 1.1: unchanged\n  Cards 3: unchanged\n"), std::string::npos) << again.out;

    // A published list no build makes (here a path outside the set's folders) is damage that no
    // device can have installed: it is replaced.
    write(root / "server/Cards/V3/versionctrl.xml",
          R"(<root><info resPath="../cat.png" md5="0123456789abcdef0123456789abcdef" /></root>)");
    auto repaired = runTool("build " + (root / "src").string() + " --server " + (root / "server").string() +
                            " --server-url " + url());
    ASSERT_EQ(repaired.status, 0) << repaired.out;
    EXPECT_NE(repaired.out.find("  Cards 3 (its damaged file list on the server replaced): 2 added"), std::string::npos)
        << repaired.out;
}

TEST_F(ContentToolTest, TheDemoContentBuildsAndHoldsWhatItsTablesName) {
    auto r = runTool("build " OSTREL_SOURCE_DIR "/content/demo --server " + (root / "server").string() + " --server-url " +
                     url() + " --packaged " + (root / "packaged").string() + " --packaged-files " OSTREL_SOURCE_DIR
                     "/data/packaged");
    ASSERT_EQ(r.status, 0) << r.out;
    auto config = json::parse(text(root / "server/updateconfig.json"));
    std::vector<std::string> keys;
    const json source = json::parse(text(OSTREL_SOURCE_DIR "/content/demo/content.json"));
    // The keys are read from the demo's own source, so adding a set to it does not break the
    // comparison with UpdatePaths. Only the first three are fixed by name below.
    for (const auto& set : source["sets"]) keys.push_back(set["key"]);
    ASSERT_EQ(config["UpdatePaths"], json(keys));
    ASSERT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3), (std::vector<std::string>{"NormalRes", "AnimalCard", "SeasonCard"}));

    // Every set's files, by set; every pack's asset names.
    std::map<std::string, std::set<std::string>> files;
    std::set<std::string> assets;
    for (const auto& key : keys) {
        auto set = json::parse(text(root / "server" / key / "config.json"));
        // The folder's name contains the version, so it is taken from the set's config.json and
        // the test goes on working when a version is raised.
        fs::path base = root / "server" / key / ("V" + set["Version"].get<std::string>());
        for (const auto& p : checkVersionFile(base / "versionctrl.xml", base)) {
            files[key].insert(p);
            if (p.starts_with("respack/")) {
                // A pack that cannot be opened becomes null and stops the test here. The asset
                // names of all sets go into one collection, because the asset table of the base
                // set also places the assets of the other sets.
                auto pack = engine::ResourcePack::open(base / p).valueOr(nullptr);
                ASSERT_TRUE(pack) << p;
                for (const auto& n : pack->names()) assets.insert(n);
            }
        }
    }
    // The binders name only tables and packs of their own sets; NormalRes carries the catalog.
    auto binders = XMLHandle::givexmlfortableStringID(text(root / "packaged/xml/resourcebinder.xml"), "name");
    for (const auto& key : keys) EXPECT_TRUE(binders.contains(key)) << key;
    for (const auto& [key, row] : binders) {
        // Each row's respack and xml cells are lists separated by commas, and folder and ending
        // turn a name into the path used in the set's file list.
        for (const auto& [column, folder, ext] : {std::tuple{"respack", "respack/", ".vpak3d"}, {"xml", "xml/", ".xml"}}) {
            std::string text = cell(row, column);
            // The loop also runs once for an empty cell: the name is then empty and
            // respack/.vpak3d is looked up, so a row without packs or tables fails. For "a,b" it
            // takes a at 0 and b at 2, and stops as 4 is beyond the size of 3.
            for (std::size_t at = 0; at <= text.size();) {
                std::size_t comma = std::min(text.find(',', at), text.size());
                std::string name = text.substr(at, comma - at);
                EXPECT_TRUE(files[key].count(folder + name + ext)) << key << " lists " << name;
                at = comma + 1;
            }
        }
    }
    // The app needs these tables before it knows about other sets, so they must be in the base
    // set.
    for (const auto& t : {"artresmanager", "menu", "contentgroup", "resourcebinder"}) {
        EXPECT_TRUE(files["NormalRes"].count("xml/" + std::string(t) + ".xml")) << t;
    }
    // Every asset of the asset table is in a pack; every display info has its target image.
    for (const auto& [name, row] : XMLHandle::givexmlfortableStringID(text(root / "packaged/xml/artresmanager.xml"), "name")) {
        EXPECT_TRUE(assets.count(name)) << name;
    }
    auto infos = XMLHandle::givexmlfortableStringID(text(root / "packaged/xml/displayinfo_animalcard.xml"), "name");
    EXPECT_EQ(infos.size(), 3u);
    for (const auto& [name, row] : infos) {
        EXPECT_EQ(cell(row, "type"), "image");
        // A target's file name is the row's name, a dot and its targetfile cell. The table is read
        // from the packaged folder, but the pictures are looked for in the set's files on the
        // server.
        EXPECT_TRUE(files["AnimalCard"].count("target/" + name + "." + cell(row, "targetfile"))) << name;
    }
    // The later products bring their display infos with their own sets, each with its targets;
    // the web-link menu has no groups.
    const struct {
        // Each entry gives a set, its display info table and the number of products expected in
        // it. Adding a product to one of these demo sets means changing the number here.
        const char* key;
        const char* table;
        std::size_t products;
    } products[] = {{"SeasonCard", "displayinfo_seasoncard", 4},
                    {"KiteCard", "displayinfo_kitecard", 2},
                    {"SkyCalendar", "displayinfo_skycalendar", 2},
                    {"AerospaceMouse", "displayinfo_aerospacemouse", 2},
                    {"DinosaurBox", "displayinfo_dinosaurbox", 4}};
    for (const auto& p : products) {
        auto set = json::parse(text(root / "server" / p.key / "config.json"));
        const fs::path base = root / "server" / p.key / ("V" + set["Version"].get<std::string>());
        // These tables are read from the set's own folder on the server, unlike the animal cards
        // above, whose table comes with the packaged catalog.
        auto infos = XMLHandle::givexmlfortableStringID(text(base / "xml" / (std::string(p.table) + ".xml")), "name");
        EXPECT_EQ(infos.size(), p.products) << p.key;
        for (const auto& [name, row] : infos) {
            EXPECT_TRUE(files[p.key].count("target/" + name + "." + cell(row, "targetfile"))) << name;
        }
    }
    // The colouring pages' display infos come with the catalog; their pages with their own set.
    auto pages = XMLHandle::givexmlfortableStringID(text(root / "packaged/xml/displayinfo_colouringpages.xml"), "name");
    EXPECT_EQ(pages.size(), 4u);
    for (const auto& [name, row] : pages) {
        EXPECT_TRUE(files["ColouringPages"].count("target/" + name + "." + cell(row, "targetfile"))) << name;
    }
    // The space after the underscore in the first name is part of the file's name and has to match
    // exactly.
    for (const auto& t : {"tutule_ airplane", "tutule_dinosaur", "tutule_ocean"}) {
        EXPECT_TRUE(files["ColouringPages"].count("xml/" + std::string(t) + ".xml")) << t;
    }
    auto menus = XMLHandle::givexmlfortableStringID(text(root / "packaged/xml/menu.xml"), "id");
    ASSERT_EQ(menus.size(), 8u);
    // cell gives an empty string for a missing column as well, so this fails both when menu 3 has
    // no web cell and when the cell is blank.
    EXPECT_FALSE(cell(menus.at("3"), "web").empty());
    // This file comes from the folder given as --packaged-files and not from the demo content.
    EXPECT_TRUE(fs::is_regular_file(root / "packaged/deployment.json"));
}

}  // namespace

namespace {

// This test does not run the tool. It reads demo content that must already lie in the build
// folder, and so fails if that has not been made.
TEST(ContentToolDemoTest, TheAppRunsOnTheBuiltDemoContentByDefault) {
    const fs::path demo = fs::path(OSTREL_BINARY_DIR) / "demo/packaged";
    ASSERT_TRUE(fs::is_regular_file(demo / "updatesetting.json"));
    // An app started without other options takes its packaged data from this folder. The default
    // and the place where the demo is built must stay the same path.
    EXPECT_EQ(Com::Ostrel::App::defaultPackagedFolder(), demo);
    auto setting = json::parse(text(demo / "updatesetting.json"));
    // The packaged folder points to the server folder built beside it by an absolute file address,
    // so the demo needs no web server and stops working if the build folder is moved.
    EXPECT_EQ(setting["ConfigPath"], "file://" + (fs::path(OSTREL_BINARY_DIR) / "demo/server/updateconfig.json").string());
}

}  // namespace
