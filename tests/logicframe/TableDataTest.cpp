// The catalog table set: text-table references in display texts.
#include <gtest/gtest.h>

#include <type_traits>

#include "clientframe/resources/AppResources.h"
#include "logicframe/catalog/TableData.h"
#include "tests/engine/EngineFixture.h"

using Com::Ostrel::OstrelClientFrame::AppResources;
using Com::Ostrel::OstrelClientFrame::TableResourcesHandler;
using Com::Ostrel::WebARLogicFrame::TableData;

namespace {

// Checked at compile time: if TableData stops deriving from TableResourcesHandler, this test no
// longer builds.
static_assert(std::is_base_of_v<TableResourcesHandler, TableData>);

// A stand-alone AppResources that loads nothing: texthash holds only what the test inserts, and
// the path getters hand their argument back.
class TextTableResources : public AppResources {
public:
    void InitResources() override {}
    std::string getUIconPath(const std::string& t) override { return t; }
    std::string getUIPrefabPath(const std::string& t) override { return t; }
    std::string getModelPrefabPath(const std::string& t) override { return t; }
};

class TableDataTest : public enginetest::EngineTest {};

TEST_F(TableDataTest, CheckRichTextResolvesTextTableReferences) {
    // No resource manager: every text unchanged.
    EXPECT_EQ(TableData::CheckRichText("#intro"), "#intro");

    // Creating the component is enough for CheckRichText to find it; nothing is passed to
    // TableData.
    auto* res = engine::SceneObject::create("Resources")->addComponent<TextTableResources>();
    res->texthash.insert_or_assign("intro", "A long\nintroduction.");
    struct Case {
        const char* in;
        const char* out;
    };
    // One or two leading marks are dropped and the rest is looked up whole. "#intro " therefore
    // asks for "intro " with its space, finds nothing, and the text comes back with its marks.
    const Case cases[] = {
        {"#intro", "A long\nintroduction."},
        {"##intro", "A long\nintroduction."},
        {"#missing", "#missing"},
        {"##missing", "##missing"},
        {"intro", "intro"},
        {"x#intro", "x#intro"},
        {"#intro ", "#intro "},
        {"", ""},
        {"#", "#"},
    };
    // The input is streamed so that a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(TableData::CheckRichText(c.in), c.out) << c.in;
}

}  // namespace
