// ostrel-content's model commands as a process: inspect summarises models and refuses broken
// ones, preview draws a model framed (posed by an animation when asked), and packs check the
// models they hold.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stb/stb_image.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "tests/fixtures/GltfFiles.h"
#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;

testfixtures::CommandResult runTool(const std::string& args) {
    return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-content " + args);
}

// The pixels lie row by row from the top, four bytes each, so rgba holds w * h * 4 bytes. A
// default Picture is 0 by 0 with no bytes, so tests assert the size before they read a pixel.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    // The position must lie inside the picture, as nothing checks it. In a picture 200 wide, pixel
    // (100, 80) starts at byte (80 * 200 + 100) * 4 = 64400. The alpha byte is left out, so
    // colours compare by red, green and blue alone.
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // How many pixels are exactly this colour.
    int count(std::array<int, 3> c) const {
        int n = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) n += at(x, y) == c;
        }
        return n;
    }
};

Picture load(const fs::path& file) {
    Picture pic;
    int n = 0;
    // The last argument makes stb return four channels whatever the file has, which the indexing
    // in at() relies on. The file's own channel count lands in n and is not needed. On failure the
    // pointer is null and rgba stays empty.
    unsigned char* data = stbi_load(file.c_str(), &pic.w, &pic.h, &n, 4);
    if (data) {
        pic.rgba.assign(data, data + static_cast<std::size_t>(pic.w) * pic.h * 4);
        stbi_image_free(data);
    }
    return pic;
}

class ContentToolModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the name one after the other, so leftovers are removed before the folder
        // is made.
        dir = fs::temp_directory_path() / ("ostrel-models-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ContentToolModelTest, InspectSummarisesASkinnedAnimatedModelAndRefusesBrokenOnes) {
    testfixtures::writeFile(dir / "strip.glb", testfixtures::skinnedStrip().glb());
    auto run = runTool("inspect " + (dir / "strip.glb").string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              R"({"kind":"model","meshes":1,"vertices":6,"triangles":4,"skins":1,"animations":[{"name":"Wave","length":2.0},)"
              R"({"name":"Hop","length":0.5},{"name":"Grow","length":1.0}]})"
              "\n");
    // A .gltf beside its buffer file reads the same.
    testfixtures::GltfBuilder b = testfixtures::texturedBox();
    // The uri is percent-encoded as glTF asks, so the tool has to decode "box%20data.bin" to find
    // the file "box data.bin" written below.
    b.doc["buffers"] = {{{"byteLength", b.bin.size()}, {"uri", "box%20data.bin"}}};
    testfixtures::writeFile(dir / "box.gltf", b.gltf());
    testfixtures::writeFile(dir / "box data.bin", b.bin);
    run = runTool("inspect " + (dir / "box.gltf").string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(R"("meshes":1,"vertices":24,"triangles":12,"skins":0,"animations":[])"), std::string::npos) << run.out;

    auto broken = testfixtures::skinnedStrip().glb();
    // A GLB header states the length of the whole file. With 16 bytes cut from the end, that
    // length no longer agrees with what is on disk.
    broken.resize(broken.size() - 16);
    testfixtures::writeFile(dir / "broken.glb", broken);
    run = runTool("inspect " + (dir / "broken.glb").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("broken.glb: the file is"), std::string::npos) << run.out;
    b.doc["buffers"] = {{{"byteLength", b.bin.size()}, {"uri", "../outside.bin"}}};
    testfixtures::writeFile(dir / "escape.gltf", b.gltf());
    run = runTool("inspect " + (dir / "escape.gltf").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("escape.gltf: it names the file \"../outside.bin\", which is refused"), std::string::npos) << run.out;
    run = runTool("inspect " + (dir / "missing.glb").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("missing.glb: there is no such file"), std::string::npos) << run.out;
    // notes.txt does not exist either, yet the expected message is about the kind of file: the
    // kind is judged before the disk is asked.
    run = runTool("inspect " + (dir / "notes.txt").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("inspect reads glTF models"), std::string::npos) << run.out;
}

TEST_F(ContentToolModelTest, PreviewShowsATexturedBoxWithItsTextureOnItsFaces) {
    testfixtures::writeFile(dir / "box.glb", testfixtures::texturedBox().glb());
    auto run = runTool("preview " + (dir / "box.glb").string() + " " + (dir / "box.png").string() + " --size 200x160");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("preview"), std::string::npos);
    const Picture pic = load(dir / "box.png");
    ASSERT_EQ(pic.w, 200);
    ASSERT_EQ(pic.h, 160);
    const std::array<int, 3> background = pic.at(0, 0);
    EXPECT_EQ(pic.at(199, 159), background) << "a plain background";
    // The front, the top and a side each show the texture's four colours (unlit, nearest).
    for (const auto& c : {std::array<int, 3>{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}) {
        // The count runs over the whole picture, so the bound is 450 of 32000 pixels, an average
        // of 150 on each of three faces. Colours must match exactly, hence unlit and unfiltered
        // drawing.
        EXPECT_GT(pic.count(c), 3 * 150) << c[0] << "," << c[1] << "," << c[2];
    }
    EXPECT_EQ(pic.at(100, 80)[0] + pic.at(100, 80)[1] + pic.at(100, 80)[2] > 0, true) << "the box is framed in the middle";
    // 200 * 160 * 9 / 10 is 28800, so at least 3201 pixels must differ from the background.
    EXPECT_LT(pic.count(background), 200 * 160 * 9 / 10) << "and fills a good part of the picture";
}

