// Relative paths from data must stay inside their folder.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/device/DeploymentSettings.h"

#include <filesystem>
#include <fstream>

using engine::SafePath;

// Checks the path guard and the deployment settings against small fixed inputs. The first test
// feeds accepted and refused paths to the check, then compares the reason text and the joined
// result. The second writes a real JSON file, loads it, then overrides a loaded value, so its
// steps depend on their order.
TEST(SafePathTest, RefusesEveryEscape) {
    for (const char* ok : {"a", "respack/base.vpak3d", "V3/xml/menu.xml", "名字/文件.txt"}) {
        EXPECT_TRUE(SafePath::isSafeRelative(ok)) << ok;
    }
    struct Case {
        const char* path;
        const char* why;
    } bad[] = {
        {"", "the path is empty"},
        {"/etc/passwd", "the path is absolute"},
        {"../x", "the path has a \".\" or \"..\" part"},
        {"a/../../x", "the path has a \".\" or \"..\" part"},
        {"./a", "the path has a \".\" or \"..\" part"},
        {"a//b", "the path has an empty part"},
        {"a/", "the path has an empty part"},
        {"a\\..\\b", "the path contains a backslash"},
        {"C:/x", "the path contains a drive or scheme prefix"},
        {"file://x", "the path contains a drive or scheme prefix"},
        {"a\nb", "the path contains a control character"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(SafePath::whyUnsafe(c.path), c.why) << c.path;
        EXPECT_FALSE(SafePath::inside("/root", c.path));
    }
    // The second argument caps the number of parts: three exceed 2 and are refused, while two just
    // fit.
    EXPECT_FALSE(SafePath::isSafeRelative("a/b/c", 2));
    EXPECT_EQ(*SafePath::inside("/root", "a/b", 2), std::filesystem::path("/root/a/b"));
}

TEST(DeploymentSettingsTest, FileValuesAndCommandLineOverrides) {
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-deploy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the text is on disk before load
    // reads it.
    std::ofstream(dir / "deployment.json") << R"({"backendHost": "https://example.test", "port": 80})";
    engine::LogCapture log;
    engine::DeploymentSettings s;
    // One non-text value makes load return false, yet the valid backendHost entry is still kept.
    EXPECT_FALSE(s.load(dir / "deployment.json"));
    EXPECT_EQ(s.get("backendHost", ""), "https://example.test");
    EXPECT_FALSE(s.has("port"));
    EXPECT_TRUE(log.contains(engine::LogLevel::Error, "\"port\" must be text"));
    // Only the first equals sign splits name from value, so "a=b" survives in the address.
    EXPECT_TRUE(s.applyOverride("backendHost=http://127.0.0.1:9/a=b"));
    EXPECT_EQ(s.get("backendHost", ""), "http://127.0.0.1:9/a=b");
    EXPECT_FALSE(s.applyOverride("=x"));
    std::filesystem::remove_all(dir);
}
