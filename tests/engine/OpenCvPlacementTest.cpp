// OpenCV enters through one engine area: engine/ar (and the benchmark that measures a plain
// OpenCV pipeline beside it). Everything else, the content tool's target commands included,
// reaches it through engine/ar's own headers, which name no OpenCV type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(OpenCvPlacementTest, OnlyTheArAreaIncludesOpenCvAndItsPublicHeadersDoNot) {
    const fs::path root = OSTREL_SOURCE_DIR;
    // The headers the app, the tools and the tests include.
    const std::set<std::string> publicHeaders = {"engine/ar/ImageTrackingBackend.h", "engine/ar/TargetTools.h",
                                                 "engine/ar/CaptureFrameSource.h", "engine/ar/ArImage.h",
                                                 "engine/ar/CornerFilter.h", "engine/ar/TargetPose.h"};
    const std::string needle = std::string("#include <") + "opencv2/";  // not spelt out: this file would match
    for (const char* folder : {"engine", "clientframe", "logicframe", "app", "tools", "tests"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find(needle) == std::string::npos) continue;
            EXPECT_TRUE(rel.starts_with("engine/ar/")) << rel << " includes OpenCV outside engine/ar";
            EXPECT_FALSE(publicHeaders.count(rel)) << rel << " is included above the engine and must not name OpenCV";
        }
    }
}

}  // namespace