TEST_F(ContentToolModelTest, PreviewPosesTheModelByAnAnimationAtATime) {
    testfixtures::writeFile(dir / "strip.glb", testfixtures::skinnedStrip().glb());
    const std::string model = (dir / "strip.glb").string();
    auto run = runTool("preview " + model + " " + (dir / "rest.png").string() + " --size 96x96");
    ASSERT_EQ(run.status, 0) << run.out;
    // Wave is 2.0 seconds long, as the inspect test shows, so this asks for the pose at its very
    // end. Without --animation the first picture shows the model at rest.
    run = runTool("preview " + model + " " + (dir / "waved.png").string() + " --size 96x96 --animation Wave --time 2");
    ASSERT_EQ(run.status, 0) << run.out;
    const Picture rest = load(dir / "rest.png"), waved = load(dir / "waved.png");
    ASSERT_EQ(rest.w, 96);
    ASSERT_EQ(waved.w, 96);
    EXPECT_NE(rest.rgba, waved.rgba) << "the tip turned by 90 degrees";
    EXPECT_GT(waved.count({255, 255, 0}), 100);

    // The map runs the cases sorted by their arguments, not in the order written. They all name
    // the same output x.png, so the one check after the loop shows that no refused call wrote a
    // picture.
    for (const auto& [args, expected] : std::map<std::string, std::string>{
             {" --animation Fly", "no animation \"Fly\" (it has: Wave, Hop, Grow)"},
             {" --time 1", "--time needs --animation"},
             {" --animation Wave --time soon", "--time needs a number of seconds"},
             {" --size 0x10", "--size needs WIDTHxHEIGHT"},
             {" --colour red", "unknown option"}}) {
        run = runTool("preview " + model + " " + (dir / "x.png").string() + args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.out.find(expected), std::string::npos) << args << ": " << run.out;
    }
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    run = runTool("preview " + model + " " + (dir / "no-folder" / "x.png").string());
    // The arguments and the model are good here and only the writing fails, so the status is 1 and
    // not the 2 of refused input.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("cannot write screenshot"), std::string::npos) << run.out;
}

TEST_F(ContentToolModelTest, PacksRefuseModelsThatCannotBeRead) {
    fs::create_directories(dir / "src/NormalRes/packs/models");
    fs::create_directories(dir / "src/NormalRes/xml");
    testfixtures::writeFile(dir / "src/content.json",
                            std::string(R"({"version": "1.0.0", "sets": [{"key": "NormalRes", "version": "1.0.0"}]})"));
    // The strip is a GLB listed as a template, so this pack covers glTF files under both kinds,
    // and the strip is the one damaged later.
    testfixtures::writeFile(dir / "src/NormalRes/packs/models/pack.json",
                            std::string(R"({"assets": [{"name": "box", "kind": "model", "file": "box.glb"},
                                                      {"name": "strip", "kind": "template", "file": "strip.glb"}]})"));
    testfixtures::writeFile(dir / "src/NormalRes/packs/models/box.glb", testfixtures::texturedBox().glb());
    auto strip = testfixtures::skinnedStrip().glb();
    testfixtures::writeFile(dir / "src/NormalRes/packs/models/strip.glb", strip);
    // The catalog start-up reads, empty.
    testfixtures::writeFile(dir / "src/NormalRes/xml/resourcebinder.xml",
                            std::string(R"(<root><info name="NormalRes" respack="models" xml="artresmanager,menu,contentgroup" /></root>)"));
    for (const char* table : {"artresmanager", "menu", "contentgroup"}) {
        testfixtures::writeFile(dir / "src/NormalRes/xml" / (std::string(table) + ".xml"), std::string("<root/>"));
    }
    const std::string build = "build " + (dir / "src").string() + " --server " + (dir / "server").string() + " --server-url file://" +
                              (dir / "server").string() + "/";
    auto run = runTool(build);
    ASSERT_EQ(run.status, 0) << run.out;
    // The GLB header takes 12 bytes and the first chunk's header 8, so byte 30 is the eleventh of
    // the JSON. The file keeps its length, so the stated lengths still hold and only the content
    // is wrong.
    strip[30] ^= 0x55;  // inside the JSON chunk
    testfixtures::writeFile(dir / "src/NormalRes/packs/models/strip.glb", strip);
    run = runTool(build);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("strip.glb"), std::string::npos) << run.out;
    // Status 2 alone would not tell this refusal from others, so the message must name both the
    // file and the reason.
    EXPECT_NE(run.out.find("is not a valid model"), std::string::npos) << run.out;
}

}  // namespace
