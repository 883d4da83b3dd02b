// ostrel-content's target commands as a process: ratings of good and poor pictures, matches of
// a card in the generated camera frames, the build's warning for a poor target, and bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/assets/AssetJson.h"
#include "tests/engine/ArFixtures.h"
#include "tests/fixtures/RunCommand.h"

namespace fs = std::filesystem;

namespace {

// Joins the arguments to the binary's path with one space and adds no quoting, so a path passed in
// is expected to hold no spaces. The result's text carries the tool's warnings as well as its JSON
// line, which matters to callers that parse it.
testfixtures::CommandResult runTool(const std::string& args) {
    return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-content " + args);
}

// Parses the whole text as one JSON value, so warnings in front of it must be cut off first. A
// parse failure is recorded without ending the test and yields a null value; reading a number from
// a field of that null then throws, which ends the test.
nlohmann::ordered_json jsonLine(const std::string& out) {
    auto j = engine::AssetJson::read(out, "the tool's line");
    EXPECT_TRUE(j) << j.error().text() << ": " << out;
    return j ? *j : nlohmann::ordered_json();
}

// Gives each test an empty scratch folder for the pictures it generates.
class TargetToolTest : public ::testing::Test {
protected:
    // The process id and test name keep tests running at the same time out of each other's folder.
    // Removing it first clears what a crashed run with the same id may have left.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel-target-tool-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs after a failed test too, so generated pictures are not kept for a later look.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(TargetToolTest, RatesPicturesByHowWellTheTrackerRecognisesThem) {
    // Three pictures that fail in different ways. The flat one has no contrast at all. The
    // checkerboard has strong corners, but they all look alike: at (40, 0) the sum 1 + 0 is odd
    // and gives 230, at (40, 40) it is 2 and gives 20. The tiny one varies from pixel to pixel,
    // (1, 0) giving 37 and (0, 1) giving 91, so its size has to be what the hint names.
    enginetest::writePng(dir_ / "flat.png", 400, 300, [](int, int) { return 128; });
    enginetest::writePng(dir_ / "checker.png", 480, 480, [](int x, int y) { return (x / 40 + y / 40) % 2 ? 230 : 20; });
    enginetest::writePng(dir_ / "tiny.png", 20, 20, [](int x, int y) { return (x * 37 + y * 91) % 256; });
    struct Case {
        fs::path image;
        int minRating, maxRating;
        const char* hint;
    };
    const Case cases[] = {
        {enginetest::cardImage("tiger"), 4, 5, ""},
        {enginetest::cardImage("elephant"), 4, 5, ""},
        {dir_ / "flat.png", 0, 0, "too little texture"},
        {dir_ / "checker.png", 0, 1, "repetitive pattern"},
        {dir_ / "tiny.png", 0, 0, "too small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.string());
        auto r = runTool("target rate " + c.image.string());
        // A poor rating is still an answer: the tool exits 0 for the flat and tiny pictures as
        // well.
        ASSERT_EQ(r.status, 0) << r.out;
        auto j = jsonLine(r.out);
        EXPECT_GE(j["rating"].get<int>(), c.minRating);
        EXPECT_LE(j["rating"].get<int>(), c.maxRating);
        EXPECT_EQ(j["hint"], c.hint);
        EXPECT_TRUE(j["features"].is_number_integer());
    }
    // The loop asks only for some integer; this pins an exact count for one card, so a change to
    // the card picture or to how features are counted shows up here.
    EXPECT_EQ(jsonLine(runTool("target rate " + enginetest::cardImage("panda").string()).out)["features"], 1200);
}

TEST_F(TargetToolTest, FindsACardInAPhotoWithinTwoPixelsOfWhereTheGeneratorPutIt) {
    const auto truths = enginetest::frameTruths();
    for (const char* file : {"tiger_2.jpg", "panda_1.jpg", "elephant_3.jpg"}) {
        SCOPED_TRACE(file);
        const auto& truth = truths.at(file);
        auto r = runTool("target match " + enginetest::cardImage(truth.target).string() + " " +
                         enginetest::cardFrame(file).string());
        ASSERT_EQ(r.status, 0) << r.out;
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test. It compares raw text to hold the key order and spacing, which the parsed
        // value below would not reveal.
        EXPECT_EQ(r.out.rfind("{\"found\": true, \"name\": \"" + truth.target + "\", \"corners\": [[", 0), 0u) << r.out;
        auto j = jsonLine(r.out);
        // Checked before indexing, because a missing corner would otherwise turn into a null and
        // throw on conversion instead of failing with a clear message.
        ASSERT_EQ(j["corners"].size(), 4u);
        std::array<glm::vec2, 4> corners;
        for (std::size_t i = 0; i < 4; ++i) corners[i] = {j["corners"][i][0].get<float>(), j["corners"][i][1].get<float>()};
        EXPECT_LT(enginetest::largestCornerError(corners, truth.corners), 2.0f);
        EXPECT_TRUE(j["ms"].is_number());
    }
    // A frame larger than the tracker looks at (it scales it down) gives corners in its own pixels.
    auto frame = engine::ar::ArImage::loadRgba(enginetest::cardFrame("tiger_2.jpg"));
    ASSERT_TRUE(frame);
    const int w = frame->width, h = frame->height;
    // Doubles the frame by repeating each source pixel in a 2 by 2 block: (5, 3) here reads source
    // pixel (2, 1), at byte (1 * w + 2) * 4 of the RGBA data. The colour weights add up to 1000,
    // so white stays 255 and the grey value never leaves the byte range.
    enginetest::writePng(dir_ / "big.png", 2 * w, 2 * h, [&](int x, int y) {
        const std::uint8_t* p = &frame->rgba[static_cast<std::size_t>((y / 2) * w + x / 2) * 4];
        return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
    });
    auto big = runTool("target match " + enginetest::cardImage("tiger").string() + " " + (dir_ / "big.png").string());
    ASSERT_EQ(big.status, 0) << big.out;
    auto j = jsonLine(big.out);
    ASSERT_EQ(j["corners"].size(), 4u) << big.out;
    std::array<glm::vec2, 4> corners, doubled;
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = {j["corners"][i][0].get<float>(), j["corners"][i][1].get<float>()};
        // The true corners scale with the picture: one at (100, 50) in the original is expected at
        // (200, 100).
        doubled[i] = truths.at("tiger_2.jpg").corners[i] * 2.0f;
    }
    // Three pixels here are one and a half in the original frame, so the looser number is not a
    // looser demand.
    EXPECT_LT(enginetest::largestCornerError(corners, doubled), 3.0f);

