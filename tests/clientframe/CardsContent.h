#pragma once
// The content the update tests publish: the base set "NormalRes" and the set "Cards" (a cat, a
// dog and a names table), built into a server folder and a packaged folder by ostrel-content.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/TextFiles.h"

namespace clientframetest {

// Writes the sources of both sets below `root`/src.
inline void writeCardsSources(const std::filesystem::path& root) {
    testfixtures::writeText(root / "src/base/txt/hello.txt", "hello");
    testfixtures::writeText(root / "src/Cards/target/cat.txt", "cat");
    testfixtures::writeText(root / "src/Cards/target/dog.txt", "dog");
    testfixtures::writeText(root / "src/Cards/txt/names.txt", "names");
}

// Builds `root`/src with "Cards" at `cardsVersion` into `root`/server (reached at `serverUrl`)
// and `root`/packaged; `options` go to the tool as well (a roll-back needs --replace-published).
inline void buildCards(const std::filesystem::path& root, const std::string& cardsVersion, const std::string& serverUrl,
                       const std::string& options = "") {
    testfixtures::writeText(root / "src/content.json", R"({ "version": "2.0", "sets": [
        { "key": "NormalRes", "version": "1.0", "folder": "base" },
        { "key": "Cards", "version": ")" + cardsVersion + R"(" } ] })");
    const std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " + (root / "src").string() +
                            " --server " + (root / "server").string() + " --server-url " + serverUrl + " --packaged " +
                            (root / "packaged").string() + " " + options + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
}

}  // namespace clientframetest