    // Not there: the empty desk, and the panda in the tiger's frame.
    for (const char* file : {"desk.jpg", "tiger_1.jpg"}) {
        auto r = runTool("target match " + enginetest::cardImage("panda").string() + " " + enginetest::cardFrame(file).string());
        ASSERT_EQ(r.status, 0) << r.out;
        // Finding nothing exits 0 with an empty name and no corners. The compared text stops
        // before the time, which differs from run to run.
        EXPECT_EQ(r.out.rfind("{\"found\": false, \"name\": \"\", \"corners\": [], \"ms\": ", 0), 0u) << r.out;
    }
}

TEST_F(TargetToolTest, AmongAFolderOfCardsTheMatchNamesTheCardTheFrameShows) {
    // Every product picture of the demo in one folder, as a scan session holds them, and two
    // pictures the tracker would leave out.
    const fs::path cards = dir_ / "cards";
    fs::create_directories(cards);
    for (const auto& set : fs::directory_iterator(enginetest::kDemo)) {
        if (!fs::is_directory(set.path() / "target")) continue;
        for (const auto& f : fs::directory_iterator(set.path() / "target")) {
            // Without an overwrite option the copy throws if two sets hold a picture of the same
            // name, so the names must be unique across the demo.
            if (f.path().extension() == ".png") fs::copy_file(f.path(), cards / f.path().filename());
        }
    }
    // Counted before the two bad files are added, so they cannot hide a demo folder that yielded
    // too few cards.
    ASSERT_GE(std::distance(fs::directory_iterator(cards), fs::directory_iterator()), 13);
    enginetest::writePng(cards / "flat.png", 400, 300, [](int, int) { return 128; });
    std::ofstream(cards / "notes.jpg") << "just text";
    const auto truths = enginetest::frameTruths();
    struct Case {
        const char* target;
        const char* frame;
        const char* found;  // the name the match gives; "" for none
    };
    const Case cases[] = {
        {"tiger", "tiger_2.jpg", "tiger"},
        {"elephant", "elephant_3.jpg", "elephant"},
        {"panda", "tiger_1.jpg", "tiger"},  // the card shown, not the one asked about
        {"panda", "desk.jpg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " in " + c.frame);
        auto r = runTool("target match " + enginetest::cardImage(c.target).string() + " " + enginetest::cardFrame(c.frame).string() +
                         " --among " + cards.string());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("ostrel-content: warning: left out of the database: " + (cards / "flat.png").string() +
                             ": the image has too little texture"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("ostrel-content: warning: left out of the database: " + (cards / "notes.jpg").string() +
                             ": not a PNG or JPEG image"),
                  std::string::npos)
            << r.out;
        // The warnings come before the JSON in the same text, so parsing starts at the last place
        // the result object opens. If there is none, substr throws and the test fails.
        auto j = jsonLine(r.out.substr(r.out.rfind("{\"found\"")));
        EXPECT_EQ(j["name"], c.found);
        // Looks at the first character of the expected name: an empty string starts with the
        // terminating zero, which means no match is expected and the corners below are skipped.
        EXPECT_EQ(j["found"], *c.found != 0);
        if (*c.found) {
            ASSERT_EQ(j["corners"].size(), 4u);
            std::array<glm::vec2, 4> corners;
            for (std::size_t i = 0; i < 4; ++i) corners[i] = {j["corners"][i][0].get<float>(), j["corners"][i][1].get<float>()};
            EXPECT_LT(enginetest::largestCornerError(corners, truths.at(c.frame).corners), 2.0f);
        }
    }
    // Unlike an unusable picture inside the folder, which costs only a warning, a missing folder
    // ends the command with status 2.
    auto missing = runTool("target match " + enginetest::cardImage("tiger").string() + " " +
                           enginetest::cardFrame("tiger_1.jpg").string() + " --among " + (dir_ / "nowhere").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("ostrel-content: " + (dir_ / "nowhere").string() + ": is not a folder"), std::string::npos) << missing.out;
}

// The demo's camera pictures are what their names say: the tiger card on a table is found
// there; the checkerboard on a table holds no card.
TEST_F(TargetToolTest, TheDemoCameraPicturesHoldWhatTheirNamesSay) {
    const std::string tiger = enginetest::cardImage("tiger").string();
    // The source folder macro is joined to its neighbours as adjacent string literals, so it has
    // to expand to a literal.
    auto onTable = runTool("target match " + tiger + " " OSTREL_SOURCE_DIR "/data/camera/tiger-on-table.jpg");
    ASSERT_EQ(onTable.status, 0) << onTable.out;
    EXPECT_EQ(onTable.out.rfind("{\"found\": true", 0), 0u) << onTable.out;
    auto board = runTool("target match " + tiger + " " OSTREL_SOURCE_DIR "/data/camera/checkerboard-on-table.png");
    ASSERT_EQ(board.status, 0) << board.out;
    EXPECT_EQ(board.out.rfind("{\"found\": false", 0), 0u) << board.out;
}

TEST_F(TargetToolTest, UnreadableImagesAndBadArgumentsExitTwoNamingTheProblem) {
    auto png = engine::ar::ArImage::readFile(enginetest::cardImage("tiger"));
    ASSERT_TRUE(png);
    // Keeps the first 5000 bytes, so the PNG signature is intact and the file is reported as cut
    // short rather than as no image. The card must be larger than that. The temporary stream
    // closes at the end of the statement, before the tool reads the file.
    std::ofstream(dir_ / "cut.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()), 5000);
    std::ofstream(dir_ / "notes.jpg", std::ios::binary) << "just text";
    enginetest::writePng(dir_ / "flat.png", 400, 300, [](int, int) { return 128; });
    const std::string card = enginetest::cardImage("tiger").string(), frame = enginetest::cardFrame("tiger_1.jpg").string();
    struct Case {
        std::string args, message;
    };
    // The flat picture is refused with status 2 as a target to match, although rating it succeeds
    // with 0. An option without its folder and an unknown option both get the same message as a
    // missing frame.
    const Case cases[] = {
        {"target rate " + (dir_ / "cut.png").string(), (dir_ / "cut.png").string() + ": the PNG image is cut short"},
        {"target rate " + (dir_ / "missing.png").string(), (dir_ / "missing.png").string() + ": does not exist"},
        {"target match " + card + " " + (dir_ / "notes.jpg").string(), (dir_ / "notes.jpg").string() + ": not a PNG or JPEG image"},
        {"target match " + (dir_ / "cut.png").string() + " " + frame, (dir_ / "cut.png").string() + ": the PNG image is cut short"},
        {"target match " + (dir_ / "flat.png").string() + " " + frame, (dir_ / "flat.png").string() + ": the image has too little texture"},
        {"target rate", "target rate takes one image"},
        {"target match " + card, "target match takes a target and a frame"},
        {"target match " + card + " " + frame + " --among", "target match takes a target and a frame"},
        {"target match " + card + " " + frame + " --near " + dir_.string(), "target match takes a target and a frame"},
        {"target look " + card, "unknown target command \"look\""},
    };
    for (const auto& c : cases) {
        auto r = runTool(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find("ostrel-content: " + c.message), std::string::npos) << r.out;
    }
}

TEST_F(TargetToolTest, TheBuildWarnsForEveryTargetRatedBelowTwo) {
    const fs::path src = dir_ / "src";
    fs::create_directories(src / "base/target");
    fs::create_directories(src / "Cards/target");
    // The first set names its folder, the second does not and its pictures lie in a folder called
    // like its key, so both ways of locating a set are covered.
    std::ofstream(src / "content.json") << R"({ "version": "1", "sets": [ { "key": "NormalRes", "version": "1", "folder": "base" },
        { "key": "Cards", "version": "1" } ] })";
    fs::copy_file(enginetest::cardImage("tiger"), src / "Cards/target/tiger.png");
    enginetest::writePng(src / "Cards/target/plain.png", 400, 300, [](int, int) { return 90; });
    // Vertical stripes 30 pixels wide: x from 0 to 29 gives 10, from 30 to 59 gives 250.
    // Brightness changes only along x.
    enginetest::writePng(src / "base/target/stripes.png", 480, 480, [](int x, int) { return x / 30 % 2 ? 250 : 10; });
    std::ofstream(src / "Cards/target/box.obj") << "v 0 0 0\n";
    auto r = runTool("build " + src.string() + " --server " + (dir_ / "out").string() + " --server-url file:///srv/");
    // Warnings leave the build's status at 0.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ostrel-content: warning: " + (src / "Cards/target/plain.png").string() +
                         ": the tracker rates this image target 0 of 5 (too little texture)"),
              std::string::npos)
        << r.out;
    // The text ends before the number, so the exact rating of the stripes is left open; the flat
    // picture above is held to 0 and its reason.
    EXPECT_NE(r.out.find("ostrel-content: warning: " + (src / "base/target/stripes.png").string() +
                         ": the tracker rates this image target "),
              std::string::npos)
        << r.out;
    // No warning for a good picture, nor for a file that is no picture.
    EXPECT_EQ(r.out.find("warning: " + (src / "Cards/target/tiger.png").string()), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("warning: " + (src / "Cards/target/box.obj").string()), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out/Cards/V1/target/plain.png")) << "a warning, not a refusal";
}

}  // namespace
